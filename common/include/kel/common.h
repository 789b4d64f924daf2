// Common runtime carried (as a static library) by every KEL library:
// data-type sizing, the error and token list, the pass-through of a source
// value, digit routines, the day-number calendar and string utilities.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kel_provider.h"

namespace kel {

// ---- chains --------------------------------------------------------------
// Caller-built chains: the next record is `next`, or the record that follows
// in the caller's array when `next` is null.
template <typename T>
inline T *NextInChain(T *record) {
    return record->next ? record->next : record + 1;
}

// The k-th value of a row (k from 0), or null when the row has fewer values.
// Inline: every provider asks it for every row. While the records lie one
// after the other in the caller's array (`next` null or the following
// record) they are stepped over by address, so their loads need not wait
// for each other: a step is a load and a comparison with the record that
// follows, and only a `next` that differs from it is looked at again. From
// the first `next` that points elsewhere the chain is followed. Either way
// exactly the records of the chain are read.
inline ColumnValue *ValueAt(RowDefine *row, int k) {
    if (row == nullptr || k < 0 || k >= row->valueCount || row->values == nullptr) return nullptr;
    ColumnValue *value = row->values;
    for (int left = k; left > 0; --left) {
        ColumnValue *next = value->next;
        if (next != value + 1 && next != nullptr) {
            while (--left > 0) next = NextInChain(next);
            return next;
        }
        ++value;
    }
    return value;
}

// ---- data types ------------------------------------------------------------
int32_t WorkingSize(const ColumnDesc *column, int32_t *size);     // 0, 48, 49
int32_t DisplayLength(const ColumnDesc *column, int32_t *length); // 0, 50, 65, 49
bool IsWideText(int16_t dataType);         // 4..6, 18, 27, 28
bool IsTextType(int16_t dataType);         // 1..6, 17, 18, 25..28
bool IsNumericOrDateType(int16_t dataType);// 7..10, 13, 19..24, 101
bool IsTextualDateType(int16_t dataType);  // 17, 18, 25..28

// ---- error and token list ------------------------------------------------
// Sizes are computed from the real record layout of this platform, so the
// buffer size reported to the host always holds the delivered entry.
int32_t AddError(ControlBlock *cb, int32_t row, int32_t code, int16_t tokens);
int32_t AddToken(ControlBlock *cb, const void *value, int16_t dataType, int32_t tokenId,
                 int32_t length);
// Same as AddError/AddToken on a bare list (framework thread lists).
int32_t AddErrorTo(ErrorList *list, int32_t row, int32_t code, int16_t tokens);
int32_t AddTokenTo(ErrorList *list, const void *value, int16_t dataType, int32_t tokenId,
                   int32_t length);
// Entries and token texts are allocated zero-filled with calloc and released
// with free. Releases every entry and, when freeList is true, the list itself
// (allocated with calloc too); otherwise the list is left empty.
void ReleaseErrorList(ErrorList *list, bool freeList);
int32_t PassThrough(ControlBlock *cb, ColumnValue *value, RowDefine *row);

// Token names, indexed by token id (0 .. 50), as UTF-16 and as ASCII; null
// for any other id.
const kel_utf16 *TokenNameW(int id);
const char *TokenName(int id);
// UTF-16 units (terminator included) the text form of a token value needs,
// or 0 for a type without text form or a null value. length: bytes of the
// fixed-length text types 1, 4, 25, 27.
int32_t TokenTextRoom(const void *value, int16_t dataType, int32_t length);

// ---- provider entry point helpers --------------------------------------------
// GetDetails: fills the record as every provider does (eye-catcher, fixed
// fields, display name and description); field4 is left as it is.
void FillDetails(DetailsRecord *record, const char *displayName, const char *description);
// GetInfo answer of size bytes: with a null buffer only *room = size;
// *room below size (or room null): 64, nothing written; else copy, *room = size.
int32_t AnswerInfo(const void *answer, uint32_t size, void *buffer, uint32_t *room);

// ---- trace convenience -------------------------------------------------------
// Writes a trace record when cb's traceFlags select msgType (type 8 always).
// tokens: pairs of (value, dataType, tokenId), count n; never pass the source
// value. cb may be null (then only type 8 and errors of the framework's own
// flags apply: pass traceFlags explicitly with TraceRecordFlags).
struct TraceTok {
    const void *value;
    int16_t dataType;
    int32_t tokenId;
};
void TraceRecord(const ControlBlock *cb, int32_t row, int32_t msgType, int32_t code,
                 const char *component, const char *function, const char *userText,
                 const TraceTok *tokens = nullptr, int16_t n = 0);
void TraceRecordFlags(int16_t traceFlags, uint32_t token, int32_t row, int32_t msgType,
                      int32_t code, const char *component, const char *function,
                      const char *userText, const TraceTok *tokens = nullptr, int16_t n = 0);

// ---- digits, scramble, permutation -----------------------------------------
// Writes value as n (>= 1) decimal digits at out, narrow or UTF-16, with no
// terminator (digits placed inside a longer text keep what follows them);
// -1 when value has more than n digits, whose low n digits are written.
// Two digits a division from the right: half as long a chain of dependent
// divisions. Inline so that a constant n unrolls at the caller.
template <typename Ch>
inline int32_t PutDigits(uint32_t value, int n, Ch *out) {
    int i = n - 1;
    for (; i >= 1; i -= 2) {
        const uint32_t pair = value % 100;
        value /= 100;
        out[i] = static_cast<Ch>('0' + pair % 10);
        out[i - 1] = static_cast<Ch>('0' + pair / 10);
    }
    if (i == 0) {
        out[0] = static_cast<Ch>('0' + value % 10);
        value /= 10;
    }
    return value == 0 ? 0 : -1;
}
int32_t NumberToDigits(uint32_t value, int n, char *out);            // no terminator
int32_t NumberToWDigits(uint32_t value, int n, kel_utf16 *out);      // + terminator
int32_t NumberToDigitsZ(uint32_t value, int n, char *out);           // + terminator
int32_t DigitsToNumber(const char *text, int c, int w, int32_t *out);
int32_t WDigitsToNumber(const kel_utf16 *text, int c, int w, int32_t *out);
int32_t ScrambleDigits(const char *src, char *dst, int length, int32_t rowSeed, int offset);
// The usual masking of a card number of 13 to 16 digits, in two words: its
// first four digits d kept; the next two, as a number, stepped down (00 to
// 99) when d is even and up (99 to 00) when odd, or kept when keepDigits56;
// the following eight (16 digits) or four scrambled as ScrambleDigits does
// with seed d and offset 3 (d even) or 5; the rest kept, a fresh Luhn check
// digit last. Writes length digits and a terminator and returns true; false,
// with nothing written, when the text is not all digits, its length is
// outside 13..16 or its own check digit is wrong.
bool MaskCardDigits(const char *text, int length, bool keepDigits56, char *result);
// The card mask's step of digits 5 and 6 (as a number 0..99): down by one
// (00 wraps to 99) when the first four digits are even, else up by one (99
// wraps to 00). Returns the offset the scramble of the digits after them
// starts from: 3 after a step down, 5 after a step up.
inline int StepCardDigits56(int first4, int *digits56) {
    if (first4 % 2 == 0) {
        *digits56 = *digits56 == 0 ? 99 : *digits56 - 1;
        return 3;
    }
    *digits56 = *digits56 == 99 ? 0 : *digits56 + 1;
    return 5;
}
// When the n characters (8 <= n <= 24) are ASCII digits, not all '0':
// copies them to out (room for n + 1), terminated, and returns true.
// Otherwise returns false, out untouched.
bool CopyNonZeroDigitRun(const char *text, int n, char *out);
// The number nine ASCII digits write (below 10^9) into *value; false,
// *value untouched, when one of the nine characters is not a digit.
bool NineDigitsValue(const char *text, uint32_t *value);
int32_t ScrambleWDigits(const kel_utf16 *src, kel_utf16 *dst, int length, int32_t rowSeed,
                        int offset);
int32_t SeededPermutation(int32_t seed, int n, uint16_t *out);
uint16_t Swap16(uint16_t v);
uint32_t Swap32(uint32_t v);
void ReverseBits(uint8_t *buffer, size_t n);

// ---- calendar --------------------------------------------------------------
struct CalendarDate {
    int16_t year;
    int16_t month;
    int16_t day;
};
void DateToDayNumber(const CalendarDate &date, int32_t *dayNumber);
void DayNumberToDate(const int32_t *dayNumber, CalendarDate &date);
// Inline: date aging takes them several times for every value.
inline bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
// 29 February (or a later day of it) of a common year becomes the 28th.
inline void FebruaryFix(CalendarDate &date) {
    if (date.month == 2 && date.day >= 29 && !IsLeapYear(date.year)) date.day = 28;
}

// ---- strings ---------------------------------------------------------------
// Fixed UTF-16 texts of the libraries are written as u"" literals.
inline const kel_utf16 *W(const char16_t *text) {
    return reinterpret_cast<const kel_utf16 *>(text);
}
size_t WLen(const kel_utf16 *text);
// Quoted-token parser: next position, -1 (last token), -2 (nothing left),
// -3 (misplaced quote). tokenRoom: units available in token (terminator
// included); a longer token is cut to fit.
int32_t ParseQuotedToken(const kel_utf16 *text, kel_utf16 *token, int32_t tokenRoom,
                         int32_t *tokenLength, kel_utf16 separator, int32_t start);
void NormaliseName(kel_utf16 *text);
// Removes every character of set. work: WLen(text) + 1 units, or null to
// work in place; *newLength receives the result's length.
int32_t RemoveCharacters(kel_utf16 *text, int32_t *newLength, const kel_utf16 *set,
                         kel_utf16 *work, uint8_t writeBack);
kel_utf16 ToUpperW(kel_utf16 c);
kel_utf16 ToLowerW(kel_utf16 c);
void UpperW(kel_utf16 *text);
void LowerW(kel_utf16 *text);
// Compare at most maxUnits units (SIZE_MAX: whole texts); <0, 0, >0. Narrow
// texts fold ASCII letters only.
int CompareNoCaseW(const kel_utf16 *a, const kel_utf16 *b, size_t maxUnits);
int CompareNoCase(const char *a, const char *b, size_t maxChars);
// ASCII/UTF-8 <-> UTF-16 helpers for fixed texts inside the libraries.
void AsciiToW(const char *text, kel_utf16 *out, size_t room);
void CopyW(const kel_utf16 *text, kel_utf16 *out, size_t room); // bounded, terminated

}  // namespace kel
