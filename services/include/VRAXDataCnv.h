/* Data conversion service: column values of every data type <-> work text
 * (UTF-16 or narrow), trimming, text/number conversions, date/time formats
 * and the 20-byte date-time record. Shared library libVRAXDataCnvLib.so.
 *
 * Every operation returns 0 on success and -1 on failure; column operations
 * also return 30 when the source holds nothing to convert; date operations
 * 54..59 for a value that is no valid date or time. Narrow text is UTF-8
 * (ASCII stays single-byte). No operation ever writes beyond the room given;
 * a result that does not fit fails with -1.
 *
 * Value layouts: see the KEL_DT_ codes in kel_provider.h. Type 13 (decimal)
 * is ASCII text, zero-terminated, optional sign, digits, optional point and
 * digits. Type 101 uses the SQL_NUMERIC_STRUCT layout.
 * Native date types 14..16 convert to ISO work text: "YYYY-MM-DD",
 * "HH:MM:SS", "YYYY-MM-DD HH:MM:SS.ffffff" (fraction digits only when not 0).
 * Textual date types 17, 18, 25..28 convert to and from the 20-byte
 * VRAXDateTime record using the column's compiled format (ConvertBlock
 * format/formatCount).
 */
#ifndef VRAX_DATACNV_H
#define VRAX_DATACNV_H

#include <stdint.h>

#include "kel_provider.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VRAXCNV_API __attribute__((visibility("default")))

#define VRAXCNV_OK         0
#define VRAXCNV_FAIL      -1
#define VRAXCNV_EMPTY     30
/* Date/time refusals. */
#define VRAXCNV_BAD_YEAR   54
#define VRAXCNV_BAD_MONTH  55
#define VRAXCNV_BAD_DAY    56
#define VRAXCNV_BAD_HOUR   57
#define VRAXCNV_BAD_MINUTE 58
#define VRAXCNV_BAD_SECOND 59

/* 20-byte date-time record. fraction: microseconds (0..999999). */
typedef struct VRAXDateTime {
    int16_t year;
    int16_t month;
    int16_t day;
    int16_t hour;
    int16_t minute;
    int16_t second;
    uint32_t fraction;
    uint8_t reserved[4];
} VRAXDateTime;

/* One entry of a compiled date/time format (16 bytes). */
typedef struct VRAXFormatEntry {
    int16_t kind;        /* element kind, private to this service */
    int16_t width;       /* digits, or literal length */
    kel_utf16 literal[6];/* literal text (kind literal) */
} VRAXFormatEntry;

#define VRAXCNV_MAX_FORMAT_ENTRIES 64
/* Default format of textual date columns. */
#define VRAXCNV_DEFAULT_FORMAT "%YYYY-%MM-%DD-%HH24.%MI.%SS.%FFFFFF"

/* ---- column operations --------------------------------------------------- */
/* Fill a ConvertBlock's toWork/fromWork and option codes for the column's
 * type with the UTF-16 work-text pair (returns 0) or the narrow work-text pair
 * (returns 0; -1 when the type has no narrow pair). The format fields are
 * left as they are.
 *
 * Narrow pairs: types 1..6, 8, 13, 101. Option codes (srcOption/dstOption),
 * UTF-16 pairs: 1: 11/101, 2: 12/102, 3: 15/105, 4: 13/103, 5: 14/104,
 * 6: 10/10, 8: 16/106, 9 and 10: 18/108, 13: 19/109, 101: 17/107, others 0/0;
 * narrow pairs: 3: 10/10, 6: 105/15, others 0/0. The codes are informative:
 * the functions do not depend on them.
 *
 * toWork: *srcLength is the value's bytes. Fixed types take all of them;
 * zero-terminated types stop at the terminator or after *srcLength bytes
 * (negative: at the terminator); varying types read their 16-bit prefix,
 * which must lie within *srcLength. *outLength: characters of work text
 * (UTF-16 units, or bytes of narrow text), followed by a terminator when the
 * room allows it. Nothing to convert (length 0, empty or, for textual dates,
 * all-space text) gives 30. Malformed text (bad UTF-8, lone surrogates) -1.
 * fromWork: *srcLength is the work text's characters (null or negative:
 * zero-terminated). *outLength: bytes written, a terminator not counted.
 * Fixed types are padded with spaces to the column's length; a text longer
 * than the column's length, or a result larger than dstSize, gives -1.
 * Zero-terminated results get their terminator when it fits (a value that
 * fills its room exactly, e.g. in place, has none). Empty work text gives 30
 * and writes nothing.
 * Integers: work text is an optional sign and digits, nothing else; out of
 * range -1. Floats: shortest text that reads back to the same value.
 * Type 13 in: the text trimmed of spaces, validated, otherwise as written.
 * Types 13 and 101 out: with a column precision > 0, the fraction is rounded
 * half away from zero (or zero-padded) to the column's scale and more than
 * precision - scale integer digits give -1; without one, 13 keeps the digits
 * given and 101 takes the text's own scale (at most 38 digits in all).
 * Type 101 layout: 19 bytes {uint8 precision; int8 scale; uint8 sign
 * (1 positive, 0 negative); uint8 val[16] little-endian}.
 * Types 14..16: fromWork accepts 'T' or a space between date and time, a
 * fraction of 1 to 9 digits, and a date alone for a timestamp; the timestamp
 * text shows 6 fraction digits, or 9 when the nanoseconds are not a whole
 * number of microseconds. Invalid values give 54..59 in both directions.
 * Textual dates: toWork writes the 20-byte record (dstSize >= 20) read by the
 * column's ConvertBlock format (the default format when it has none);
 * fields the format lacks are month 1, day 1, time 0 and year 0. fromWork
 * reads the record from src (*srcLength 0 or >= 20) and checks the date and
 * time parts the format renders (54..59). */
