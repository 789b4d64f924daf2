// State of one date aging instance and the routines that share it.
#pragma once

#include <cstdint>

#include "VRAXDataCnv.h"
#include "kel/kit.h"

namespace kel::age {

using kit::Report;
using kit::Token;

// Format of textual dates when the operands name none.
inline constexpr char16_t kDefaultFormat[] = u"%DD/%MM/%YYYY %HH24:%MI:%SS:%FFFFFF";

// Aging options.
enum : uint32_t {
    kOptYears = 0x01,
    kOptMonths = 0x02,
    kOptDays = 0x04,
    kOptWeeks = 0x08,
    kOptSetYear = 0x10,
};

// A date-time as the provider carries it between reading and writing: the
// conversion service's record (microseconds) plus the nanoseconds below the
// microsecond of a native timestamp, so that they survive the trip.
struct Moment {
    VRAXDateTime record;
    uint32_t subMicro;  // 0..999
};

// One compiled date/time format and its text.
struct Format {
    kel_utf16 *text;           // own copy, zero-terminated
    int32_t length;            // characters of text
    VRAXFormatEntry *entries;  // compiled entries
    int32_t count;             // entries in use
    int32_t aux;               // characters a rendered value takes at most
};

// The instance's state (its ProviderControlBlock), allocated zeroed.
struct AgeState {
    uint8_t pivotGiven;
    uint8_t sourceFormatGiven;
    // 1 when the source format holds date and time fields: reading a text
    // by it has then checked the whole date-time already.
    uint8_t sourceFormatChecks;
    int16_t destType;
    uint32_t options;
    int32_t years, months, weeks, days, setYear, pivot;
    Format source;       // textual sources only
    Format dest;         // textual destinations only
    // Reads a textual source value as UTF-16 text (the text-type conversion
    // of the column's layout); null for native sources.
    KELConvertFn readText;
    // Reads a narrow textual source value as it is (no UTF-16 step); null
    // for other sources.
    KELConvertFn readNarrow;
    // The destination column view: only its type, length and convert matter.
    ColumnDesc destView;
    ConvertBlock *destConvert;
    // Record -> destination text (textual destinations only).
    KELConvertFn writeText;
    // Target room from which aged text is written straight into the target
    // (it surely fits); 0: always through a scratch buffer.
    int32_t directRoom;
};

int32_t InitInstance(ControlBlock *cb, InitBlock *ib);
// Releases the compiled formats, the destination ConvertBlock and the state,
// detaching the source column's ConvertBlock from the compiled format.
void FreeState(ControlBlock *cb, AgeState *state);
int32_t ServiceRows(ControlBlock *cb, AgeState *state, RowSet *rowSet);

// Ages record (in place) by the instance's options; 0, or 54 when the date
// moves before 1 January of year 1.
int32_t AgeRecord(const AgeState &state, VRAXDateTime &record);

// Days every year gives each month (28 for February).
inline constexpr int16_t kSureMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A year 1 to 9999, a month and a day that month has in every year: a date
// the conversion service's date check always passes (29 February and
// anything out of range are left to that check).
inline bool IsPlainDate(int32_t year, int32_t month, int32_t day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= kSureMonthDays[month - 1];
}

// The usual value of a native date source written to a native date target,
// worked from the six bytes of the date without the date-time record: a
// plain source date that ages to a plain date is written to target
// (*targetLength: room on entry, bytes written) and true is returned. Any
// other value (short, not plain, a target too small) is left untouched and
// false returned; the general way then gives its result and code, which for
// the values taken here are the same bytes.
bool AgePlainNativeDate(const AgeState &state, const void *source, int32_t sourceLength,
                        void *target, int32_t *targetLength);

}  // namespace kel::age
