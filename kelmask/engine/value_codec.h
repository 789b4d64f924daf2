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
// text types); `length` is the byte length a provider is given as srcLength
// (terminator excluded).
struct NativeValue {
    bool null = true;
    std::vector<uint8_t> bytes;
    int32_t length = 0;
};

// Text -> native. Fails (message in *error) on text that is no valid value of
// the type: not a number, out of range, no valid date, longer than the
// column, invalid UTF-8.
bool EncodeValue(const ColumnType &type, std::string_view text, NativeValue *out,
                 std::string *error);

// Whether `text` is a valid value of a narrow text column (no NUL byte, valid
// UTF-8, not longer than the column), without converting it: what
// EncodeValue checks for such a column.
bool CheckNarrowText(const ColumnType &type, std::string_view text, std::string *error);

// Native bytes (as a provider left them, `length` bytes) -> text.
bool DecodeValue(const ColumnType &type, const uint8_t *data, int32_t length, std::string *out,
                 std::string *error);

}  // namespace kelmask