VRAXCNV_API int32_t VRAXCnv_SetupWide(const ColumnDesc *column, ConvertBlock *block);
VRAXCNV_API int32_t VRAXCnv_SetupNarrow(const ColumnDesc *column, ConvertBlock *block);

/* ---- narrow text where it lies -------------------------------------------- */
/* The characters of a value of a narrow text type (1, 2 or 3) as the
 * toWork conversions of VRAXCnv_SetupNarrow read them, without copying:
 * 0 with *text pointing into src and *length >= 1; 30 when the value has no
 * characters; -1 for another type or a value those conversions refuse. */
VRAXCNV_API int32_t VRAXCnv_NarrowText(int16_t dataType, const void *src, int32_t srcLength,
                                       const char **text, int32_t *length);

/* ---- token texts ---------------------------------------------------------- */
/* Text form of a token value of the given type: writes at most room-1 units
 * plus a terminator, stores the length. 0, or -1 (type without text form,
 * or no room; a text longer than room-1 is cut, stored and -1 returned).
 * length: bytes of fixed-length text types. Every defined type has a text
 * form; date fields are printed even when invalid; malformed text shows
 * U+FFFD. */
VRAXCNV_API int32_t VRAXCnv_ValueToWText(const void *value, int16_t dataType, int32_t length,
                                         kel_utf16 *out, int32_t room, int32_t *outLength);

/* ---- trim ----------------------------------------------------------------- */
/* Remove leading (lead=1) and trailing (trail=1) spaces in place; *length is
 * updated (0 for all-space text). Text need not be terminated; when it is,
 * the terminator is moved. */
VRAXCNV_API int32_t VRAXCnv_TrimW(kel_utf16 *text, int32_t *length, int32_t lead, int32_t trail);
VRAXCNV_API int32_t VRAXCnv_TrimN(char *text, int32_t *length, int32_t lead, int32_t trail);

/* ---- text encodings ------------------------------------------------------- */
/* UTF-16 (zero-terminated) -> UTF-8, zero-terminated; -1 when it does not fit
 * (buffer then holds ""). These three encoders replace lone surrogates and
 * malformed UTF-8 by U+FFFD. */
VRAXCNV_API int32_t VRAXCnv_WToN(const kel_utf16 *text, char *buffer, int32_t size);
/* UTF-8 (zero-terminated) -> UTF-16, zero-terminated; room in units. */
VRAXCNV_API int32_t VRAXCnv_NToW(const char *text, kel_utf16 *buffer, int32_t room);
/* UTF-16 (chars units) -> single bytes (UTF-8); stores the byte length. */
VRAXCNV_API int32_t VRAXCnv_WToBytes(uint8_t *dst, int32_t room, const kel_utf16 *text,
                                     int32_t chars, int32_t *outLength);

/* ---- numbers ---------------------------------------------------------------- */
/* Read count digits of text from start (count 0: up to the end or the first
 * non-digit; a leading sign is allowed when start is at the sign). count > 0
 * takes at most count units (sign included), stopping at the terminator; all
 * of them must be digits. -1 for no digit, a non-digit or overflow. */
