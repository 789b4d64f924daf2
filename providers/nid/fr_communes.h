// The French department table (generated from data/fr_communes.csv): per
// internal department number, the highest commune number and the numbers up
// to it that belong to no commune.
#pragma once

#include <cstdint>

namespace kel::nid {

// Internal department numbers 0 to 97: 0 is "2B", 20 is "2A", 96 is never a
// department, 97 holds the overseas communes under the numbers 101 to 424.
constexpr int kFrDepartmentCount = 98;

struct FrDepartmentRow {
    uint16_t highest;        // highest commune number; 0 for 96
    uint16_t unusedCount;
    const uint16_t *unused;  // ascending, within 1..highest; null when none
};

extern const FrDepartmentRow kFrDepartments[kFrDepartmentCount];

}  // namespace kel::nid
