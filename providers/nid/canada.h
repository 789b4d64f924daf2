// Canada Social Insurance numbers: the number-level operations, for the
// country's row routine and for tests.
#pragma once

#include <cstdint>

namespace kel::nid {

// Derived options of Canada (the separator bits 0x02 to 0x10 are those of
// nine_digit_form.h).
enum CaOption : uint32_t {
    kCaFirstGroup = 0x20,
};

// Rounds of each repetition of MaskSIN before it gives up with 4580.
constexpr int kCaMaxRounds = 1000;

// Masks the number (nine digits) into *result. Returns 0, or 4580 when a
// repetition reaches maxRounds without a number free of groups 000 (and,
// with kCaFirstGroup, of a leading 8).
int32_t MaskSIN(int32_t number, int32_t *result, uint32_t options,
                int maxRounds = kCaMaxRounds);

// Generates a number: never a leading 8, never a group 000, Luhn valid.
int32_t RandomSIN(int32_t *result);

}  // namespace kel::nid
