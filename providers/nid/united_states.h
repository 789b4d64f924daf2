// United States Social Security numbers: group ranks, the working tables
// and the number-level operations, for the country's row routine and for
// tests.
#pragma once

#include <cstdint>

#include "us_issuance.h"

namespace kel::nid {

// Derived options of the United States (the separator bits 0x02 to 0x10
// are those of nine_digit_form.h).
enum UsOption : uint32_t {
    kUsReissue = 0x20,
    kUsUse2006 = 0x40,
    kUsUse2008 = 0x80,
};

// Rank of a group in the order of issue (0 for group 00), and back.
int UsGroupRank(int group);
int UsGroupOfRank(int rank);

// Edition selected by the derived options.
UsEdition UsEditionOf(uint32_t options);

// Highest area with a non-zero high group in an edition.
int UsAreaCountOf(UsEdition edition);

// Masks number N (area, group, serial) into *result. flags: the instance's
// VRAX_OPR_FLAGS. Returns 0, 4554, 4555, 4556, 4557 or 4559.
int32_t MaskSSN(int32_t number, int32_t *result, uint32_t options, int16_t flags);

// Next unused number of a random area; 0 or 4559.
int32_t RandomSSN(int32_t *result, uint32_t options);

}  // namespace kel::nid
