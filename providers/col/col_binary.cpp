// Binary transform: integers and floating-point values scrambled nibble by
// nibble with the instance's nibble table, optionally keeping sign and
// magnitude.
#include "col_state.h"

namespace kel::col {
namespace {

uint64_t LowMask(int n) { return n >= 64 ? ~0ull : ((1ull << n) - 1); }

// Replaces each of the n/4 low nibbles in turn through the nibble table,
// rotating the low n bits right by 4 after each; bits above n stay.
uint64_t NibbleScramble(const ColState *st, uint64_t x, int n, int k, bool keep) {
    const uint64_t mask = LowMask(n);
    const uint8_t *P = st->nibbles;
    for (int j = 0; j < n / 4; ++j) {
        const int a = static_cast<int>(x & 0xF);
        if (!keep || j < 2 || a != 0) {
            const int previous = k;
            k = (k + a) % 16;
            uint8_t b = P[k];
            // Keeping magnitude: a non-zero nibble never becomes 0.
            if (keep && j >= 2 && b == 0) b = P[previous];
            x = (x & ~0xFull) | b;
            k = (k + st->digitStep) % 16;
            k = (k + j) % 16;
        }
        const uint64_t low = x & mask;
        const uint64_t rotated = ((low >> 4) | (low << (n - 4))) & mask;
        x = (x & ~mask) | rotated;
    }
    return x;
}

uint64_t RotateLeft1(uint64_t x, int n) {
    const uint64_t mask = LowMask(n);
    return ((x << 1) | (x >> (n - 1))) & mask;
}
uint64_t RotateRight1(uint64_t x, int n) {
    const uint64_t mask = LowMask(n);
    return ((x >> 1) | (x << (n - 1))) & mask;
}

uint64_t ScrambleInteger(const ColState *st, uint64_t x, int n, int k, bool isSigned) {
    const bool keep = (st->flags & VRAX_COL_FLAG_KEEPMAG) != 0;
    const uint64_t mask = LowMask(n);
    x &= mask;
    if (!keep) return NibbleScramble(st, x, n, k, false);
    const uint64_t w = RotateLeft1(x, n);
    uint64_t r;
    if (isSigned && ((x >> (n - 1)) & 1)) {
        // Negative: scramble the complement, whose leading ones became zeros,
        // and make sure the sign comes back.
        r = NibbleScramble(st, (~w & mask) | 1, n, k, true);
        r = ~(r & ~1ull) & mask;
    } else {
        r = NibbleScramble(st, w, n, k, true);
    }
    return RotateRight1(r, n);
}

uint64_t ScrambleDouble(const ColState *st, uint64_t x) {
    constexpr uint64_t kMantissa = (1ull << 52) - 1;
    if (((x >> 52) & 0x7FF) == 0x7FF) return x;  // infinity, not-a-number
    const bool keep = (st->flags & VRAX_COL_FLAG_KEEPMAG) != 0;
    const int D = st->digitIndex;
    if (!keep) {
        // The scramble is a permutation of the 12-bit values, so walking its
        // cycle from a finite value always reaches a finite one again.
        uint64_t s = x >> 52;
        do {
            s = NibbleScramble(st, s, 12, D, false);
        } while ((s & 0x7FF) == 0x7FF);
        x = (x & kMantissa) | (s << 52);
    }
    return NibbleScramble(st, x, 52, D, keep);
}

uint64_t ScrambleFloat(const ColState *st, uint64_t bits) {
    uint32_t x = static_cast<uint32_t>(bits);
    uint32_t exponent = (x >> 23) & 0xFF;
    if (exponent == 0xFF) return bits;
    const bool keep = (st->flags & VRAX_COL_FLAG_KEEPMAG) != 0;
    const int D = st->digitIndex;
    uint32_t sign = x >> 31;
    if (!keep) {
        uint64_t e = exponent | (sign << 8);
        do {
            e = NibbleScramble(st, e, 8, D, false);
        } while ((e & 0xFF) == 0xFF);
        exponent = static_cast<uint32_t>(e & 0xFF);
    }
    uint64_t v = sign | (static_cast<uint64_t>(x & 0x7FFFFF) << 1);
    v = NibbleScramble(st, v, 24, D, keep);
    sign = static_cast<uint32_t>(v & 1);
    const uint32_t mantissa = static_cast<uint32_t>(v >> 1) & 0x7FFFFF;
    x = (sign << 31) | (exponent << 23) | mantissa;
    return (bits & ~0xFFFFFFFFull) | x;
}

}  // namespace

int32_t BinaryWidth(int16_t dataType) {
    switch (dataType) {
    case KEL_DT_INT64: case KEL_DT_UINT64: case KEL_DT_DOUBLE: return 8;
    case KEL_DT_INT32: case KEL_DT_UINT32: case KEL_DT_FLOAT: return 4;
    case KEL_DT_INT16: case KEL_DT_UINT16: return 2;
    case KEL_DT_INT8: case KEL_DT_UINT8: return 1;
    default: return 0;
    }
}

bool TransformBinary(ColState *st) {
    const int D = st->digitIndex;
    uint64_t &x = st->numericValue;
    switch (st->sourceType) {
    case KEL_DT_INT64: case KEL_DT_UINT64:
        x = ScrambleInteger(st, x, 64, D, st->sourceType == KEL_DT_INT64);
        return true;
    case KEL_DT_INT32: case KEL_DT_UINT32:
        x = ScrambleInteger(st, x, 32, D + 4, st->sourceType == KEL_DT_INT32);
        return true;
    case KEL_DT_INT16: case KEL_DT_UINT16:
        x = ScrambleInteger(st, x, 16, D + 2, st->sourceType == KEL_DT_INT16);
        return true;
    case KEL_DT_INT8: case KEL_DT_UINT8:
        x = ScrambleInteger(st, x, 8, D + 1, st->sourceType == KEL_DT_INT8);
        return true;
    case KEL_DT_DOUBLE:
        x = ScrambleDouble(st, x);
        return true;
    case KEL_DT_FLOAT:
        x = ScrambleFloat(st, x);
        return true;
    default:
        return false;
    }
}

}  // namespace kel::col
