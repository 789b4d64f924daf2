// Decimal numbers: type 13 (ASCII text, zero-terminated) and type 101
// (SQL_NUMERIC_STRUCT: precision, scale, sign 1 = positive / 0 = negative,
// 16-byte little-endian magnitude) <-> ASCII work text.
//
// Work text: optional sign, digits, optional point and digits (at least one
// digit in all). Writing into a column with a precision applies the column's
// scale: extra fraction digits are rounded half away from zero (as SQL
// assignment to a DECIMAL column does), missing ones are padded with zeros,
// and a value with more integer digits than precision - scale is refused.
#include <cstring>

#include "cnv_internal.h"

namespace vraxcnv {
namespace {

constexpr int32_t kMaxDigits = 38;        // largest precision of a numeric value
constexpr int32_t kNumericSize = 19;      // bytes of the numeric structure
constexpr int32_t kDigitRoom = 96;

// A parsed decimal: integer digits without leading zeros, fraction digits.
struct Decimal {
    bool negative = false;
    char whole[kDigitRoom];
    int32_t wholeLength = 0;
    char fraction[kDigitRoom];
    int32_t fractionLength = 0;
};

bool ParseDecimal(const char *text, int32_t n, Decimal *d) {
    int32_t i = 0;
    if (i < n && (text[i] == '-' || text[i] == '+')) d->negative = text[i++] == '-';
    int32_t digits = 0;
    while (i < n && text[i] == '0' && i + 1 < n && IsDigit(text[i + 1])) { ++i; ++digits; }
    while (i < n && IsDigit(text[i])) {
        if (d->wholeLength >= kDigitRoom) return false;
        d->whole[d->wholeLength++] = text[i++];
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            if (d->fractionLength >= kDigitRoom) return false;
            d->fraction[d->fractionLength++] = text[i++];
            ++digits;
        }
    }
    if (i != n || digits == 0) return false;
    if (d->wholeLength == 1 && d->whole[0] == '0') d->wholeLength = 0;
    return true;
}

bool IsZero(const Decimal &d) {
    for (int32_t i = 0; i < d.wholeLength; ++i)
        if (d.whole[i] != '0') return false;
    for (int32_t i = 0; i < d.fractionLength; ++i)
        if (d.fraction[i] != '0') return false;
    return true;
}

// Rounds (half away from zero) or pads the fraction to exactly scale digits.
bool ApplyScale(Decimal *d, int32_t scale) {
    if (scale > kDigitRoom) return false;
    if (d->fractionLength <= scale) {
        while (d->fractionLength < scale) d->fraction[d->fractionLength++] = '0';
        return true;
    }
    bool up = d->fraction[scale] >= '5';
    d->fractionLength = scale;
    for (int32_t i = scale - 1; up && i >= 0; --i) {
        if (d->fraction[i] == '9') d->fraction[i] = '0';
        else { ++d->fraction[i]; up = false; }
    }
    for (int32_t i = d->wholeLength - 1; up && i >= 0; --i) {
        if (d->whole[i] == '9') d->whole[i] = '0';
        else { ++d->whole[i]; up = false; }
    }
    if (up) {  // carry out of the top digit: 99.5 -> 100
        if (d->wholeLength >= kDigitRoom) return false;
        std::memmove(d->whole + 1, d->whole, static_cast<size_t>(d->wholeLength));
        d->whole[0] = '1';
        ++d->wholeLength;
    }
    return true;
}

// Precision and scale a value is written with; false when the column gives
// none (precision 0 or less).
bool ColumnScale(const ColumnDesc *column, int32_t *precision, int32_t *scale) {
    if (!column || column->precision <= 0) return false;
    *precision = column->precision;
    *scale = column->scale < 0 ? 0 : column->scale > *precision ? *precision : column->scale;
    return true;
}

int32_t WriteText(const Decimal &d, char *out, int32_t room, int32_t *outLength) {
    int32_t n = 0;
    bool sign = d.negative && !IsZero(d);
    int32_t need = (sign ? 1 : 0) + (d.wholeLength ? d.wholeLength : 1) +
                   (d.fractionLength ? d.fractionLength + 1 : 0);
    if (need > room) return -1;
    if (sign) out[n++] = '-';
    if (d.wholeLength == 0) out[n++] = '0';
    std::memcpy(out + n, d.whole, static_cast<size_t>(d.wholeLength));
    n += d.wholeLength;
    if (d.fractionLength) {
        out[n++] = '.';
        std::memcpy(out + n, d.fraction, static_cast<size_t>(d.fractionLength));
        n += d.fractionLength;
    }
    *outLength = n;
    return 0;
}

// Decimal text of a column value: trimmed of surrounding spaces (drivers pad).
void TrimSpaces(const char **text, int32_t *n) {
    while (*n > 0 && **text == ' ') { ++*text; --*n; }
    while (*n > 0 && (*text)[*n - 1] == ' ') --*n;
}

}  // namespace

