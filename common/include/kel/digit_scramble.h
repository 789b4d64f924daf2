// The seeded digit scramble worked on digit values held in words (byte k
// the k-th digit): its permutation table and the steps every caller shares.
// Inline, so that the providers that scramble a few digits of every value
// (card numbers, Social Security serials) keep them in registers.
#pragma once

#include <array>
#include <cstdint>

#include "kel/digit_words.h"

namespace kel::scramble {

// Scramble permutation table: 23 rows of 12 one-based positions. The first
// four positions of each row are one of the orderings of four positions
// other than the identity, in lexicographic order; positions 5-8 and 9-12
// repeat the ordering shifted by 4 and 8, so a digit never leaves its block
// of four.
//
// THESE ROWS AND THEIR ORDER MUST NEVER CHANGE: masked values written in
// earlier runs and releases depend on them, and masking stays consistent
// across tables and runs only while they stay as they are.
#define KEL_PERM_ROW(a, b, c, d) \
    {a, b, c, d, a + 4, b + 4, c + 4, d + 4, a + 8, b + 8, c + 8, d + 8}
inline constexpr int kRows = 23;
inline constexpr int kMaxDigits = 12;
inline constexpr uint16_t kTable[kRows][kMaxDigits] = {
    KEL_PERM_ROW(1, 2, 4, 3), KEL_PERM_ROW(1, 3, 2, 4), KEL_PERM_ROW(1, 3, 4, 2),
    KEL_PERM_ROW(1, 4, 2, 3), KEL_PERM_ROW(1, 4, 3, 2), KEL_PERM_ROW(2, 1, 3, 4),
    KEL_PERM_ROW(2, 1, 4, 3), KEL_PERM_ROW(2, 3, 1, 4), KEL_PERM_ROW(2, 3, 4, 1),
    KEL_PERM_ROW(2, 4, 1, 3), KEL_PERM_ROW(2, 4, 3, 1), KEL_PERM_ROW(3, 1, 2, 4),
    KEL_PERM_ROW(3, 1, 4, 2), KEL_PERM_ROW(3, 2, 1, 4), KEL_PERM_ROW(3, 2, 4, 1),
    KEL_PERM_ROW(3, 4, 1, 2), KEL_PERM_ROW(3, 4, 2, 1), KEL_PERM_ROW(4, 1, 2, 3),
    KEL_PERM_ROW(4, 1, 3, 2), KEL_PERM_ROW(4, 2, 1, 3), KEL_PERM_ROW(4, 2, 3, 1),
    KEL_PERM_ROW(4, 3, 1, 2), KEL_PERM_ROW(4, 3, 2, 1),
};
#undef KEL_PERM_ROW

// Every row moves positions within their block of four only.
constexpr bool RowsKeepBlocks() {
    for (const auto &row : kTable) {
        for (int i = 0; i < kMaxDigits; ++i) {
            if ((row[i] - 1) / 4 != i / 4) return false;
        }
    }
    return true;
}
static_assert(RowsKeepBlocks(), "a scramble row moves a digit out of its block");

// Every row orders each block of four as it orders the first.
constexpr bool RowsRepeatByBlock() {
    for (const auto &row : kTable) {
        for (int i = 4; i < kMaxDigits; ++i) {
            if (row[i] != row[i % 4] + 4 * (i / 4)) return false;
        }
    }
    return true;
}
static_assert(RowsRepeatByBlock(), "a scramble row orders its blocks differently");

// A row's ordering of a block as the bit shifts that bring each source
// byte of the block's word down to byte 0.
struct BlockOrder {
    uint8_t shift[4];
};
inline constexpr std::array<BlockOrder, kRows> kBlockOrders = [] {
    std::array<BlockOrder, kRows> orders{};
    for (int r = 0; r < kRows; ++r) {
        for (int k = 0; k < 4; ++k) {
            orders[r].shift[k] = static_cast<uint8_t>(8 * ((kTable[r][k] - 1) % 4));
        }
    }
    return orders;
}();

// Each byte (below 30) of a word modulo 10: ten off at most twice.
template <typename Word>
inline Word Mod10(Word values) {
    values -= 10 * words::AtLeast(values, 10);
    return values - 10 * words::AtLeast(values, 10);
}

// The shift of the digits of a word (each block of four starting at byte
// 0 or 4): digit i of every block moves up by k + i, modulo 10, with step =
// k in every byte plus 0, 1, 2, 3 in each block's bytes (plus 4 per block
// before it for a longer text), and again while every digit is zero. With
// at least two digits the second round leaves one non-zero (the first two
// digits received different increments), so it ends there.
template <typename Word>
inline Word ShiftDigits(Word values, Word step) {
    values = Mod10(values + step);
    if (values == 0) values = Mod10(values + step);
    return values;
}

// The bytes of every block of four of work (a word of one or two blocks)
// picked in the row's order.
template <typename Word>
inline Word PickBlocks(Word work, const BlockOrder &order) {
    constexpr Word kLowBytes = static_cast<Word>(0x000000FF000000FFull);
    Word picked = 0;
    for (int k = 0; k < 4; ++k) picked |= ((work >> order.shift[k]) & kLowBytes) << (8 * k);
    return picked;
}

// seed % kRows for a seed below 10,000 (every one checked), by a
// multiplication rather than a division that would take tens of cycles.
constexpr uint32_t RowOf(uint32_t seed) {
    return seed - kRows * static_cast<uint32_t>((uint64_t{seed} * 186737709u) >> 32);
}
constexpr bool RowOfMatchesModulo(uint32_t from, uint32_t to) {
    for (uint32_t seed = from; seed < to; ++seed) {
        if (RowOf(seed) != seed % kRows) return false;
    }
    return true;
}
static_assert(RowOfMatchesModulo(0, 5000) && RowOfMatchesModulo(5000, 10000));

// The scramble of one block of four digit values with row seed rowSeed
// (>= 0) and offset (>= 0): the digit values ScrambleDigits writes.
inline uint32_t ScrambleBlock(uint32_t values, int32_t rowSeed, int offset) {
    if (offset != 0) {
        const uint32_t k = static_cast<uint32_t>(offset % 10);
        values = ShiftDigits<uint32_t>(values, k * words::kOnes<uint32_t> + 0x03020100u);
    }
    return PickBlocks(values, kBlockOrders[rowSeed % kRows]);
}

}  // namespace kel::scramble
