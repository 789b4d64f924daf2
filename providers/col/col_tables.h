// Fixed tables of the key schedule and the transforms (col_tables.cpp).
#pragma once

#include <cstdint>

#include "kel_provider.h"

namespace kel::col {

extern const uint8_t kArrangementTable[24][4];
extern const int16_t kStride6Table[2];
extern const int16_t kStride24Table[4];
extern const kel_utf16 kDigitSource[10];
extern const kel_utf16 kLetterSource[26];
extern const uint8_t kRowPickTable[4];
extern const uint8_t kNibbleBase[16];
extern const uint32_t kFixedSeed;

inline constexpr uint8_t kNotALetter = 99;
// Letter number 0..25 of a small-letter code 0x61..0xA9 (ASCII, and the
// EBCDIC small letters), 99 for any other code.
uint8_t LetterNumber(uint32_t code);

}  // namespace kel::col