int32_t DecimalToText(const void *value, int32_t length, char *out, int32_t room,
                      int32_t *outLength) {
    const char *text = static_cast<const char *>(value);
    int32_t n = NLenMax(text, length);
    TrimSpaces(&text, &n);
    if (n == 0) return VRAXCNV_EMPTY;
    Decimal d;
    if (!ParseDecimal(text, n, &d) || n > room) return -1;
    std::memcpy(out, text, static_cast<size_t>(n));  // valid: handed on as written
    *outLength = n;
    return 0;
}

int32_t TextToDecimal(const char *text, int32_t n, void *dst, int32_t dstSize,
                      int32_t *outLength, const ColumnDesc *column) {
    Decimal d;
    if (!ParseDecimal(text, n, &d)) return -1;
    int32_t precision, scale;
    if (ColumnScale(column, &precision, &scale)) {
        if (!ApplyScale(&d, scale) || d.wholeLength > precision - scale) return -1;
    }
    char *out = static_cast<char *>(dst);
    int32_t written = 0;
    // Zero-terminated like text columns: the terminator only when room allows.
    if (WriteText(d, out, dstSize, &written) != 0) return -1;
    if (written < dstSize) out[written] = 0;
    *outLength = written;
    return 0;
}

int32_t NumericToText(const void *value, int32_t length, char *out, int32_t room,
                      int32_t *outLength) {
    if (length < kNumericSize) return -1;
    const uint8_t *bytes = static_cast<const uint8_t *>(value);
    int32_t scale = static_cast<int8_t>(bytes[1]);
    uint8_t sign = bytes[2];
    if (sign > 1) return -1;
    unsigned __int128 magnitude = 0;
    for (int i = 15; i >= 0; --i) magnitude = (magnitude << 8) | bytes[3 + i];
    char digits[48];
    int32_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    Decimal d;
    d.negative = sign == 0;
    // digits[] is least significant first; split it at the scale.
    int32_t fractionDigits = scale > 0 ? scale : 0;
    if (fractionDigits > kDigitRoom) return -1;
    for (int32_t i = count - 1; i >= fractionDigits; --i) d.whole[d.wholeLength++] = digits[i];
    for (int32_t i = fractionDigits - 1; i >= 0; --i)
        d.fraction[d.fractionLength++] = i < count ? digits[i] : '0';
    if (scale < 0) {  // negative scale: magnitude x 10^-scale
        if (d.wholeLength - scale > kDigitRoom) return -1;
        for (int32_t i = 0; i < -scale; ++i) d.whole[d.wholeLength++] = '0';
    }
    int32_t lead = 0;
    while (lead < d.wholeLength && d.whole[lead] == '0') ++lead;
    std::memmove(d.whole, d.whole + lead, static_cast<size_t>(d.wholeLength - lead));
    d.wholeLength -= lead;
    return WriteText(d, out, room, outLength);
}

int32_t TextToNumeric(const char *text, int32_t n, void *dst, int32_t dstSize,
                      int32_t *outLength, const ColumnDesc *column) {
    Decimal d;
    if (!ParseDecimal(text, n, &d)) return -1;
    int32_t precision, scale;
    bool fixed = ColumnScale(column, &precision, &scale);
    if (!fixed) {
        scale = d.fractionLength;
        precision = kMaxDigits;
    }
    if (precision > kMaxDigits || scale > kMaxDigits) return -1;
    if (!ApplyScale(&d, scale) || d.wholeLength > precision - scale) return -1;
    // The stored magnitude is every digit of the value scaled by 10^scale.
    unsigned __int128 magnitude = 0;
    for (int32_t i = 0; i < d.wholeLength; ++i) magnitude = magnitude * 10 + (d.whole[i] - '0');
    for (int32_t i = 0; i < d.fractionLength; ++i)
        magnitude = magnitude * 10 + (d.fraction[i] - '0');
    if (dstSize < kNumericSize) return -1;
    uint8_t *bytes = static_cast<uint8_t *>(dst);
    int32_t digits = d.wholeLength + d.fractionLength;
    bytes[0] = static_cast<uint8_t>(fixed ? precision : (digits > 0 ? digits : 1));
    bytes[1] = static_cast<uint8_t>(scale);
    bytes[2] = (d.negative && magnitude != 0) ? 0 : 1;
    for (int i = 0; i < 16; ++i) {
        bytes[3 + i] = static_cast<uint8_t>(magnitude & 0xFF);
        magnitude >>= 8;
    }
    *outLength = kNumericSize;
    return 0;
}

}  // namespace vraxcnv
