// Date/time formats: compilation of format texts, rendering of date-time
// records and strict parsing of texts by a compiled format.
//
// Tokens (case-insensitive): %YYYY %YY %MM %MON %DD %HH24 %HH %MI %SS, %F to
// %FFFFFFFFF (1 to 9 fraction digits), %AM or %PM (the meridiem, either
// spelling), %% (a literal percent sign). Any other character is literal; a
// percent sign that starts no token is refused, as is %HH without a meridiem
// (a 12-hour clock without AM/PM would read 3 PM as 03:00).
//
// Parsing is strict: every literal must match exactly, %YYYY takes exactly 4
// digits and %YY exactly 2, the other numeric fields 1 or 2 digits (the
// fraction 1 to its width), and the whole text must be used.
#include <cstring>

#include "cnv_internal.h"

namespace vraxcnv {
namespace {

constexpr int16_t kLiteralUnits = 6;
const char *const kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// A character of narrow or UTF-16 text as a UTF-16 unit. A narrow byte
// outside ASCII is never a unit of its own (UTF-8 spends several on one
// character): it maps to a value that matches no digit, letter or literal,
// so narrow text reads by a format only where all of it is ASCII, exactly
// as its UTF-16 form would.
constexpr uint32_t kNoUnit = 0x110000;
inline uint32_t UnitOf(kel_utf16 c) { return c; }
inline uint32_t UnitOf(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 ? b : kNoUnit;
}

inline uint32_t Upper(uint32_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// True when text at i starts with the (upper-case ASCII) word.
template <typename Char>
bool StartsWith(const Char *text, int32_t i, const char *word) {
    for (int32_t k = 0; word[k]; ++k) {
        if (Upper(UnitOf(text[i + k])) != static_cast<uint32_t>(word[k])) return false;
    }
    return true;
}

// Writes a UTF-16 unit as a character of out; false when narrow text cannot
// hold it as one byte.
inline bool PutUnit(kel_utf16 u, kel_utf16 *out) {
    *out = u;
    return true;
}
inline bool PutUnit(kel_utf16 u, char *out) {
    *out = static_cast<char>(u);
    return u < 0x80;
}

// Appends ASCII text.
template <typename Char>
void PutAscii(const char *text, int32_t n, Char *out) {
    for (int32_t k = 0; k < n; ++k) out[k] = static_cast<Char>(text[k]);
}

struct Token {
    const char *name;
    FormatKind kind;
    int16_t width;
};
// Longer names first where one name begins another.
const Token kTokens[] = {
    {"YYYY", kYear4, 4}, {"YY", kYear2, 2},    {"MON", kMonthName, 3}, {"MM", kMonth, 2},
    {"MI", kMinute, 2},  {"DD", kDay, 2},      {"HH24", kHour24, 2},   {"HH", kHour12, 2},
    {"SS", kSecond, 2},  {"AM", kMeridiem, 2}, {"PM", kMeridiem, 2},
};

bool IsDateKind(int16_t kind) { return kind >= kYear4 && kind <= kDay; }
bool IsTimeKind(int16_t kind) { return kind >= kHour24 && kind <= kMeridiem; }

int32_t Pow10(int32_t n) {
    static constexpr int32_t kPowers[10] = {1,      10,      100,      1000,      10000,
                                            100000, 1000000, 10000000, 100000000, 1000000000};
    return n <= 0 ? 1 : kPowers[n < 9 ? n : 9];
}

// Fixed-width fields written and read without a loop over the width.
template <typename Char>
inline Char DigitChar(uint32_t d) { return static_cast<Char>('0' + d); }

// Appends the two digits of value (below 100).
template <typename Char>
bool PutTwo(uint32_t value, Char *out, int32_t room, int32_t *o) {
    if (*o + 2 > room) return false;
    out[*o] = DigitChar<Char>(value / 10);
    out[*o + 1] = DigitChar<Char>(value % 10);
    *o += 2;
    return true;
}

// Appends the four digits of value (below 10000).
template <typename Char>
bool PutFour(uint32_t value, Char *out, int32_t room, int32_t *o) {
    if (*o + 4 > room) return false;
    out[*o] = DigitChar<Char>(value / 1000);
    out[*o + 1] = DigitChar<Char>(value / 100 % 10);
    out[*o + 2] = DigitChar<Char>(value / 10 % 10);
    out[*o + 3] = DigitChar<Char>(value % 10);
    *o += 4;
    return true;
}

// Digit value of a character, or above 9 for any other character.
template <typename Char>
inline uint32_t DigitOf(Char c) { return UnitOf(c) - '0'; }

// One or two digits at text[*pos] (a second digit is always taken).
template <typename Char>
bool ReadOneOrTwo(const Char *text, int32_t n, int32_t *pos, int32_t *value) {
    const int32_t at = *pos;
    if (at >= n || DigitOf(text[at]) > 9) return false;
    const uint32_t first = DigitOf(text[at]);
    if (at + 1 < n && DigitOf(text[at + 1]) <= 9) {
        *value = static_cast<int32_t>(first * 10 + DigitOf(text[at + 1]));
        *pos = at + 2;
    } else {
        *value = static_cast<int32_t>(first);
        *pos = at + 1;
    }
    return true;
}

// Exactly four digits at text[*pos].
template <typename Char>
bool ReadFour(const Char *text, int32_t n, int32_t *pos, int32_t *value) {
    const int32_t at = *pos;
    if (at + 4 > n) return false;
    const uint32_t d0 = DigitOf(text[at]), d1 = DigitOf(text[at + 1]), d2 = DigitOf(text[at + 2]),
                   d3 = DigitOf(text[at + 3]);
    if (d0 > 9 || d1 > 9 || d2 > 9 || d3 > 9) return false;
    *value = static_cast<int32_t>(((d0 * 10 + d1) * 10 + d2) * 10 + d3);
    *pos = at + 4;
    return true;
}

// Appends digits of value, zero-padded to width. Every rendered field is
// below 10^9, so 32 bits hold it.
template <typename Char>
bool PutNumber(uint32_t value, int32_t width, Char *out, int32_t room, int32_t *o) {
    if (*o + width > room) return false;
    for (int32_t k = width - 1; k >= 0; --k) {
        out[*o + k] = DigitChar<Char>(value % 10);
        value /= 10;
    }
    *o += width;
    return true;
}

// Fields read from a text; a field the format lacks stays unset (-1).
struct Parsed {
    int32_t year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    int32_t fraction = -1;
    int32_t meridiem = -1;  // 0 AM, 1 PM
    bool twelveHour = false;
};

template <typename Char>
bool ParseEntry(const VRAXFormatEntry &e, const Char *text, int32_t n, int32_t *pos, Parsed *p,
                int32_t pivot) {
    int32_t v = 0;
    int32_t digits = 0;
    switch (e.kind) {
    case kLiteral:
        if (e.width < 1 || e.width > kLiteralUnits || *pos + e.width > n) return false;
        for (int32_t k = 0; k < e.width; ++k) {
            if (UnitOf(text[*pos + k]) != e.literal[k]) return false;
        }
        *pos += e.width;
        return true;
    case kYear4: return ReadFour(text, n, pos, &p->year);
    case kYear2:
        if (!ReadDigitRun(text, n, pos, 2, 2, &v, nullptr)) return false;
        p->year = v < pivot ? 2000 + v : 1900 + v;
        return true;
    case kMonth: return ReadOneOrTwo(text, n, pos, &p->month);
    case kMonthName:
        if (*pos + 3 > n) return false;
        for (int32_t m = 0; m < 12; ++m) {
            if (StartsWith(text, *pos, kMonthNames[m])) {
                p->month = m + 1;
                *pos += 3;
                return true;
            }
        }
        return false;
    case kDay: return ReadOneOrTwo(text, n, pos, &p->day);
    case kHour24: return ReadOneOrTwo(text, n, pos, &p->hour);
    case kHour12:
        p->twelveHour = true;
        return ReadOneOrTwo(text, n, pos, &p->hour);
    case kMinute: return ReadOneOrTwo(text, n, pos, &p->minute);
    case kSecond: return ReadOneOrTwo(text, n, pos, &p->second);
    case kFraction:
        if (e.width < 1 || e.width > 9) return false;
        if (!ReadDigitRun(text, n, pos, 1, e.width, &v, &digits)) return false;
        p->fraction = digits <= 6 ? v * Pow10(6 - digits) : v / Pow10(digits - 6);
        return true;
    case kMeridiem:
        if (*pos + 2 > n) return false;
        if (StartsWith(text, *pos, "AM")) p->meridiem = 0;
        else if (StartsWith(text, *pos, "PM")) p->meridiem = 1;
        else return false;
        *pos += 2;
        return true;
    default: return false;
    }
}

// Renders a record by a compiled format into UTF-16 or narrow text; narrow
// text gives kWideOnly at a literal outside ASCII.
template <typename Char>
int32_t RenderRecord(const VRAXDateTime *record, const VRAXFormatEntry *format,
                     int32_t formatCount, Char *out, int32_t room, int32_t *outLength) {
    if (!record || !format || !out || room < 1 || formatCount < 1) return VRAXCNV_FAIL;
    out[0] = 0;
    const int32_t limit = room - 1;  // keep room for the terminator
    int32_t o = 0;
    const VRAXDateTime &r = *record;
    for (int32_t i = 0; i < formatCount && format[i].kind != kEnd; ++i) {
        const VRAXFormatEntry &e = format[i];
        if (e.kind == kLiteral && e.width == 1 && o < limit) {  // the usual separator
            if (!PutUnit(e.literal[0], out + o)) return kWideOnly;
            ++o;
            continue;
        }
        bool ok = true;
        switch (e.kind) {
        case kLiteral:
            if (e.width < 1 || e.width > kLiteralUnits || o + e.width > limit) return VRAXCNV_FAIL;
            for (int32_t k = 0; k < e.width; ++k) {
                if (!PutUnit(e.literal[k], out + o + k)) return kWideOnly;
            }
            o += e.width;
            break;
        case kYear4:
        case kYear2:
            if (r.year < 0 || r.year > 9999) return VRAXCNV_BAD_YEAR;
            ok = e.kind == kYear4 ? PutFour(static_cast<uint32_t>(r.year), out, limit, &o)
                                  : PutTwo(static_cast<uint32_t>(r.year % 100), out, limit, &o);
            break;
        case kMonth:
        case kMonthName:
            if (r.month < 1 || r.month > 12) return VRAXCNV_BAD_MONTH;
            if (e.kind == kMonth) {
                ok = PutTwo(static_cast<uint32_t>(r.month), out, limit, &o);
            } else {
                ok = o + 3 <= limit;
                if (ok) {
                    PutAscii(kMonthNames[r.month - 1], 3, out + o);
                    o += 3;
                }
            }
            break;
        case kDay:
            if (r.day < 1 || r.day > 31) return VRAXCNV_BAD_DAY;
            ok = PutTwo(static_cast<uint32_t>(r.day), out, limit, &o);
            break;
        case kHour24:
        case kHour12:
            if (r.hour < 0 || r.hour > 23) return VRAXCNV_BAD_HOUR;
            ok = PutTwo(static_cast<uint32_t>(e.kind == kHour24 ? r.hour : (r.hour + 11) % 12 + 1),
                        out, limit, &o);
            break;
        case kMinute:
            if (r.minute < 0 || r.minute > 59) return VRAXCNV_BAD_MINUTE;
            ok = PutTwo(static_cast<uint32_t>(r.minute), out, limit, &o);
            break;
        case kSecond:
            if (r.second < 0 || r.second > 59) return VRAXCNV_BAD_SECOND;
            ok = PutTwo(static_cast<uint32_t>(r.second), out, limit, &o);
            break;
        case kFraction: {
            if (r.fraction > 999999) return VRAXCNV_BAD_SECOND;
            if (e.width < 1 || e.width > 9) return VRAXCNV_FAIL;
            const uint32_t v = e.width <= 6 ? r.fraction / static_cast<uint32_t>(Pow10(6 - e.width))
                                            : r.fraction * static_cast<uint32_t>(Pow10(e.width - 6));
            ok = PutNumber(v, e.width, out, limit, &o);
            break;
        }
        case kMeridiem:
            if (r.hour < 0 || r.hour > 23) return VRAXCNV_BAD_HOUR;
            ok = o + 2 <= limit;
            if (ok) {
                PutAscii(r.hour < 12 ? "AM" : "PM", 2, out + o);
                o += 2;
            }
            break;
        default: return VRAXCNV_FAIL;
        }
        if (!ok) {
            out[0] = 0;
            return VRAXCNV_FAIL;
        }
    }
    out[o] = 0;
    if (outLength) *outLength = o;
    return VRAXCNV_OK;
}

inline int32_t TextLength(const kel_utf16 *text) { return WLenMax(text, INT32_MAX); }
inline int32_t TextLength(const char *text) { return NLenMax(text, INT32_MAX); }

// Parses UTF-16 or narrow text by a compiled format; see UnitOf for narrow
// text outside ASCII.
template <typename Char>
int32_t ParseRecord(const Char *text, int32_t length, const VRAXFormatEntry *format,
                    int32_t formatCount, VRAXDateTime *record, int32_t pivot) {
    if (!text || !format || !record || formatCount < 1) return VRAXCNV_FAIL;
    int32_t n = length >= 0 ? length : TextLength(text);
    if (pivot < 0) pivot = 50;
    Parsed p;
    int32_t pos = 0;
    for (int32_t i = 0; i < formatCount && format[i].kind != kEnd; ++i) {
        const VRAXFormatEntry &e = format[i];
        if (e.kind == kLiteral && e.width == 1) {  // the usual separator
            if (pos >= n || UnitOf(text[pos]) != e.literal[0]) return VRAXCNV_FAIL;
            ++pos;
            continue;
        }
        if (!ParseEntry(e, text, n, &pos, &p, pivot)) return VRAXCNV_FAIL;
    }
    if (pos != n) return VRAXCNV_FAIL;
    if (p.hour >= 0 && p.twelveHour) {
        if (p.hour < 1 || p.hour > 12) return VRAXCNV_BAD_HOUR;
        p.hour = p.hour % 12 + (p.meridiem == 1 ? 12 : 0);
    }
    // The fields are kept as values and stored one by one: a copy of the
    // whole record right after its fields were stored singly would wait for
    // those stores to reach the cache.
    const int16_t year = p.year >= 0 ? static_cast<int16_t>(p.year) : record->year;
    const int16_t month = p.month >= 0 ? static_cast<int16_t>(p.month) : record->month;
    const int16_t day = p.day >= 0 ? static_cast<int16_t>(p.day) : record->day;
    const int16_t hour = p.hour >= 0 ? static_cast<int16_t>(p.hour) : record->hour;
    const int16_t minute = p.minute >= 0 ? static_cast<int16_t>(p.minute) : record->minute;
    const int16_t second = p.second >= 0 ? static_cast<int16_t>(p.second) : record->second;
    const uint32_t fraction =
        p.fraction >= 0 ? static_cast<uint32_t>(p.fraction) : record->fraction;
    VRAXDateTime r{year, month, day, hour, minute, second, fraction, {}};
    if (int32_t rc = CheckFormatParts(r, format, formatCount)) return rc;
    // Written only for a valid result.
    record->year = year;
    record->month = month;
    record->day = day;
    record->hour = hour;
    record->minute = minute;
    record->second = second;
    record->fraction = fraction;
    return VRAXCNV_OK;
}

}  // namespace

int32_t TSToVarcharSz(const VRAXDateTime &record, const VRAXFormatEntry *format,
                      int32_t formatCount, char *out, int32_t room, int32_t *outLength) {
    return RenderRecord(&record, format, formatCount, out, room, outLength);
}

int32_t FormatParts(const VRAXFormatEntry *format, int32_t formatCount) {
    int32_t parts = 0;
    for (int32_t i = 0; format && i < formatCount && format[i].kind != kEnd; ++i) {
        if (IsDateKind(format[i].kind)) parts |= VRAXCNV_CHECK_DATE;
        if (IsTimeKind(format[i].kind)) parts |= VRAXCNV_CHECK_TIME;
    }
    return parts;
}

const VRAXFormatEntry *DefaultFormat(int32_t *count) {
    struct Compiled {
        VRAXFormatEntry entries[VRAXCNV_MAX_FORMAT_ENTRIES];
        int32_t count = 0;
        Compiled() {
            kel_utf16 text[64];
            const char *ascii = VRAXCNV_DEFAULT_FORMAT;
            int32_t n = NLenMax(ascii, 63);
            AsciiToW(ascii, n, text, 63);
            text[n] = 0;
            int32_t aux = 0;
            std::memset(entries, 0, sizeof entries);
            VRAXCnv_CompileFormat(text, entries, VRAXCNV_MAX_FORMAT_ENTRIES, &count, &aux);
        }
    };
    static const Compiled compiled;  // built once, thread-safe
    *count = compiled.count;
    return compiled.entries;
}

}  // namespace vraxcnv

using namespace vraxcnv;

extern "C" {

VRAXCNV_API int32_t VRAXCnv_CompileFormat(const kel_utf16 *format, VRAXFormatEntry *entries,
                                          int32_t maxEntries, int32_t *entryCount,
                                          int32_t *aux) {
    if (!format || !entries || !entryCount || maxEntries < 1) return VRAXCNV_FAIL;
    int32_t count = 0;
    int32_t width = 0;
    bool twelveHour = false;
    bool meridiem = false;
    for (int32_t i = 0; format[i] != 0;) {
        VRAXFormatEntry entry{};
        kel_utf16 literal = 0;
        if (format[i] == '%' && format[i + 1] == '%') {
            literal = '%';
            i += 2;
        } else if (format[i] == '%') {
            ++i;
            if (Upper(format[i]) == 'F') {
                int16_t digits = 0;
                while (Upper(format[i]) == 'F') { ++digits; ++i; }
                if (digits > 9) return VRAXCNV_FAIL;
                entry.kind = kFraction;
                entry.width = digits;
            } else {
                const Token *found = nullptr;
                for (const Token &t : kTokens) {
                    if (StartsWith(format, i, t.name)) { found = &t; break; }
                }
                if (!found) return VRAXCNV_FAIL;
                i += static_cast<int32_t>(std::strlen(found->name));
                entry.kind = found->kind;
                entry.width = found->width;
                twelveHour |= found->kind == kHour12;
                meridiem |= found->kind == kMeridiem;
            }
        } else {
            literal = format[i++];
        }
        if (entry.kind == kEnd) {
            // Literal text joins the previous literal entry while it has room.
            if (count > 0 && entries[count - 1].kind == kLiteral &&
                entries[count - 1].width < kLiteralUnits) {
                VRAXFormatEntry &last = entries[count - 1];
                last.literal[last.width++] = literal;
                ++width;
                continue;
            }
            entry.kind = kLiteral;
            entry.width = 1;
            entry.literal[0] = literal;
        }
        if (count >= maxEntries) return VRAXCNV_FAIL;
        entries[count++] = entry;
        width += entry.width;
    }
    if (count == 0 || (twelveHour && !meridiem)) return VRAXCNV_FAIL;
    if (count < maxEntries) entries[count] = VRAXFormatEntry{};  // end marker
    *entryCount = count;
    if (aux) *aux = width;
    return VRAXCNV_OK;
}

VRAXCNV_API int32_t VRAXTSToWVarcharSz(const VRAXDateTime *record, const VRAXFormatEntry *format,
                                       int32_t formatCount, kel_utf16 *out, int32_t room,
                                       int32_t *outLength) {
    return RenderRecord(record, format, formatCount, out, room, outLength);
}

VRAXCNV_API int32_t VRAXWVarcharToTS(const kel_utf16 *text, int32_t length,
                                     const VRAXFormatEntry *format, int32_t formatCount,
                                     VRAXDateTime *record, int32_t pivot) {
    return ParseRecord(text, length, format, formatCount, record, pivot);
}

VRAXCNV_API int32_t VRAXVarcharToTS(const char *text, int32_t length,
                                    const VRAXFormatEntry *format, int32_t formatCount,
                                    VRAXDateTime *record, int32_t pivot) {
    return ParseRecord(text, length, format, formatCount, record, pivot);
}

}  // extern "C"
