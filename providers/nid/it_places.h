// The unassigned Italian place codes (generated from
// data/it_unassigned_place_codes.txt), ascending in the letter order
// "ABCDEFGHILMZ" and then by number, each four characters and a terminator.
#pragma once

namespace kel::nid {

constexpr int kItUnassignedCount = 3677;

extern const char kItUnassignedPlaces[kItUnassignedCount][5];

}  // namespace kel::nid
