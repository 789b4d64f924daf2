/*
 * Converts column values between text and the native binary layouts of the KEL_DT_ type codes.
 * EncodeValue parses text into a NativeValue's own bytes buffer and points data at it. DecodeValue
 * renders native bytes back as text in the same formats the parsers accept. EncodeUntouched
 * handles values passed on as read: it sets asRead and leaves data null when the text needs no
 * native form, either because encoding would give back the same text or because the source
 * database holds a date or time the native layout cannot. The parsers (Digits, ParseDate,
 * ParseTime, ValidDecimal) and the digit writers (kDigitPairs, PutDigits and the Put helpers) are
 * shared by both directions, and every failure leaves a message in *error.
 */
#include "value_codec.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <limits>

#include "report.h"
#include "text_util.h"

namespace kelmask {

namespace {

// Providers read terminated values: a NUL byte would silently cut one.
bool HasNoNul(std::string_view text, std::string *error) {
    // An empty view is accepted before memchr, whose pointer argument must not be null even for a
    // zero length.
    if (text.empty() || std::memchr(text.data(), 0, text.size()) == nullptr) return true;
    *error = "value holds a NUL byte";
    return false;
}

template <typename T>
void Store(NativeValue *out, const T &value, int32_t capacity) {
    // The whole `capacity` is zeroed before the value is copied, so bytes past sizeof(T) are zero.
    // A capacity below sizeof(T) would make the copy overrun.
    out->bytes.assign(static_cast<size_t>(capacity), 0);
    std::memcpy(out->bytes.data(), &value, sizeof(T));
    out->length = capacity;
    out->null = false;
}

template <typename T>
bool Load(const uint8_t *data, int32_t length, T *value) {
    // A short buffer fails without any read; memcpy then copies with no alignment needed for data.
    if (length < static_cast<int32_t>(sizeof(T))) return false;
    std::memcpy(value, data, sizeof(T));
    return true;
}

template <typename T>
bool EncodeInteger(std::string_view text, NativeValue *out, std::string *error) {
    text = Trim(text);
    // from_chars takes no '+', so one is dropped here. Examples: " +42 " gives 42, "300" for int8
    // is out of range, "-1" for uint8 and "12abc" are not integers.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    T n{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        *error = ec == std::errc::result_out_of_range
                     ? "'" + ShownValue(text) + "' is out of the column type's range"
                     : "'" + ShownValue(text) + "' is not an integer";
        return false;
    }
    Store(out, n, sizeof(T));
    return true;
}

template <typename T>
bool EncodeFloat(std::string_view text, NativeValue *out, std::string *error) {
    // The copy gives strtod a terminated string. Its decimal point follows the current C locale.
    std::string t(Trim(text));
    char *end = nullptr;
    errno = 0;
    double d = std::strtod(t.c_str(), &end);
    // isfinite turns away "inf" and "nan"; the magnitude test turns away "1e39" for float before
    // the cast, which could not represent it.
    if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(d) ||
        std::fabs(d) > std::numeric_limits<T>::max()) {
        *error = "'" + ShownValue(t) + "' is not a finite number of the column's type";
        return false;
    }
    Store(out, static_cast<T>(d), sizeof(T));
    return true;
}

bool Digits(std::string_view text, size_t pos, size_t count, int *value) {
    // Exactly `count` digits with no sign: Digits("2024-01-31", 0, 4) gives 2024, and a short text
    // fails.
    if (pos + count > text.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    *value = v;
    return true;
}

// Month and day of the proleptic Gregorian calendar (year 0 is 1 BC).
bool ValidMonthDay(long y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1) return false;
    // 1900 is not a leap year, 2000 is, and so is year 0. Negative years work too, because -4 % 4
    // == 0 in C++.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// The native date holds only four-digit years from 1 to 9999.
bool ValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && ValidMonthDay(y, m, d); }

}  // namespace

