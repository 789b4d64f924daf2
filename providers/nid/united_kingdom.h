// United Kingdom National Insurance numbers: the number-level operations,
// for the country's row routine and for tests.
#pragma once

#include <cstdint>

#include "kel_provider.h"

namespace kel::nid {

// Derived options of the United Kingdom.
enum UkOption : uint32_t {
    kUkMovePrefix = 0x01,
    kUkSepDot = 0x02,
    kUkSepSpace = 0x04,
    kUkSepDash = 0x08,
    kUkThreeParts = 0x40,
    kUkFiveParts = 0x80,
};

constexpr int kUkPrefixCount = 239;

// Place of a two-letter prefix in the prefix table (case ignored), or -1.
int UkPrefixPlace(kel_utf16 first, kel_utf16 second);

// Masks the canonical number (prefix, six digits, optional suffix; length 8
// or 9) into result (room for 10 units, written zero-terminated). Returns 0,
// or -1 when the digits cannot be read.
int32_t MaskNINO(const kel_utf16 *canonical, int32_t length, kel_utf16 *result,
                 uint32_t options);

// Generates a canonical number into result (room for 10 units); returns 0.
int32_t RandomNINO(kel_utf16 *result);

}  // namespace kel::nid
