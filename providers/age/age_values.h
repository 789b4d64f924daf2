// Source values in, aged values out: the conversions between a column
// value and the provider's date-time (Moment).
#pragma once

#include "age_state.h"

namespace kel::age {

// The text of a textual source value as read, for error tokens.
struct SourceText {
    static constexpr int32_t kRoom = 1024;  // units read at most
    kel_utf16 units[kRoom + 1];             // and the terminator
    int32_t length;  // -1 when the source is no text (native dates)
};

// Reads the row's source value. 0; 30 (KEL_ERR_SOURCE_EMPTY) for an empty or
// all-space value; -1 when it cannot be read (malformed, too short, text not
// matching the format); 54..59 for text that holds no valid date or time.
int32_t ReadSource(const AgeState &state, const ColumnDesc *column, const ColumnValue &value,
                   Moment *out, SourceText *text);

// Writes the aged date-time (one that passed the date-time check) into
// target in the destination type;
// *targetLength: room on entry, bytes written on success. 0, -1 or a code of
// the conversion service.
int32_t WriteTarget(const AgeState &state, const Moment &aged, void *target,
                    int32_t *targetLength);

// The native timestamp form of a date-time (nanoseconds), for tokens.
KELTimestamp ToTimestamp(const Moment &moment);

}  // namespace kel::age
