// Decimal digits <-> integers, for UTF-16 text and for the ASCII work text of
// the integer column types.
#include "cnv_internal.h"

namespace vraxcnv {
namespace {

// Accumulates digits text[0..n) into *value, refusing anything above max.
template <typename Char>
int32_t AccumulateDigits(const Char *text, int32_t n, uint64_t max, uint64_t *value) {
    if (n <= 0) return -1;
    if (n <= 19) {
        // Nineteen digits never overflow 64 bits, and the value only grows
        // digit by digit: it went above max on the way iff it ends above it.
        uint64_t v = 0;
        for (int32_t i = 0; i < n; ++i) {
            const uint64_t d = static_cast<uint64_t>(text[i]) - '0';
            if (d > 9) return -1;
            v = v * 10 + d;
        }
        if (v > max) return -1;
        *value = v;
        return 0;
    }
    uint64_t v = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!IsDigit(text[i])) return -1;
        uint64_t d = static_cast<uint64_t>(text[i] - '0');
        if (v > (max - d) / 10) return -1;
        v = v * 10 + d;
    }
    *value = v;
    return 0;
}

template <typename Char>
int32_t ParseSignedT(const Char *text, int32_t n, int64_t min, int64_t max, int64_t *result) {
    if (!text || n <= 0) return -1;
    bool negative = text[0] == '-';
    int32_t skip = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    uint64_t limit = negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
    if (negative && min >= 0) limit = 0;  // "-0" is the only negative text allowed
    uint64_t v = 0;
    if (AccumulateDigits(text + skip, n - skip, limit, &v) != 0) return -1;
    // -2^63 cannot be negated as int64; build it from -(v - 1) - 1.
    *result = negative ? (v == 0 ? 0 : -static_cast<int64_t>(v - 1) - 1) : static_cast<int64_t>(v);
    return 0;
}

template <typename Char>
int32_t ParseUnsignedT(const Char *text, int32_t n, uint64_t max, uint64_t *result) {
    if (!text || n <= 0) return -1;
    int32_t skip = text[0] == '+' ? 1 : 0;
    return AccumulateDigits(text + skip, n - skip, max, result);
}

// Span of a number inside UTF-16 text for the VRAXCnv_WTextTo* readers:
// count 0 takes a sign (at start) and the digits that follow; count > 0 takes
// at most count units, stopping at the terminator.
int32_t NumberSpan(const kel_utf16 *text, int32_t start, int32_t count) {
    int32_t n = 0;
    if (count > 0) {
        while (n < count && text[start + n] != 0) ++n;
        return n;
    }
    if (text[start] == '-' || text[start] == '+') ++n;
    while (IsDigit(text[start + n])) ++n;
    return n;
}

// Writes magnitude v with optional minus sign, zero-padded to width digits.
int32_t WriteDigits(bool negative, uint64_t v, kel_utf16 *buffer, int32_t room, int32_t width) {
    if (!buffer || room < 1) return -1;
    char digits[24];
    int32_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    int32_t pad = width > n ? width - n : 0;
    int32_t total = (negative ? 1 : 0) + pad + n;
    if (total + 1 > room) {
        buffer[0] = 0;
        return -1;
    }
    int32_t o = 0;
    if (negative) buffer[o++] = '-';
    while (pad-- > 0) buffer[o++] = '0';
    while (n > 0) buffer[o++] = static_cast<kel_utf16>(digits[--n]);
    buffer[o] = 0;
    return 0;
}

}  // namespace

int32_t ParseSigned(const char *text, int32_t n, int64_t min, int64_t max, int64_t *result) {
    return ParseSignedT(text, n, min, max, result);
}

int32_t ParseUnsigned(const char *text, int32_t n, uint64_t max, uint64_t *result) {
    return ParseUnsignedT(text, n, max, result);
}

}  // namespace vraxcnv

using namespace vraxcnv;

extern "C" {

VRAXCNV_API int32_t VRAXCnv_WTextToInt64(const kel_utf16 *text, int64_t *result, int32_t start,
                                         int32_t count) {
    if (!text || !result || start < 0 || count < 0) return -1;
    int32_t n = NumberSpan(text, start, count);
    return ParseSignedT(text + start, n, INT64_MIN, INT64_MAX, result);
}

VRAXCNV_API int32_t VRAXCnv_WTextToInt32(const kel_utf16 *text, int32_t *result, int32_t start,
                                         int32_t count) {
    if (!text || !result || start < 0 || count < 0) return -1;
    int32_t n = NumberSpan(text, start, count);
    int64_t v = 0;
    if (ParseSignedT(text + start, n, INT32_MIN, INT32_MAX, &v) != 0) return -1;
    *result = static_cast<int32_t>(v);
    return 0;
}

VRAXCNV_API int32_t VRAXCnv_WTextToUInt64(const kel_utf16 *text, uint64_t *result,
                                          int32_t start, int32_t count) {
    if (!text || !result || start < 0 || count < 0) return -1;
    int32_t n = NumberSpan(text, start, count);
    return ParseUnsignedT(text + start, n, UINT64_MAX, result);
}

VRAXCNV_API int32_t VRAXCnv_Int64ToWText(int64_t number, kel_utf16 *buffer, int32_t room,
                                         int32_t width) {
    uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    return WriteDigits(number < 0, magnitude, buffer, room, width);
}

VRAXCNV_API int32_t VRAXCnv_UInt64ToWText(uint64_t number, kel_utf16 *buffer, int32_t room,
                                          int32_t width) {
    return WriteDigits(false, number, buffer, room, width);
}

}  // extern "C"
