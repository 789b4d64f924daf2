// Converts values between their text form (what CSV files, ODBC fetches and
// the command line carry: UTF-8, numbers as digits, dates in ISO form) and the
// native layout of their KEL data type (what providers receive).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "column_type.h"

namespace kelmask {

// One value in native layout. `bytes` holds the data (with a terminator for
// text types) and `data` points at them; `length` is the byte length a
// provider is given as srcLength (terminator excluded).
struct NativeValue {
    bool null = true;
    // Checked, but kept as the text it was read as: no native bytes (data is
    // null), and whoever writes the row writes that text.
    bool asRead = false;
    const uint8_t *data = nullptr;
    int32_t length = 0;
    std::vector<uint8_t> bytes;
};

// Text -> native. Fails (message in *error) on text that is no valid value of
// the type: not a number, out of range, no valid date, longer than the
// column, invalid UTF-8.
bool EncodeValue(const ColumnType &type, std::string_view text, NativeValue *out,
                 std::string *error);

// Whether `text` is a valid value of a narrow text column (no NUL byte, valid
// UTF-8, not longer than the column), without converting it: what
// EncodeValue checks for such a column. `plain`: the text is known to be
// ASCII without NUL (as IsPlainAscii tells).
bool CheckNarrowText(const ColumnType &type, std::string_view text, std::string *error, bool plain = false);

// A value no rule touches: checked exactly as EncodeValue checks it (same
// errors), but kept as read (out->asRead) when its text is what DecodeValue
// would make of its native form (narrow text; integers and dates written
// canonically), so it does not go to native layout and back. A date, time or
// timestamp the native layout cannot hold but a database does (a time with a
// fraction of a second or "24:00:00"; 'infinity', '-infinity', a year past
// 9999 or before Christ) is kept as read too: no provider needs its native
// form, and a copy must not lose it.
bool EncodeUntouched(const ColumnType &type, std::string_view text, NativeValue *out, std::string *error,
                     bool plain = false);

// A date written exactly "YYYY-MM-DD" (nothing around it) -> its native
// record; false for any other text. What EncodeValue makes of such a text for
// a date column is this record at the start of ValueCapacity zeroed bytes.
bool ParseIsoDate(std::string_view text, KELDate *date);
// A native date (`length` bytes at `data`) as the 10 characters
// "YYYY-MM-DD" at `out`, as DecodeValue writes it; false when the bytes hold
// no valid date (DecodeValue tells why).
bool NativeDateText(const uint8_t *data, int32_t length, char *out);

// Native bytes (as a provider left them, `length` bytes) -> text.
bool DecodeValue(const ColumnType &type, const uint8_t *data, int32_t length, std::string *out,
                 std::string *error);

}  // namespace kelmask
