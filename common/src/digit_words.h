// Digits read a word at a time: several ASCII digits loaded into one
// integer, byte k holding the k-th character, whatever the machine's byte
// order, and checked all together.
#pragma once

#include <cstdint>

namespace kel::words {

template <typename Word>
constexpr Word kOnes = static_cast<Word>(~Word{0}) / 0xFF;  // 0x0101...01

// sizeof(Word) characters at text as a word, text[k] in byte k. The
// compiler makes this one load on a little-endian machine.
template <typename Word>
inline Word Load(const char *text) {
    Word w = 0;
    for (unsigned k = 0; k < sizeof(Word); ++k) {
        w |= static_cast<Word>(static_cast<unsigned char>(text[k])) << (8 * k);
    }
    return w;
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

}  // namespace kel::words
