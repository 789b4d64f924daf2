// Internal helpers of the data conversion service, shared by its sources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VRAXDataCnv.h"

namespace vraxcnv {

// ---- UTF-8 <-> UTF-16 ---------------------------------------------------------
// Strict mode refuses malformed input (-1); lenient mode replaces every
// malformed sequence or lone surrogate by U+FFFD, for diagnostic texts.
enum class Mode { Strict, Lenient };

// Decodes n bytes of UTF-8 into at most room units; no terminator is written.
// -1 when the text is malformed (strict) or the result does not fit.
int32_t Utf8ToUtf16(const uint8_t *text, int32_t n, kel_utf16 *out, int32_t room,
                    int32_t *outLength, Mode mode);
// Encodes n units of UTF-16 into at most room bytes; no terminator.
int32_t Utf16ToUtf8(const kel_utf16 *text, int32_t n, uint8_t *out, int32_t room,
                    int32_t *outLength, Mode mode);
// Lenient decoding that stops at the last whole character that fits; returns
// true when the whole text was converted (used for truncated token texts).
bool Utf8ToUtf16Cut(const uint8_t *text, int32_t n, kel_utf16 *out, int32_t room,
                    int32_t *outLength);

// ---- small text utilities ---------------------------------------------------------
// Units before the terminator, but at most max.
int32_t WLenMax(const kel_utf16 *text, int32_t max);
int32_t NLenMax(const char *text, int32_t max);
// Writes ASCII text as UTF-16 units (no terminator); -1 when it does not fit.
int32_t AsciiToW(const char *text, int32_t n, kel_utf16 *out, int32_t room);
// Copies UTF-16 text holding only ASCII into a char buffer (no terminator);
// -1 for a non-ASCII unit or when it does not fit.
int32_t WToAscii(const kel_utf16 *text, int32_t n, char *out, int32_t room);
// Terminates out at position length when room allows it.
void TerminateW(kel_utf16 *out, int32_t length, int32_t room);
void TerminateN(char *out, int32_t length, int32_t room);

inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Reads minDigits to maxDigits (at most 9) digits at text[*pos], within n
// units; advances *pos. digits (optional) receives how many were read.
template <typename Char>
bool ReadDigitRun(const Char *text, int32_t n, int32_t *pos, int32_t minDigits,
                  int32_t maxDigits, int32_t *value, int32_t *digits = nullptr) {
    int32_t v = 0;
    int32_t k = 0;
    while (*pos + k < n && k < maxDigits && IsDigit(text[*pos + k])) {
        v = v * 10 + (text[*pos + k] - '0');
        ++k;
    }
    if (k < minDigits) return false;
    *pos += k;
    *value = v;
    if (digits) *digits = k;
    return true;
}

// Work text as given to a fromWork conversion: a null or negative length
// means "zero-terminated". Returns the number of units.
int32_t WorkLengthW(const kel_utf16 *text, const int32_t *length);
int32_t WorkLengthN(const char *text, const int32_t *length);

// ---- integers ----------------------------------------------------------------------
// Parses an optional sign and at least one digit, nothing else, into a value
// between min and max (ASCII text). -1 on anything else.
int32_t ParseSigned(const char *text, int32_t n, int64_t min, int64_t max, int64_t *result);
int32_t ParseUnsigned(const char *text, int32_t n, uint64_t max, uint64_t *result);

}  // namespace vraxcnv

namespace vraxcnv {

// ---- scalar column values <-> ASCII text ------------------------------------------
// The types whose work text is ASCII: integers 7..10 and 21..24, floats 19
// and 20, decimals 13 and 101, and the native date types 14..16.
bool IsScalarType(int16_t dataType);
// Longest ASCII text of a scalar value, terminator excluded.
constexpr int32_t kScalarTextMax = 127;

// Column value (length bytes) -> ASCII text. 0, 30 (length 0), -1, or for the
// date types 54..59 when validate is set; without validate date fields are
// printed as they are (token texts).
int32_t ScalarToText(int16_t dataType, const void *value, int32_t length, char *out,
                     int32_t room, int32_t *outLength, bool validate);
// ASCII text (n characters) -> column value in dst (dstSize bytes). 0, 30
// (n 0), -1, 54..59 for dates. column may be null (no precision/scale rules).
int32_t TextToScalar(int16_t dataType, const char *text, int32_t n, void *dst, int32_t dstSize,
                     int32_t *outLength, const ColumnDesc *column);

// Per-family implementations behind the two dispatchers above.
int32_t IntegerToText(int16_t dataType, const void *value, int32_t length, char *out,
                      int32_t room, int32_t *outLength);
int32_t TextToInteger(int16_t dataType, const char *text, int32_t n, void *dst, int32_t dstSize,
                      int32_t *outLength);
int32_t DecimalToText(const void *value, int32_t length, char *out, int32_t room,
                      int32_t *outLength);
int32_t TextToDecimal(const char *text, int32_t n, void *dst, int32_t dstSize,
                      int32_t *outLength, const ColumnDesc *column);
int32_t NumericToText(const void *value, int32_t length, char *out, int32_t room,
                      int32_t *outLength);
int32_t TextToNumeric(const char *text, int32_t n, void *dst, int32_t dstSize,
                      int32_t *outLength, const ColumnDesc *column);
int32_t NativeDateToText(int16_t dataType, const void *value, int32_t length, char *out,
                         int32_t room, int32_t *outLength, bool validate);
int32_t TextToNativeDate(int16_t dataType, const char *text, int32_t n, void *dst,
                         int32_t dstSize, int32_t *outLength);

// Size in bytes of the fixed-size binary types (integers, floats, native
// dates, 101); 0 for other types.
int32_t BinarySize(int16_t dataType);

}  // namespace vraxcnv

