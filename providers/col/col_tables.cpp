// Fixed tables of the column transform.
//
// DO NOT CHANGE ANY VALUE IN THIS FILE. Every masked value depends on these
// tables and on the fixed seed: a value masked today must mask to the same
// result in every later run and release, or masked data sets no longer join.
// The golden vectors in tests/col pin them.
#include "col_tables.h"

namespace kel::col {

// Every permutation of the positions 0..3 exactly once; rows 0..5 keep
// position 3 in place.
const uint8_t kArrangementTable[24][4] = {
    {2, 1, 0, 3}, {2, 0, 1, 3}, {1, 0, 2, 3}, {0, 2, 1, 3}, {1, 2, 0, 3}, {0, 1, 2, 3},
    {3, 0, 2, 1}, {0, 2, 3, 1}, {3, 0, 1, 2}, {0, 3, 2, 1}, {2, 3, 1, 0}, {0, 3, 1, 2},
    {3, 2, 0, 1}, {1, 3, 0, 2}, {1, 0, 3, 2}, {3, 2, 1, 0}, {1, 3, 2, 0}, {3, 1, 0, 2},
    {2, 3, 0, 1}, {2, 1, 3, 0}, {0, 1, 3, 2}, {2, 0, 3, 1}, {1, 2, 3, 0}, {3, 1, 2, 0},
};

// Steps prime to 6 and to 24, so the running rows visit every row.
const int16_t kStride6Table[2] = {5, 1};
const int16_t kStride24Table[4] = {7, 13, 5, 19};

const kel_utf16 kDigitSource[10] = {u'0', u'4', u'7', u'6', u'8', u'3', u'1', u'9', u'5', u'2'};

const kel_utf16 kLetterSource[26] = {u'p', u's', u'k', u'z', u'i', u'f', u'u', u'e', u'c',
                                     u'v', u'r', u'j', u'w', u'a', u'n', u'l', u'x', u'm',
                                     u'q', u'g', u't', u'h', u'o', u'y', u'd', u'b'};

const uint8_t kRowPickTable[4] = {5, 21, 22, 7};

const uint8_t kNibbleBase[16] = {11, 15, 3, 0, 8, 1, 4, 13, 9, 10, 12, 14, 7, 6, 2, 5};

const uint32_t kFixedSeed = 0x4AF90DB8u;

uint8_t LetterNumber(uint32_t code) {
    if (code >= 0x61 && code <= 0x7A) return static_cast<uint8_t>(code - 0x61);  // ASCII a..z
    // EBCDIC small letters: a..i, j..r, s..z.
    if (code >= 0x81 && code <= 0x89) return static_cast<uint8_t>(code - 0x81);
    if (code >= 0x91 && code <= 0x99) return static_cast<uint8_t>(code - 0x91 + 9);
    if (code >= 0xA2 && code <= 0xA9) return static_cast<uint8_t>(code - 0xA2 + 18);
    return kNotALetter;
}

}  // namespace kel::col
