// Native date (14), time (15) and timestamp (16) structures <-> ISO text:
// "YYYY-MM-DD", "HH:MM:SS", "YYYY-MM-DD HH:MM:SS[.fraction]". The timestamp
// structure holds nanoseconds; its text shows 6 fraction digits
// (microseconds), or 9 when the value has a sub-microsecond part so that no
// digit is lost, and no fraction at all when it is 0.
#include <cstdio>
#include <cstring>

#include "cnv_internal.h"

namespace vraxcnv {
namespace {

// The native records of kel_provider.h.
static_assert(sizeof(KELDate) == 6 && sizeof(KELTime) == 6 && sizeof(KELTimestamp) == 16);

// Nanoseconds per second. It is passed as the exclusive fraction limit to CheckTime for
// timestamps.
constexpr int64_t kNanoLimit = 1000000000;

// Copies the built text without a terminator. A negative n (snprintf failure) and a text longer
// than room both give -1.
int32_t Emit(const char *text, int32_t n, char *out, int32_t room, int32_t *outLength) {
    if (n < 0 || n > room) return -1;
    std::memcpy(out, text, static_cast<size_t>(n));
    *outLength = n;
    return 0;
}

// Consumes one expected separator character and advances *pos only on a match.
bool Expect(const char *text, int32_t n, int32_t *pos, char c) {
    if (*pos >= n || text[*pos] != c) return false;
    ++*pos;
    return true;
}

// Reads a four-digit year, then a month and a day of one or two digits each, so single-digit
// months and days are accepted. Ranges are left to CheckDate.
bool ReadDate(const char *text, int32_t n, int32_t *pos, int32_t f[3]) {
    return ReadDigitRun(text, n, pos, 4, 4, &f[0]) && Expect(text, n, pos, '-') &&
           ReadDigitRun(text, n, pos, 1, 2, &f[1]) && Expect(text, n, pos, '-') &&
           ReadDigitRun(text, n, pos, 1, 2, &f[2]);
}

// Each time field takes one or two digits; range checks happen later in CheckTime.
bool ReadTime(const char *text, int32_t n, int32_t *pos, int32_t f[3]) {
    return ReadDigitRun(text, n, pos, 1, 2, &f[0]) && Expect(text, n, pos, ':') &&
           ReadDigitRun(text, n, pos, 1, 2, &f[1]) && Expect(text, n, pos, ':') &&
           ReadDigitRun(text, n, pos, 1, 2, &f[2]);
}

// Optional "." and 1 to 9 digits, as nanoseconds.
bool ReadFraction(const char *text, int32_t n, int32_t *pos, int64_t *nanos) {
    *nanos = 0;
    // A missing fraction is valid and leaves *nanos at 0. A dot, however, must be followed by at
    // least one digit.
    if (*pos >= n || text[*pos] != '.') return true;
    ++*pos;
    int32_t value = 0, digits = 0;
    if (!ReadDigitRun(text, n, pos, 1, 9, &value, &digits)) return false;
    *nanos = value;
    // Scales the digits read to nanoseconds. For ".5", 5 is multiplied by 10 eight times to give
    // 500000000; ".123" gives 123000000.
    for (; digits < 9; ++digits) *nanos *= 10;
    return true;
}

}  // namespace

int32_t NativeDateToText(int16_t dataType, const void *value, int32_t length, char *out,
                         int32_t room, int32_t *outLength, bool validate) {
    // The buffer holds the longest timestamp text with a nine-digit fraction with room to spare.
    char text[80];
    int n = -1;
    if (dataType == KEL_DT_DATE) {
        if (length < static_cast<int32_t>(sizeof(KELDate))) return -1;
        KELDate d;
        std::memcpy(&d, value, sizeof d);
        if (validate) {
            // With validate set, field errors return CheckDate's code (54..56) before any text is
            // written.
            if (int32_t rc = CheckDate(d.year, d.month, d.day)) return rc;
        }
        n = std::snprintf(text, sizeof text, "%04d-%02u-%02u", d.year, d.month, d.day);
    } else if (dataType == KEL_DT_TIME) {
        if (length < static_cast<int32_t>(sizeof(KELTime))) return -1;
        KELTime t;
        std::memcpy(&t, value, sizeof t);
        if (validate) {
            // A fraction of 0 against a limit of 1 always passes, so only the hour, minute and
            // second are checked.
            if (int32_t rc = CheckTime(t.hour, t.minute, t.second, 0, 1)) return rc;
        }
        n = std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.hour, t.minute, t.second);
    } else if (dataType == KEL_DT_TIMESTAMP) {
        if (length < static_cast<int32_t>(sizeof(KELTimestamp))) return -1;
        KELTimestamp s;
        std::memcpy(&s, value, sizeof s);
        if (validate) {
            if (int32_t rc = CheckDate(s.year, s.month, s.day)) return rc;
            if (int32_t rc = CheckTime(s.hour, s.minute, s.second, s.fraction, kNanoLimit))
                return rc;
        }
        n = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", s.year, s.month,
                          s.day, s.hour, s.minute, s.second);
        if (n > 0 && s.fraction != 0) {
            // A fraction that is a multiple of 1000 prints as microseconds. For example, 500000000
            // gives ".500000" and 123000 gives ".000123", while 123456789 keeps all nine digits as
            // ".123456789".
            int m = s.fraction % 1000 == 0
                        ? std::snprintf(text + n, sizeof text - n, ".%06u", s.fraction / 1000)
                        : std::snprintf(text + n, sizeof text - n, ".%09u", s.fraction);
            // A failed fraction print turns n into -1, which makes Emit fail.
            n = m < 0 ? -1 : n + m;
        }
    } else {
        return -1;
    }
    return Emit(text, n, out, room, outLength);
}

