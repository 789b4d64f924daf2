// Digit routines shared by the providers that mask identifiers made of
// digits: fixed-width digit writing and reading, the seeded digit scramble,
// the seeded permutation, and small byte/bit order helpers.
//
// Every routine refuses arguments outside its range with -1 before writing
// anything, so no call can loop forever or write past the caller's buffer.
#include <cstring>

#include "kel/card_digits.h"
#include "kel/digit_scramble.h"
#include "kel/digit_words.h"
#include "kel/common.h"

namespace kel {
namespace {

using scramble::kBlockOrders;
using scramble::Mod10;
constexpr int kScrambleRows = scramble::kRows;
constexpr int kScrambleMax = scramble::kMaxDigits;

constexpr int kPermutationMax = 15;

template <typename Ch>
int32_t ReadDigits(const Ch *text, int c, int w, int32_t *out) {
    if (text == nullptr || out == nullptr || c < 1) return -1;
    if (c <= 9 && w <= c) {
        // Nine digits or fewer stay below INT32_MAX: no check on the way.
        int32_t small = 0;
        for (int i = 0; i < c; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            small = small * 10 + (text[i] - '0');
        }
        *out = small;
        return 0;
    }
    int64_t number = 0;
    for (int i = 0; i < c; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        number = number * 10 + (text[i] - '0');
        if (number > INT32_MAX) return -1;
    }
    for (int i = c; i < w; ++i) {
        if (text[i] != ' ') return -1;
    }
    *out = static_cast<int32_t>(number);
    return 0;
}

// Each block of four digits is one word (byte k the digit at 4b + k): all
// four are checked, shifted and reduced together, and the permutation picks
// bytes within the block. With at least two digits the shift pass ends
// after two rounds at most (the first two digits receive different
// increments), so the loop below is bounded. Blocks is a constant, so the
// loops unroll.
template <int Blocks>
int32_t ScrambleBlocks(const char *src, char *dst, int32_t rowSeed, int offset) {
    uint32_t work[Blocks];
    for (int b = 0; b < Blocks; ++b) {
        if (!words::ToDigitValues(words::Load<uint32_t>(src + 4 * b), &work[b])) return -1;
    }
    if (offset != 0) {
        // Digit i is shifted by offset % 10 + i.
        const uint32_t k = static_cast<uint32_t>(offset % 10);
        uint32_t any;
        do {
            any = 0;
            for (int b = 0; b < Blocks; ++b) {
                work[b] = Mod10(work[b] + (k + 4u * b) * words::kOnes<uint32_t> + 0x03020100u);
                any |= work[b];
            }
        } while (any == 0);
    }
    // Each block's four digits are picked into one word and written at once.
    const scramble::BlockOrder &order = kBlockOrders[rowSeed % kScrambleRows];
    for (int b = 0; b < Blocks; ++b) {
        const uint32_t out = scramble::PickBlocks(work[b], order);
        words::Store<uint32_t>(out + '0' * words::kOnes<uint32_t>, dst + 4 * b);
    }
    return 0;
}

// Lengths 4, 8 and 12 only: the rows permute whole blocks of four, so any
// other length would read positions beyond the digits.
int32_t ScrambleNarrow(const char *src, char *dst, int length, int32_t rowSeed, int offset) {
    if (src == nullptr || dst == nullptr || rowSeed < 0 || offset < 0) return -1;
    switch (length) {
        case 4: return ScrambleBlocks<1>(src, dst, rowSeed, offset);
        case 8: return ScrambleBlocks<2>(src, dst, rowSeed, offset);
        case 12: return ScrambleBlocks<3>(src, dst, rowSeed, offset);
        default: return -1;
    }
}

}  // namespace

int32_t NumberToDigits(uint32_t value, int n, char *out) {
    if (out == nullptr || n < 1) return -1;
    return PutDigits(value, n, out);
}

int32_t NumberToWDigits(uint32_t value, int n, kel_utf16 *out) {
    if (out == nullptr || n < 1) return -1;
    int32_t rc = PutDigits(value, n, out);
    out[n] = 0;
    return rc;
}

int32_t NumberToDigitsZ(uint32_t value, int n, char *out) {
    if (out == nullptr || n < 1) return -1;
    int32_t rc = PutDigits(value, n, out);
    out[n] = '\0';
    return rc;
}

int32_t DigitsToNumber(const char *text, int c, int w, int32_t *out) {
    return ReadDigits(text, c, w, out);
}

int32_t WDigitsToNumber(const kel_utf16 *text, int c, int w, int32_t *out) {
    return ReadDigits(text, c, w, out);
}

int32_t ScrambleDigits(const char *src, char *dst, int length, int32_t rowSeed, int offset) {
    return ScrambleNarrow(src, dst, length, rowSeed, offset);
}

// Wide digits go through the narrow scramble: a unit that is not a digit
// becomes a character that is not one either.
int32_t ScrambleWDigits(const kel_utf16 *src, kel_utf16 *dst, int length, int32_t rowSeed,
                        int offset) {
    if (src == nullptr || dst == nullptr || length < 1 || length > kScrambleMax) return -1;
    char narrow[kScrambleMax];
    for (int i = 0; i < length; ++i) narrow[i] = src[i] < 0x80 ? static_cast<char>(src[i]) : 'x';
    char scrambled[kScrambleMax];
    if (ScrambleNarrow(narrow, scrambled, length, rowSeed, offset) != 0) return -1;
    for (int i = 0; i < length; ++i) dst[i] = static_cast<unsigned char>(scrambled[i]);
    return 0;
}

bool NineDigitsValue(const char *text, uint32_t *value) {
    if (text == nullptr || value == nullptr) return false;
    uint64_t v;
    const unsigned last = static_cast<unsigned char>(text[8]) - unsigned{'0'};
    if (last > 9 || !words::ToDigitValues(words::Load<uint64_t>(text), &v)) return false;
    // Byte k holds digit k (the most significant first): pairs, fours and
    // then all eight are combined in the lanes of the word (no lane
    // overflows: 99, 9999, 99999999).
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
    *value = static_cast<uint32_t>(v) * 10u + last;
    return true;
}

bool CopyNonZeroDigitRun(const char *text, int n, char *out) {
    if (text == nullptr || out == nullptr || n < 8 || n > 24) return false;
    // The first word, a middle one for more than 16 characters, and the
    // word that ends the text (it may overlap the one before it).
    const uint64_t first = words::Load<uint64_t>(text);
    const uint64_t last = words::Load<uint64_t>(text + n - 8);
    const uint64_t middle = n > 16 ? words::Load<uint64_t>(text + 8) : first;
    uint64_t a, b, c;
    if (!words::ToDigitValues(first, &a) || !words::ToDigitValues(last, &c)) return false;
    if (n > 16 && !words::ToDigitValues(middle, &b)) return false;
    if ((a | c | (n > 16 ? b : 0)) == 0) return false;
    words::Store<uint64_t>(first, out);
    if (n > 16) words::Store<uint64_t>(middle, out + 8);
    words::Store<uint64_t>(last, out + n - 8);
    out[n] = '\0';
    return true;
}

bool MaskCardDigits(const char *text, int length, bool keepDigits56, char *result) {
    return cards::MaskDigits(text, length, keepDigits56, result);
}

int32_t SeededPermutation(int32_t seed, int n, uint16_t *out) {
    if (out == nullptr || seed < 0 || n < 1 || n > kPermutationMax) return -1;
    uint16_t pool[kPermutationMax];
    for (int i = 0; i < n; ++i) pool[i] = static_cast<uint16_t>(i + 1);
    int left = n;
    for (int p = 0; p < n - 1; ++p) {
        const int i = seed % left;
        out[p] = pool[i];
        std::memmove(pool + i, pool + i + 1, sizeof(uint16_t) * (left - i - 1));
        --left;
    }
    out[n - 1] = pool[0];
    return 0;
}

uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

uint32_t Swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

void ReverseBits(uint8_t *buffer, size_t n) {
    if (buffer == nullptr) return;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = buffer[i];
        uint8_t r = 0;
        for (int bit = 0; bit < 8; ++bit) {
            r = static_cast<uint8_t>((r << 1) | (b & 1));
            b >>= 1;
        }
        buffer[i] = r;
    }
}

}  // namespace kel