VRAXCNV_API int32_t VRAXCnv_WTextToInt32(const kel_utf16 *text, int32_t *result, int32_t start,
                                         int32_t count);
VRAXCNV_API int32_t VRAXCnv_WTextToInt64(const kel_utf16 *text, int64_t *result, int32_t start,
                                         int32_t count);
VRAXCNV_API int32_t VRAXCnv_WTextToUInt64(const kel_utf16 *text, uint64_t *result,
                                          int32_t start, int32_t count);
/* Decimal digits of number into buffer (room units incl. terminator); width >
 * 0 pads with leading zeros to width digits. */
VRAXCNV_API int32_t VRAXCnv_Int64ToWText(int64_t number, kel_utf16 *buffer, int32_t room,
                                         int32_t width);
VRAXCNV_API int32_t VRAXCnv_UInt64ToWText(uint64_t number, kel_utf16 *buffer, int32_t room,
                                          int32_t width);

/* ---- date/time formats -------------------------------------------------------- */
/* Tokens: %YYYY %YY %MM %MON (JAN..DEC, case-insensitive on input) %DD %HH24
 * %HH (12-hour clock, with %AM or %PM in the format) %MI %SS %F.. (1 to 9 F:
 * fraction digits) %AM/%PM; any other character is a literal, %% is '%'.
 * Token names are case-insensitive. *aux receives the number of characters a
 * rendered value takes at most. Never more entries than format characters;
 * an end entry (kind 0) follows the last one when maxEntries leaves room, so
 * a formatCount larger than the entry count is fine.
 * Returns 0, or -1 for an unknown token, %HH without %AM/%PM, an empty
 * format or too many entries. */
VRAXCNV_API int32_t VRAXCnv_CompileFormat(const kel_utf16 *format, VRAXFormatEntry *entries,
                                          int32_t maxEntries, int32_t *entryCount, int32_t *aux);
/* Render a record by a compiled format; room in units incl. terminator.
 * A rendered field out of its range gives 54..59 (the day only 1..31: the
 * whole date is checked by VRAXCheckTS); no room -1. */
VRAXCNV_API int32_t VRAXTSToWVarcharSz(const VRAXDateTime *record, const VRAXFormatEntry *format,
                                       int32_t formatCount, kel_utf16 *out, int32_t room,
                                       int32_t *outLength);
/* Parse length units of text (negative: zero-terminated) by a compiled
 * format, strictly: literals match exactly, %YYYY takes 4 digits, %YY 2, other
 * fields 1 or 2 (fractions 1 to their width), and all text must be used.
 * The record is written only on success. pivot: two-digit years
 * below pivot are 20xx, others 19xx (pivot < 0: use 50). Fields the format
 * lacks stay as the record holds them on entry (callers zero it, or set
 * defaults). 0, -1 (text does not match), or 54..59 (no valid date/time). */
VRAXCNV_API int32_t VRAXWVarcharToTS(const kel_utf16 *text, int32_t length,
                                     const VRAXFormatEntry *format, int32_t formatCount,
                                     VRAXDateTime *record, int32_t pivot);
/* The same for narrow text (length bytes; negative: zero-terminated) that
 * holds ASCII only: it gives what VRAXWVarcharToTS gives for the same
 * characters. A byte outside ASCII matches nothing (-1): such text is read
 * in its UTF-16 form. */
VRAXCNV_API int32_t VRAXVarcharToTS(const char *text, int32_t length,
                                    const VRAXFormatEntry *format, int32_t formatCount,
                                    VRAXDateTime *record, int32_t pivot);
/* Check a record: 0 when date and time are valid; 54 year (1..9999), 55
 * month, 56 day, 57 hour, 58 minute, 59 second or fraction. what: bit 1 the
 * date, bit 2 the time (3, or 0: both). */
#define VRAXCNV_CHECK_DATE 1
#define VRAXCNV_CHECK_TIME 2
VRAXCNV_API int32_t VRAXCheckTS(const VRAXDateTime *record, int32_t what);
/* The parts of a compiled format: VRAXCNV_CHECK_DATE when it holds a date
 * field, VRAXCNV_CHECK_TIME a time field (0 for none). A record read from
 * text by a format that holds both has passed VRAXCheckTS(record, 3). */
VRAXCNV_API int32_t VRAXCnv_FormatParts(const VRAXFormatEntry *format, int32_t formatCount);

#ifdef __cplusplus
}
#endif
#endif
