// Column types as kelmask knows them: a KEL data-type code with length,
// precision and scale, parsed from the type names of a job file (and of the
// `mask --type` option), and the size of one value buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kel_provider.h"

namespace kelmask {

struct ColumnType {
    int16_t code = KEL_DT_CHARZ;  // KEL_DT_...
    int32_t length = 255;         // characters of text types
    int32_t precision = 0;        // decimal
    int16_t scale = 0;            // decimal
};

// Text columns longer than this are held with this length: value buffers are
// allocated per row, and no masking result needs more.
constexpr int32_t kMaxTextLength = 65535;
constexpr int32_t kDefaultTextLength = 4000;

// Type names (case-insensitive): text[(N)], varchar(N), char(N), wtext[(N)],
// nvarchar(N), nchar(N), datetext[(N)], wdatetext[(N)], tinyint, smallint,
// integer, bigint (also int8/int16/int32/int64 and uint8..uint64), real,
// double, decimal[(P[,S])], numeric[(P[,S])], date, time, timestamp.
bool ParseColumnType(std::string_view name, ColumnType *type, std::string *error);
// Canonical name of a type, as `ParseColumnType` reads it back.
std::string ColumnTypeName(const ColumnType &type);
// List of the accepted names, for help texts and error messages.
const char *ColumnTypeNames();

// Zero-terminated text layouts kelmask reads and writes: narrow (3, 17)
// and wide (6, 18).
inline bool IsCharzText(int16_t code) { return code == KEL_DT_CHARZ || code == KEL_DT_DATE_CHARZ; }
inline bool IsWcharzText(int16_t code) { return code == KEL_DT_WCHARZ || code == KEL_DT_DATE_WCHARZ; }

// Bytes of one value buffer of the type, terminator included for text types.
int32_t ValueCapacity(const ColumnType &type);

// Text columns wider than this many characters are "unbounded": a result is
// given room for its source's length (or this many characters, whichever is
// more) instead of the whole declared width.
constexpr int32_t kUnboundedRoomChars = 1024;

// Bytes of destination room for the result of a value of the type whose
// source holds `sourceBytes` bytes (terminator excluded; 0 for NULL). Fixed
// layouts and bounded text get their whole capacity; unbounded text gets one
// spare character beyond the room it is promised, so a result that fills the
// promised room completely can be told from one that was cut.
int32_t ResultRoom(const ColumnType &type, int32_t sourceBytes);
// ResultRoom of unbounded text, given the type's ValueCapacity and its
// character unit (2 for wide text, else 1): what a caller laying out many
// values works out once.
inline int32_t UnboundedResultRoom(int32_t capacity, int32_t unit, int32_t sourceBytes) {
    // Worked out for every value: the two units by a shift, not a division.
    const int32_t sourceChars = unit == 1 ? sourceBytes : unit == 2 ? sourceBytes / 2 : sourceBytes / unit;
    const int32_t chars = sourceChars > kUnboundedRoomChars ? sourceChars : kUnboundedRoomChars;
    // One spare character and the terminator.
    const int64_t room = (static_cast<int64_t>(chars) + 2) * unit;
    return room < capacity ? static_cast<int32_t>(room) : capacity;
}
// True when a text result of `resultBytes` (terminator excluded) written into
// `room` may have been cut: it reached the spare character of a room smaller
// than the column.
bool ResultMayBeCut(const ColumnType &type, int32_t room, int32_t resultBytes);
// The same, given the type's ValueCapacity and its character unit (2 for
// wide text, else 1): what a caller checking many results works out once.
inline bool ResultMayBeCut(int32_t capacity, int32_t unit, int32_t room, int32_t resultBytes) {
    return room < capacity && resultBytes >= room - unit;
}

}  // namespace kelmask
