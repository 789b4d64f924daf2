// The usual masking of a card number in two words (kel::MaskCardDigits),
// inline for the card provider, which masks one for every value.
#pragma once

#include <cstdint>

#include "kel/digit_scramble.h"
#include "kel/digit_words.h"

namespace kel::cards {

// Looked up rather than computed for every number: digits 5-6 after their
// step (down by one, 00 to 99, when the first four digits are even; up by
// one, 99 to 00, when odd) as their two digit values in the bytes of a
// word, and the check digit that completes a Luhn sum.
struct CardTables {
    uint16_t stepped56[2][100];  // [first four digits odd][digits 5-6]
    uint8_t checkDigit[256];     // [Luhn sum of the other digits]
};
inline constexpr CardTables kCardTables = [] {
    CardTables t{};
    for (int odd = 0; odd < 2; ++odd) {
        for (int d = 0; d < 100; ++d) {
            const int stepped = odd ? (d == 99 ? 0 : d + 1) : (d == 0 ? 99 : d - 1);
            t.stepped56[odd][d] = static_cast<uint16_t>(stepped / 10 | (stepped % 10) << 8);
        }
    }
    for (int sum = 0; sum < 256; ++sum) t.checkDigit[sum] = static_cast<uint8_t>((10 - sum % 10) % 10);
    return t;
}();

inline bool MaskDigits(const char *text, int length, bool keepDigits56, char *result) {
    using words::kOnes;
    constexpr uint64_t kOnes64 = kOnes<uint64_t>;
    if (text == nullptr || result == nullptr || length < 13 || length > 16) return false;
    // Digits 0-7 in lo; digits 8 to length-1 in the low bytes of hi, its
    // other bytes zero (a zero digit adds nothing to a Luhn sum).
    uint64_t lo;
    uint64_t tail;
    if (!words::ToDigitValues(words::Load<uint64_t>(text), &lo) ||
        !words::ToDigitValues(words::Load<uint64_t>(text + length - 8), &tail)) {
        return false;
    }
    const int shift = 8 * (16 - length);
    const uint64_t hi = tail >> shift;
    // Position j is doubled when it has the parity of the length (the last
    // digit, the check digit, is not); lo and hi start on even positions.
    const uint64_t doubled = words::DoubledBytes(0, length & 1);
    if (words::ByteTotal(words::Mixed(lo, doubled) + words::Mixed(hi, doubled)) % 10 != 0)
        return false;

    // Digits 0-1, 2-3 and 4-5 as numbers in the 16-bit lanes of one word.
    const uint64_t pairs = (lo * 10 + (lo >> 8)) & 0x000000FF00FF00FFull;
    const int first4 = static_cast<int>(pairs & 0xFF) * 100 + static_cast<int>(pairs >> 16 & 0xFF);
    // StepCardDigits56 looked up, without a branch on the parity of the
    // first four digits (as often odd as even).
    const uint32_t odd = static_cast<uint32_t>(first4) & 1;
    const uint64_t stepped56 = kCardTables.stepped56[odd][pairs >> 32];
    const uint32_t offset = 3 + 2 * odd;
    // The scrambled digits from position 6 on, eight or four, one byte each:
    // shifted as ScrambleBlocks shifts them (digit i by offset + i, again
    // while all are zero) and picked by the row's order of a block, which
    // is the same for both blocks.
    const uint64_t scrambledBytes = length == 16 ? ~0ull : 0xFFFFFFFFull;
    uint64_t work = ((lo >> 48) | (hi << 16)) & scrambledBytes;
    const uint64_t step = (static_cast<uint64_t>(offset) * kOnes64 + 0x0706050403020100ull) &
                          scrambledBytes;
    work = scramble::ShiftDigits(work, step);
    const uint64_t picked = scramble::PickBlocks(work, scramble::kBlockOrders[scramble::RowOf(static_cast<uint32_t>(first4))]);

    const uint64_t kept = keepDigits56 ? 0x0000FFFFFFFFFFFFull : 0x00000000FFFFFFFFull;
    const uint64_t stepped = keepDigits56 ? 0 : stepped56 << 32;
    const uint64_t outLo = (lo & kept) | stepped | (picked & 0xFFFF) << 48;
    const uint64_t fromPicked = (scrambledBytes >> 16);  // bytes of hi the scramble wrote
    const uint64_t checkByte = 0xFFull << (8 * (length - 9));
    uint64_t outHi = ((picked >> 16) & fromPicked) | (hi & ~fromPicked & ~checkByte);
    const int sum = words::ByteTotal(words::Mixed(outLo, doubled) + words::Mixed(outHi, doubled));
    outHi |= static_cast<uint64_t>(kCardTables.checkDigit[sum]) << (8 * (length - 9));

    // The word that ends the number overlaps lo's store with the same bytes.
    // Shifted in two steps, so that all 64 bits shift out for 16 digits
    // (lengths 15 and 16 are mixed in a column: no branch on them).
    const uint64_t outTail = outHi << shift | (outLo >> (8 * (length - 9))) >> 8;
    words::Store<uint64_t>(outLo + '0' * kOnes64, result);
    words::Store<uint64_t>(outTail + '0' * kOnes64, result + length - 8);
    result[length] = '\0';
    return true;
}

}  // namespace kel::cards
