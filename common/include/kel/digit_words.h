// Digits read a word at a time: several ASCII digits loaded into one
// integer, byte k holding the k-th character, whatever the machine's byte
// order, and checked all together.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kel::words {

template <typename Word>
constexpr Word kOnes = static_cast<Word>(~Word{0}) / 0xFF;  // 0x0101...01

// sizeof(Word) characters at text as a word, text[k] in byte k.
template <typename Word>
inline Word Load(const char *text) {
    Word w;
    std::memcpy(&w, text, sizeof w);
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof(Word) == 8) w = __builtin_bswap64(w);
        else w = __builtin_bswap32(w);
    }
    return w;
}

// w written as sizeof(Word) characters at text, byte k to text[k].
template <typename Word>
inline void Store(Word w, char *text) {
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof(Word) == 8) w = __builtin_bswap64(w);
        else w = __builtin_bswap32(w);
    }
    std::memcpy(text, &w, sizeof w);
}

// The characters of w as digit values 0..9; false when one is not '0'..'9'
// (its high nibble is not 3, or adding 6 carries out of its low nibble).
template <typename Word>
inline bool ToDigitValues(Word w, Word *values) {
    constexpr Word kHigh = 0xF0 * kOnes<Word>;
    constexpr Word kZeros = '0' * kOnes<Word>;
    if ((w & kHigh) != kZeros || ((w + 6 * kOnes<Word>) & kHigh) != kZeros) return false;
    *values = w - kZeros;
    return true;
}

// 1 in every byte of values (each below 128 - threshold + 128) that is at
// least threshold, 0 elsewhere.
template <typename Word>
inline Word AtLeast(Word values, unsigned threshold) {
    return ((values + (128 - threshold) * kOnes<Word>) >> 7) & kOnes<Word>;
}

// ---- Luhn sums of digit words ----

// The digit values of a word with every doubled byte (doubledBytes) as 2d,
// less 9 from 5 on (2d >= 10 there, so no byte borrows): each byte 0..9.
inline uint64_t Mixed(uint64_t values, uint64_t doubledBytes) {
    const uint64_t twice = (values << 1) - 9 * AtLeast(values, 5);
    return (values & ~doubledBytes) | (twice & doubledBytes);
}

// The bytes of a word added together by one multiplication; their total
// must stay below 256 (three mixed words at most: 3 x 8 x 9).
inline int ByteTotal(uint64_t bytes) {
    return static_cast<int>((bytes * kOnes<uint64_t>) >> 56);
}

constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;

// The bytes of a word whose position has the parity `doubled` (position
// start + k for byte k).
inline uint64_t DoubledBytes(int start, int doubled) {
    return (start & 1) == doubled ? kEvenBytes : ~kEvenBytes;
}

}  // namespace kel::words