// "YYYY-MM-DD"
bool ParseIsoDate(std::string_view t, KELDate *v) {
    int y, m, d;
    // There is no trimming and the length must be exactly ten: "2024-02-29" passes and
    // "2023-02-29" fails.
    if (t.size() != 10 || t[4] != '-' || t[7] != '-' || !Digits(t, 0, 4, &y) || !Digits(t, 5, 2, &m) ||
        !Digits(t, 8, 2, &d) || !ValidDate(y, m, d))
        return false;
    *v = {static_cast<int16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d)};
    return true;
}

namespace {

// Used for both DATE and the date part of TIMESTAMP, so both keep the same format.
bool ParseDate(std::string_view t, KELDate *v) { return ParseIsoDate(t, v); }

// "HH:MM:SS[.fffffffff]"; fraction in nanoseconds.
bool ParseTime(std::string_view t, KELTime *v, uint32_t *fraction) {
    int h, mi, s;
    // Hours run from 0 to 23, so "24:00:00" fails here; WideTime accepts it separately.
    if (t.size() < 8 || t[2] != ':' || t[5] != ':' || !Digits(t, 0, 2, &h) || !Digits(t, 3, 2, &mi) ||
        !Digits(t, 6, 2, &s) || h > 23 || mi > 59 || s > 59)
        return false;
    uint32_t f = 0;
    if (t.size() > 8) {
        // The fraction has one to nine digits, so a text is 10 to 18 characters long.
        if (t[8] != '.' || t.size() == 9 || t.size() > 18) return false;
        // The first digit is tenths of a second: ".5" gives 500000000 ns and ".123456" gives
        // 123456000.
        uint32_t scale = 100000000;
        for (size_t i = 9; i < t.size(); ++i, scale /= 10) {
            if (t[i] < '0' || t[i] > '9') return false;
            f += static_cast<uint32_t>(t[i] - '0') * scale;
        }
    }
    *v = {static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(s)};
    // Without a fraction pointer, only a zero fraction such as ".000" passes; *v has already been
    // written either way.
    if (fraction) *fraction = f;
    else if (f != 0) return false;
    return true;
}

// "00", "01", ... "99": digits are written two at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        // The pair for i sits at 2i: 7 is "07" at 14 and 15, 42 is "42" at 84 and 85.
        pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes `value` as exactly `width` decimal digits at `at` (its last `width`
// digits, leading zeros included); returns their end.
char *PutDigits(char *at, unsigned value, int width) {
    int i = width;
    // It fills from the right a pair at a time. Example PutDigits(at, 2024, 4): "24" goes to
    // at[2..3], then "20" to at[0..1]. An odd width leaves one digit for at[0].
    for (; i >= 2; i -= 2, value /= 100) std::memcpy(at + i - 2, &kDigitPairs[2 * (value % 100)], 2);
    if (i) at[0] = static_cast<char>('0' + value % 10);
    return at + width;
}

// "HH:MM:SS"
char *PutTime(char *at, unsigned hour, unsigned minute, unsigned second) {
    at = PutDigits(at, hour, 2);
    *at++ = ':';
    at = PutDigits(at, minute, 2);
    *at++ = ':';
    return PutDigits(at, second, 2);
}

// "YYYY-MM-DD" (a valid date)
char *PutDate(char *at, unsigned year, unsigned month, unsigned day) {
    at = PutDigits(at, year, 4);
    *at++ = '-';
    at = PutDigits(at, month, 2);
    *at++ = '-';
    return PutDigits(at, day, 2);
}

// The fraction of a second: nothing, microseconds or nanoseconds.
char *PutFraction(char *at, uint32_t ns) {
    if (ns == 0) return at;
    *at++ = '.';
    // Whole microseconds get six digits and anything else gets nine: 123456000 gives ".123456" and
    // 5 gives ".000000005".
    return ns % 1000 == 0 ? PutDigits(at, ns / 1000, 6) : PutDigits(at, ns, 9);
}

bool ValidDecimal(std::string_view t) {
    size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
    }
    // At least one digit must appear on either side of the point: "5.", ".5" and "-.5" pass, while
    // "", "-", "." and "1e3" fail.
    return digits > 0 && i == t.size();
}

bool Utf8Checked(std::string_view text, std::string *error) {
    if (IsValidUtf8(text)) return true;
    *error = "value is not valid UTF-8";
    return false;
}

// Building the message is kept out of line, off the path of NarrowTextFits that succeeds.
[[gnu::cold, gnu::noinline]] bool TooLong(size_t bytes, int32_t limit, std::string *error) {
    *error = "value of " + std::to_string(bytes) + " bytes is longer than the column (" + std::to_string(limit) + ")";
    return false;
}

inline bool NarrowTextFits(const ColumnType &type, std::string_view text, std::string *error) {
    // A DATE_CHARZ limit leaves one byte of the capacity for the terminator; other narrow types
    // use the column length.
    int32_t limit = type.code == KEL_DT_DATE_CHARZ ? ValueCapacity(type) - 1 : type.length;
    return static_cast<int64_t>(text.size()) <= limit || TooLong(text.size(), limit, error);
}

// `plain`: the text is known to be ASCII without NUL (IsPlainAscii).
bool EncodeText(const ColumnType &type, std::string_view text, bool plain, NativeValue *out, std::string *error) {
    // A `plain` text skips the UTF-8 check, since ASCII is always valid.
    if (!plain && !Utf8Checked(text, error)) return false;
    if (IsWcharzText(type.code)) {
        std::u16string wide;
        // The result is ignored because the text is known to be valid by this point.
        Utf8ToUtf16(text, &wide);
        // The limit counts UTF-16 units, so a character above U+FFFF counts twice.
        if (static_cast<int64_t>(wide.size()) > type.length) {
            *error = "value of " + std::to_string(wide.size()) + " characters is longer than the column (" +
                     std::to_string(type.length) + ")";
            return false;
        }
        // The extra unit is a zero terminator; length counts only the characters' bytes.
        out->bytes.assign((wide.size() + 1) * 2, 0);
        std::memcpy(out->bytes.data(), wide.data(), wide.size() * 2);
        out->length = static_cast<int32_t>(wide.size() * 2);
    } else {
        if (!NarrowTextFits(type, text, error)) return false;
        out->bytes.resize(text.size() + 1);  // reused bytes are overwritten, not zeroed first
        std::memcpy(out->bytes.data(), text.data(), text.size());
        out->bytes[text.size()] = 0;
        out->length = static_cast<int32_t>(text.size());
    }
    out->null = false;
    return true;
}

template <typename T>
void IntegerText(const uint8_t *data, std::string *out) {
    T n;
    std::memcpy(&n, data, sizeof(T));
    char buffer[24];
    // 24 bytes hold any 64-bit integer with its sign, so to_chars cannot fail here.
    out->assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

template <typename T>
std::string FloatText(const uint8_t *data) {
    T n;
    std::memcpy(&n, data, sizeof(T));
    char buffer[64];
    // Plain to_chars writes the shortest text that reads back to the same value; a failure gives
    // an empty string.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

bool CheckNarrowText(const ColumnType &type, std::string_view text, std::string *error, bool plain) {
    // IsPlainAscii rules out NUL and non-ASCII in one pass; only other texts take the two slower
    // checks.
    if (!plain && !IsPlainAscii(text)) {
        if (!HasNoNul(text, error)) return false;
        if (!Utf8Checked(text, error)) return false;
    }
    return NarrowTextFits(type, text, error);
}

namespace {

bool EncodeNative(const ColumnType &type, std::string_view text, NativeValue *out, std::string *error) {
    const bool plain = IsPlainAscii(text);
    // The NUL check is done once for every type here, so the per-type parsers do not repeat it.
    if (!plain && !HasNoNul(text, error)) return false;
    switch (type.code) {
        case KEL_DT_CHARZ: case KEL_DT_WCHARZ: case KEL_DT_DATE_CHARZ: case KEL_DT_DATE_WCHARZ:
            return EncodeText(type, text, plain, out, error);
        case KEL_DT_INT8: return EncodeInteger<int8_t>(text, out, error);
        case KEL_DT_UINT8: return EncodeInteger<uint8_t>(text, out, error);
        case KEL_DT_INT16: return EncodeInteger<int16_t>(text, out, error);
        case KEL_DT_UINT16: return EncodeInteger<uint16_t>(text, out, error);
        case KEL_DT_INT32: return EncodeInteger<int32_t>(text, out, error);
        case KEL_DT_UINT32: return EncodeInteger<uint32_t>(text, out, error);
        case KEL_DT_INT64: return EncodeInteger<int64_t>(text, out, error);
        case KEL_DT_UINT64: return EncodeInteger<uint64_t>(text, out, error);
        case KEL_DT_FLOAT: return EncodeFloat<float>(text, out, error);
        case KEL_DT_DOUBLE: return EncodeFloat<double>(text, out, error);
        case KEL_DT_DECIMAL: {
            std::string_view t = Trim(text);
            // The trimmed text is kept as it is, up to 49 characters. The 50-byte zeroed buffer
            // always leaves a terminator after it.
            if (!ValidDecimal(t) || t.size() > 49) {
                *error = "'" + ShownValue(t) + "' is not a decimal number";
                return false;
            }
            out->bytes.assign(50, 0);
            std::memcpy(out->bytes.data(), t.data(), t.size());
            out->length = static_cast<int32_t>(t.size());
            out->null = false;
            return true;
        }
        case KEL_DT_DATE: {
            KELDate v;
            std::string_view t = Trim(text);
            if (!ParseDate(t, &v)) {
                *error = "'" + ShownValue(t) + "' is not a date (YYYY-MM-DD)";
                return false;
            }
            Store(out, v, ValueCapacity(type));
            return true;
        }
        case KEL_DT_TIME: {
            KELTime v;
            std::string_view t = Trim(text);
            // The first parse rejects any nonzero fraction. The second one only picks the message:
            // "12:30:00.5" gets the fraction message, while "12:30:00.000" passes the first parse.
            if (!ParseTime(t, &v, nullptr)) {
                uint32_t fraction;
                *error = "'" + ShownValue(t) +
                         (ParseTime(t, &v, &fraction)
                              ? "' is a time with a fraction of a second, which cannot be masked as a time (HH:MM:SS)"
                              : "' is not a time (HH:MM:SS)");
                return false;
            }
            Store(out, v, ValueCapacity(type));
            return true;
        }
        case KEL_DT_TIMESTAMP: {
            std::string_view t = Trim(text);
            KELDate d{};
            KELTime tm{0, 0, 0};
            uint32_t fraction = 0;
            // A date alone gives midnight. After it must come ' ' or 'T' and a time whose fraction
            // may reach nanoseconds, so "2024-01-31T08:00:00.25" passes.
            bool ok = t.size() >= 10 && ParseDate(t.substr(0, 10), &d);
            if (ok && t.size() > 10)
                ok = (t[10] == ' ' || t[10] == 'T') && ParseTime(t.substr(11), &tm, &fraction);
            if (!ok) {
                *error = "'" + ShownValue(t) + "' is not a timestamp (YYYY-MM-DD HH:MM:SS[.ffffff])";
                return false;
            }
            KELTimestamp v{d.year, d.month, d.day, tm.hour, tm.minute, tm.second, fraction};
            Store(out, v, ValueCapacity(type));
            return true;
        }
    }
    *error = "data type " + std::to_string(type.code) + " is not supported";
    return false;
}

// Whether `text` is an integer of T as IntegerText writes it: no sign but a
// minus, no leading zero, no blank, no "-0", and in range.
template <typename T>
bool CanonicalInteger(std::string_view text) {
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    // Empty text and a lone "-" fail, and so does a leading zero: "0" passes, but "007", "-0" and
    // "-05" fail. from_chars then turns away '+', blanks and out-of-range values.
    if (text.size() == sign || (text[sign] == '0' && text.size() > 1)) return false;
    T n{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size();
}

// True when the text is exactly what DecodeValue writes for the value it parses to; float,
// decimal, time and timestamp columns always give false.
bool WrittenAsRead(const ColumnType &type, std::string_view text) {
    KELDate date;
    switch (type.code) {
        case KEL_DT_INT8: return CanonicalInteger<int8_t>(text);
        case KEL_DT_UINT8: return CanonicalInteger<uint8_t>(text);
        case KEL_DT_INT16: return CanonicalInteger<int16_t>(text);
        case KEL_DT_UINT16: return CanonicalInteger<uint16_t>(text);
        case KEL_DT_INT32: return CanonicalInteger<int32_t>(text);
        case KEL_DT_UINT32: return CanonicalInteger<uint32_t>(text);
        case KEL_DT_INT64: return CanonicalInteger<int64_t>(text);
        case KEL_DT_UINT64: return CanonicalInteger<uint64_t>(text);
        // ParseDate accepts only the zero-padded ten-character form, the one NativeDateText
        // writes.
        case KEL_DT_DATE: return ParseDate(text, &date);  // digits written back as they are
        default: return false;
    }
}

// A date as PostgreSQL writes the ones KELDate cannot hold, within the
// range PostgreSQL holds: a year of more than four digits (up to `maxYear`)
// and, when `bc`, a year before Christ (from 24 November 4714 BC; 1 BC is the
// leap year 0 of the proleptic calendar). The date is at the start of `t`;
// returns its length, 0 when there is none.
size_t WideDateLength(std::string_view t, bool bc, long maxYear) {
    size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    // Years have four to seven digits, and a year of more than four digits cannot start with '0'.
    // Example: "12345-06-07" gives y = 12345 and returns 11.
    if (digits < 4 || digits > 7 || (digits > 4 && t[0] == '0')) return 0;
    long y = 0;
    for (size_t i = 0; i < digits; ++i) y = y * 10 + (t[i] - '0');
    int m, d;
    // Year 0 fails in both eras. A BC year may reach 4714, and an AD year may reach maxYear.
    if (y == 0 || y > (bc ? 4714 : maxYear) || t.size() < digits + 6 || t[digits] != '-' || t[digits + 3] != '-' ||
        !Digits(t, digits + 1, 2, &m) || !Digits(t, digits + 4, 2, &d))
        return 0;
    if (bc && y == 4714 && (m < 11 || (m == 11 && d < 24))) return 0;
    // BC year y becomes the proleptic year 1 - y: 1 BC is 0 and 5 BC is -4, both leap years, so
    // "0005-02-29 BC" passes.
    return ValidMonthDay(bc ? 1 - y : y, m, d) ? digits + 6 : 0;
}

// A time of day with a fraction of a second, or the end of the day
// "24:00:00" (PostgreSQL's time holds both).
bool WideTime(std::string_view t) {
    KELTime v;
    uint32_t fraction;
    // Any valid time passes here, with or without a fraction.
    if (ParseTime(t, &v, &fraction)) return true;
    if (t.substr(0, 8) != "24:00:00") return false;
    const std::string_view rest = t.substr(8);  // nothing, or a fraction of zeros
    // "24:00:00" may carry only a '.' followed by one to nine zeros: "24:00:00.000" passes and
    // "24:00:00.1" fails.
    return rest.empty() || (rest.size() >= 2 && rest.size() <= 10 && rest[0] == '.' &&
                            rest.find_first_not_of('0', 1) == std::string_view::npos);
}

// A value of a date, time or timestamp column that the native layout cannot
// hold but the database the column comes from does: a time with a fraction
// of a second or "24:00:00"; 'infinity', '-infinity', years past 9999 and
// years before Christ ("0044-03-15 BC") as PostgreSQL writes them.
bool HeldBeyondNative(const ColumnType &type, std::string_view t) {
    if (type.code == KEL_DT_TIME) return WideTime(t);
    if (type.code != KEL_DT_DATE && type.code != KEL_DT_TIMESTAMP) return false;
    if (t == "infinity" || t == "-infinity") return true;
    // The suffix comes last, so "0044-03-15 12:00:00 BC" loses it here before both parts are
    // parsed.
    const bool bc = t.size() > 3 && t.substr(t.size() - 3) == " BC";
    if (bc) t.remove_suffix(3);
    // The year limit is 5874897 for a date column and 294276 for a timestamp column.
    const size_t date = WideDateLength(t, bc, type.code == KEL_DT_DATE ? 5874897 : 294276);
    // No date gives false. A date that fills the text gives true for either column type; anything
    // after it must be a time, and only a timestamp column may have one.
    if (date == 0 || date == t.size()) return date != 0;
    KELTime v;
    uint32_t fraction;
    return type.code == KEL_DT_TIMESTAMP && (t[date] == ' ' || t[date] == 'T') &&
           ParseTime(t.substr(date + 1), &v, &fraction);
}

}  // namespace

bool EncodeValue(const ColumnType &type, std::string_view text, NativeValue *out, std::string *error) {
    // asRead is cleared before encoding, so a reused NativeValue never keeps it after this call.
    out->asRead = false;
    if (!EncodeNative(type, text, out, error)) return false;
    // data points into out->bytes, so it holds only while that vector is not resized or
    // reassigned.
    out->data = out->bytes.data();
    return true;
}

bool EncodeUntouched(const ColumnType &type, std::string_view text, NativeValue *out, std::string *error,
                     bool plain) {
    // A CHARZ text is only checked, and length is its byte count.
    if (type.code == KEL_DT_CHARZ) {
        if (!CheckNarrowText(type, text, error, plain)) return false;
        out->length = static_cast<int32_t>(text.size());
    } else if (WrittenAsRead(type, text)) {
        out->length = 0;
    } else if (EncodeValue(type, text, out, error)) {
        return true;
    } else if (HeldBeyondNative(type, text)) {
        // The message left by EncodeValue is dropped, since the value is accepted.
        error->clear();
        out->length = 0;
    } else {
        // The EncodeValue message stays in *error.
        return false;
    }
    out->null = false;
    out->asRead = true;
    // In the pass-through cases no native bytes are prepared: data is null and bytes is not
    // touched here.
    out->data = nullptr;
    return true;
}

bool NativeDateText(const uint8_t *data, int32_t length, char *out) {
    KELDate v;
    if (data == nullptr || !Load(data, length, &v)) return false;
    // The year goes through int so that a negative int16 becomes a huge unsigned value and fails
    // the range test below.
    const unsigned year = static_cast<unsigned>(static_cast<int>(v.year)), month = v.month, day = v.day;
    // Days 1 to 28 are in every month: only a later day asks the calendar.
    if (year - 1 > 9998 || month - 1 > 11 || (day - 1 > 27 && !ValidMonthDay(year, v.month, v.day))) return false;
    // The ten characters in two stores, the digits in pairs.
    char text[10];
    // year / 100 is at most 99 after the range test. Example: 2024 gives the pairs "20" and "24".
    std::memcpy(text, &kDigitPairs[2 * (year / 100)], 2);
    std::memcpy(text + 2, &kDigitPairs[2 * (year % 100)], 2);
    text[4] = '-';
    std::memcpy(text + 5, &kDigitPairs[2 * month], 2);
    text[7] = '-';
    std::memcpy(text + 8, &kDigitPairs[2 * day], 2);
    // Exactly ten characters are written, with no terminator, so `out` needs room for ten.
    std::memcpy(out, text, sizeof text);
    return true;
}

bool DecodeValue(const ColumnType &type, const uint8_t *data, int32_t length, std::string *out,
                 std::string *error) {
    // A zero length is accepted with a null pointer; a positive length needs data.
    if (length < 0 || (length > 0 && data == nullptr)) {
        *error = "result length " + std::to_string(length) + " is invalid";
        return false;
    }
    // need(n) returns false with a "too short" message when fewer than n bytes came back.
    auto need = [&](int32_t n) {
        if (length >= n) return true;
        *error = "result of " + std::to_string(length) + " bytes is too short for " + ColumnTypeName(type);
        return false;
    };
    switch (type.code) {
        case KEL_DT_CHARZ: case KEL_DT_DATE_CHARZ: {
            // The text ends at the first NUL within `length`, or at `length` when there is none.
            const uint8_t *end = static_cast<const uint8_t *>(std::memchr(data, 0, static_cast<size_t>(length)));
            out->assign(reinterpret_cast<const char *>(data), end ? end - data : length);
            return true;
        }
        case KEL_DT_WCHARZ: case KEL_DT_DATE_WCHARZ: {
            // An odd trailing byte is dropped, and the text ends at the first zero unit.
            std::u16string wide(static_cast<size_t>(length) / 2, u'\0');
            if (!wide.empty()) std::memcpy(wide.data(), data, wide.size() * 2);
            size_t end = wide.find(u'\0');
            if (end != std::u16string::npos) wide.resize(end);
            *out = Utf16ToUtf8(wide);
            return true;
        }
        case KEL_DT_INT8: if (!need(1)) return false; IntegerText<int8_t>(data, out); return true;
        case KEL_DT_UINT8: if (!need(1)) return false; IntegerText<uint8_t>(data, out); return true;
        case KEL_DT_INT16: if (!need(2)) return false; IntegerText<int16_t>(data, out); return true;
        case KEL_DT_UINT16: if (!need(2)) return false; IntegerText<uint16_t>(data, out); return true;
        case KEL_DT_INT32: if (!need(4)) return false; IntegerText<int32_t>(data, out); return true;
        case KEL_DT_UINT32: if (!need(4)) return false; IntegerText<uint32_t>(data, out); return true;
        case KEL_DT_INT64: if (!need(8)) return false; IntegerText<int64_t>(data, out); return true;
        case KEL_DT_UINT64: if (!need(8)) return false; IntegerText<uint64_t>(data, out); return true;
        case KEL_DT_FLOAT: if (!need(4)) return false; *out = FloatText<float>(data); return true;
        case KEL_DT_DOUBLE: if (!need(8)) return false; *out = FloatText<double>(data); return true;
        case KEL_DT_DECIMAL: {
            const uint8_t *end = static_cast<const uint8_t *>(std::memchr(data, 0, static_cast<size_t>(length)));
            out->assign(reinterpret_cast<const char *>(data), end ? end - data : length);
            // Decimal results are checked with the same rule as decimal input.
            if (!ValidDecimal(*out)) {
                *error = "result '" + ShownValue(*out) + "' is not a decimal number";
                return false;
            }
            return true;
        }
        case KEL_DT_DATE: {
            char b[10];
            if (NativeDateText(data, length, b)) {
                out->assign(b, sizeof b);
                return true;
            }
            // A short buffer gets the "too short" message; a full-length buffer that still failed
            // holds an out-of-range date.
            if (length < static_cast<int32_t>(sizeof(KELDate))) return need(sizeof(KELDate));
            *error = "result is no valid date";
            return false;
        }
        case KEL_DT_TIME: {
            KELTime v;
            // Load fails only on a short buffer, so need() here always writes the message and
            // returns false.
            if (!Load(data, length, &v)) return need(sizeof v);
            if (v.hour > 23 || v.minute > 59 || v.second > 59) {
                *error = "result is no valid time";
                return false;
            }
            char b[8];
            out->assign(b, PutTime(b, v.hour, v.minute, v.second));
            return true;
        }
        case KEL_DT_TIMESTAMP: {
            KELTimestamp v;
            if (!Load(data, length, &v)) return need(sizeof v);
            // These are the same limits the parsers keep, so every timestamp written here reads
            // back.
            if (!ValidDate(v.year, v.month, v.day) || v.hour > 23 || v.minute > 59 || v.second > 59 ||
                v.fraction > 999999999) {
                *error = "result is no valid timestamp";
                return false;
            }
            // The longest text is 29 characters: ten for the date, one blank, eight for the time
            // and ten for '.' plus nine digits.
            char b[32];  // date, blank, time, '.' and nine digits
            char *end = PutDate(b, static_cast<unsigned>(v.year), v.month, v.day);
            *end++ = ' ';
            end = PutTime(end, v.hour, v.minute, v.second);
            // A fraction of 500000000 ns is written as ".500000", and a fraction of zero adds
            // nothing.
            out->assign(b, PutFraction(end, v.fraction));
            return true;
        }
    }
    *error = "data type " + std::to_string(type.code) + " is not supported";
    return false;
}

}  // namespace kelmask