namespace vraxcnv {

// ---- calendar checks ------------------------------------------------------------
bool IsLeap(int32_t year);
int32_t DaysInMonth(int32_t year, int32_t month);
// 0 or 54 (year 1..9999), 55 (month), 56 (day within the month).
int32_t CheckDate(int32_t year, int32_t month, int32_t day);
// 0 or 57, 58, 59; fraction is checked against fractionLimit (exclusive).
int32_t CheckTime(int32_t hour, int32_t minute, int32_t second, int64_t fraction,
                  int64_t fractionLimit);

}  // namespace vraxcnv

namespace vraxcnv {

// ---- text column layouts ---------------------------------------------------------------
// The text layout of a text or textual date type: 1 fixed narrow, 2 varying
// narrow, 3 zero-terminated narrow, 4 fixed wide, 5 varying wide, 6
// zero-terminated wide; 0 for other types.
constexpr int16_t TextLayoutOf(int16_t dataType) {
    switch (dataType) {
    case KEL_DT_CHAR:
    case KEL_DT_VARCHAR:
    case KEL_DT_CHARZ:
    case KEL_DT_WCHAR:
    case KEL_DT_WVARCHAR:
    case KEL_DT_WCHARZ: return dataType;
    case KEL_DT_DATE_CHAR: return KEL_DT_CHAR;
    case KEL_DT_DATE_VARCHAR: return KEL_DT_VARCHAR;
    case KEL_DT_DATE_CHARZ: return KEL_DT_CHARZ;
    case KEL_DT_DATE_WCHAR: return KEL_DT_WCHAR;
    case KEL_DT_DATE_WVARCHAR: return KEL_DT_WVARCHAR;
    case KEL_DT_DATE_WCHARZ: return KEL_DT_WCHARZ;
    default: return 0;
    }
}

// The characters of a column text value.
struct TextSpan {
    bool wide;
    const uint8_t *narrow;   // narrow: the bytes
    const kel_utf16 *units;  // wide: the units (may be unaligned in the caller's row)
    int32_t length;          // bytes (narrow) or units (wide)
};
// Finds the text of a value of the given layout: fixed layouts take
// *srcLength bytes; zero-terminated ones stop at the terminator or after
// *srcLength bytes (a negative *srcLength: at the terminator); varying ones
// read their 16-bit prefix, which must lie within *srcLength. 0, 30 (no
// characters), -1.
int32_t ReadTextValue(int16_t layout, const void *src, const int32_t *srcLength, TextSpan *span);
// Converts a span to UTF-16 (wide) or UTF-8 (narrow) text into out (room
// units or bytes); strict: malformed text is refused.
int32_t SpanToWide(const TextSpan &span, kel_utf16 *out, int32_t room, int32_t *outLength);
int32_t SpanToNarrow(const TextSpan &span, char *out, int32_t room, int32_t *outLength);
// Writes text as a column value of the given layout: fixed layouts are padded
// with spaces to the column's length (or take the text's length without a
// column); zero-terminated layouts get their terminator when the room allows
// it; a text longer than the column's length or than dstSize is refused.
// outLength: bytes written, a terminator not counted.
int32_t WriteTextValueW(int16_t layout, const kel_utf16 *text, int32_t n, void *dst,
                        int32_t dstSize, int32_t *outLength, const ColumnDesc *column);
int32_t WriteTextValueN(int16_t layout, const char *text, int32_t n, void *dst, int32_t dstSize,
                        int32_t *outLength, const ColumnDesc *column);
// WriteTextValueW for text of ASCII characters only, into a narrow layout:
// the same bytes written and the same results as for its UTF-16 form.
int32_t WriteAsciiTextValue(int16_t layout, const char *text, int32_t n, void *dst,
                            int32_t dstSize, int32_t *outLength, const ColumnDesc *column);

}  // namespace vraxcnv

namespace vraxcnv {

// ---- compiled date/time formats -------------------------------------------------------
// Entry kinds of a compiled format; kind 0 ends a format shorter than its
// entry count.
enum FormatKind : int16_t {
    kEnd = 0,
    kLiteral,
    kYear4,
    kYear2,
    kMonth,
    kMonthName,
    kDay,
    kHour24,
    kHour12,
    kMinute,
    kSecond,
    kFraction,
    kMeridiem,
};
// VRAXCNV_CHECK_DATE / VRAXCNV_CHECK_TIME bits of the fields a format holds.
int32_t FormatParts(const VRAXFormatEntry *format, int32_t formatCount);
// VRAXCheckTS over the parts the format holds (none: 0). A record valid as a
// whole passes for every format, so only an invalid one makes it look at
// the format's parts.
int32_t CheckFormatParts(const VRAXDateTime &record, const VRAXFormatEntry *format,
                         int32_t formatCount);
// The compiled default format of textual date columns.
const VRAXFormatEntry *DefaultFormat(int32_t *count);
// VRAXTSToWVarcharSz into narrow text: the same results and the same
// characters, or kWideOnly when the format holds a literal outside ASCII
// (such a format renders only through the UTF-16 form).
constexpr int32_t kWideOnly = -2;
int32_t TSToVarcharSz(const VRAXDateTime &record, const VRAXFormatEntry *format,
                      int32_t formatCount, char *out, int32_t room, int32_t *outLength);

}  // namespace vraxcnv