int32_t TextToNativeDate(int16_t dataType, const char *text, int32_t n, void *dst,
                         int32_t dstSize, int32_t *outLength) {
    int32_t pos = 0;
    int32_t date[3] = {0, 0, 0};
    int32_t time[3] = {0, 0, 0};
    int64_t nanos = 0;
    if (dataType == KEL_DT_DATE) {
        // The requirement pos == n refuses any text after the day. Syntax is checked before
        // ranges, so malformed text gives -1 rather than 54..56.
        if (!ReadDate(text, n, &pos, date) || pos != n) return -1;
        if (int32_t rc = CheckDate(date[0], date[1], date[2])) return rc;
        // The size check comes after validation, so an out-of-range date reports its range code
        // even when dst is too small.
        if (dstSize < static_cast<int32_t>(sizeof(KELDate))) return -1;
        KELDate d{static_cast<int16_t>(date[0]), static_cast<uint16_t>(date[1]),
                    static_cast<uint16_t>(date[2])};
        std::memcpy(dst, &d, sizeof d);
        *outLength = sizeof d;
        return 0;
    }
    if (dataType == KEL_DT_TIME) {
        if (!ReadTime(text, n, &pos, time) || pos != n) return -1;
        if (int32_t rc = CheckTime(time[0], time[1], time[2], 0, 1)) return rc;
        if (dstSize < static_cast<int32_t>(sizeof(KELTime))) return -1;
        KELTime t{static_cast<uint16_t>(time[0]), static_cast<uint16_t>(time[1]),
                    static_cast<uint16_t>(time[2])};
        std::memcpy(dst, &t, sizeof t);
        *outLength = sizeof t;
        return 0;
    }
    if (dataType != KEL_DT_TIMESTAMP) return -1;
    // A date alone is midnight; otherwise 'T' or a space separates the time.
    if (!ReadDate(text, n, &pos, date)) return -1;
    // When text follows the date, the separator must be 'T' or a space, and a time must come after
    // it. A trailing separator alone fails in ReadTime.
    if (pos < n) {
        if (text[pos] != 'T' && text[pos] != ' ') return -1;
        ++pos;
        // A fraction is read only after a time, so a date followed directly by a fraction is
        // refused by the pos check.
        if (!ReadTime(text, n, &pos, time) || !ReadFraction(text, n, &pos, &nanos)) return -1;
    }
    if (pos != n) return -1;
    // Date errors are reported before time errors. A date alone keeps time at zeros, which passes
    // CheckTime.
    if (int32_t rc = CheckDate(date[0], date[1], date[2])) return rc;
    if (int32_t rc = CheckTime(time[0], time[1], time[2], nanos, kNanoLimit)) return rc;
    if (dstSize < static_cast<int32_t>(sizeof(KELTimestamp))) return -1;
    KELTimestamp s{static_cast<int16_t>(date[0]), static_cast<uint16_t>(date[1]),
                     static_cast<uint16_t>(date[2]), static_cast<uint16_t>(time[0]),
                     static_cast<uint16_t>(time[1]), static_cast<uint16_t>(time[2]),
                     static_cast<uint32_t>(nanos)};
    std::memcpy(dst, &s, sizeof s);
    *outLength = sizeof s;
    return 0;
}

}  // namespace vraxcnv
