// Digit routines shared by the providers that mask identifiers made of
// digits: fixed-width digit writing and reading, the seeded digit scramble,
// the seeded permutation, and small byte/bit order helpers.
//
// Every routine refuses arguments outside its range with -1 before writing
// anything, so no call can loop forever or write past the caller's buffer.
#include <cstring>

#include "kel/common.h"

namespace kel {
namespace {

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
constexpr int kScrambleRows = 23;
constexpr int kScrambleMax = 12;
constexpr uint16_t kScrambleTable[kScrambleRows][kScrambleMax] = {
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
// The wide scramble reads its own copy of the same rows.
constexpr auto &kScrambleTableW = kScrambleTable;

constexpr int kPermutationMax = 15;

template <typename Ch>
int32_t WriteDigits(uint32_t value, int n, Ch *out) {
    for (int i = n - 1; i >= 0; --i) {
        out[i] = static_cast<Ch>('0' + value % 10);
        value /= 10;
    }
    return value == 0 ? 0 : -1;
}

template <typename Ch>
int32_t ReadDigits(const Ch *text, int c, int w, int32_t *out) {
    if (text == nullptr || out == nullptr || c < 1) return -1;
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

// Lengths 4, 8 and 12 only: the rows permute whole blocks of four, so any
// other length would read positions beyond the digits. With at least two
// digits the shift pass ends after two rounds at most (the first two digits
// receive different increments), so the loop below is bounded.
template <typename Ch>
int32_t Scramble(const Ch *src, Ch *dst, int length, int32_t rowSeed, int offset,
                 const uint16_t (&table)[kScrambleRows][kScrambleMax]) {
    if (src == nullptr || dst == nullptr || length < 1 || length > kScrambleMax ||
        length % 4 != 0 || rowSeed < 0 || offset < 0) {
        return -1;
    }
    int work[kScrambleMax];
    for (int i = 0; i < length; ++i) {
        if (src[i] < '0' || src[i] > '9') return -1;
        work[i] = src[i] - '0';
    }
    if (offset != 0) {
        const int k = offset % 10;
        int sum;
        do {
            sum = 0;
            for (int i = 0; i < length; ++i) {
                // Below 10 + 10 + kScrambleMax: at most two tens to take off.
                int digit = work[i] + k + i;
                digit -= digit >= 20 ? 20 : digit >= 10 ? 10 : 0;
                work[i] = digit;
                sum += work[i];
            }
        } while (sum == 0);
    }
    const uint16_t *row = table[rowSeed % kScrambleRows];
    for (int i = 0; i < length; ++i) {
        dst[i] = static_cast<Ch>('0' + work[row[i] - 1]);
    }
    return 0;
}

}  // namespace

int32_t NumberToDigits(uint32_t value, int n, char *out) {
    if (out == nullptr || n < 1) return -1;
    return WriteDigits(value, n, out);
}

int32_t NumberToWDigits(uint32_t value, int n, kel_utf16 *out) {
    if (out == nullptr || n < 1) return -1;
    int32_t rc = WriteDigits(value, n, out);
    out[n] = 0;
    return rc;
}

int32_t NumberToDigitsZ(uint32_t value, int n, char *out) {
    if (out == nullptr || n < 1) return -1;
    int32_t rc = WriteDigits(value, n, out);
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
    return Scramble(src, dst, length, rowSeed, offset, kScrambleTable);
}

int32_t ScrambleWDigits(const kel_utf16 *src, kel_utf16 *dst, int length, int32_t rowSeed,
                        int offset) {
    return Scramble(src, dst, length, rowSeed, offset, kScrambleTableW);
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
