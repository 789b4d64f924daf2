/*
 * Parses the column types a job file writes into a ColumnType (code, length, precision, scale),
 * writes them back as text, and gives the bytes a value of each type needs. ParseColumnType tries
 * the argument-free names first, then the text types with an optional length, then decimal and
 * numeric. ValueCapacity sizes buffers from the parsed type, and ResultRoom and ResultMayBeCut
 * build on it for text results.
 */
#include "column_type.h"

#include <algorithm>

#include <charconv>

#include "text_util.h"

namespace kelmask {

namespace {

struct FixedType {
    const char *name;
    int16_t code;
};

// Names of the types that take no arguments; the first name of a code is its
// canonical name.
const FixedType kFixedTypes[] = {
    {"tinyint", KEL_DT_INT8},     {"int8", KEL_DT_INT8},       {"uint8", KEL_DT_UINT8},
    {"smallint", KEL_DT_INT16},   {"int16", KEL_DT_INT16},     {"uint16", KEL_DT_UINT16},
    {"integer", KEL_DT_INT32},    {"int", KEL_DT_INT32},       {"int32", KEL_DT_INT32},
    {"uint32", KEL_DT_UINT32},    {"bigint", KEL_DT_INT64},    {"int64", KEL_DT_INT64},
    {"uint64", KEL_DT_UINT64},    {"real", KEL_DT_FLOAT},      {"float4", KEL_DT_FLOAT},
    {"double", KEL_DT_DOUBLE},    {"double precision", KEL_DT_DOUBLE},
    {"float", KEL_DT_DOUBLE},     {"float8", KEL_DT_DOUBLE},
    {"date", KEL_DT_DATE},        {"time", KEL_DT_TIME},       {"timestamp", KEL_DT_TIMESTAMP},
    {"datetime", KEL_DT_TIMESTAMP},
};

struct SizedType {
    const char *name;
    int16_t code;
    bool needsLength;
};

// needsLength marks the names that are an error without "(N)"; the others take a default length.
const SizedType kSizedTypes[] = {
    {"text", KEL_DT_CHARZ, false},         {"varchar", KEL_DT_CHARZ, true},
    {"char", KEL_DT_CHARZ, true},          {"wtext", KEL_DT_WCHARZ, false},
    {"nvarchar", KEL_DT_WCHARZ, true},     {"nchar", KEL_DT_WCHARZ, true},
    {"datetext", KEL_DT_DATE_CHARZ, false}, {"wdatetext", KEL_DT_DATE_WCHARZ, false},
};

// The whole trimmed text must be a number that fits in int32_t; "40" passes, "40x", "" and values
// out of range fail.
bool ParseInt(std::string_view text, int32_t *value) {
    text = Trim(text);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

const char *ColumnTypeNames() {
    return "text[(N)], varchar(N), char(N), wtext[(N)], nvarchar(N), nchar(N), datetext[(N)], "
           "wdatetext[(N)], tinyint, smallint, integer, bigint, int8..int64, uint8..uint64, real, "
           "double, decimal[(P[,S])], numeric[(P[,S])], date, time, timestamp";
}

bool ParseColumnType(std::string_view name, ColumnType *type, std::string *error) {
    std::string_view text = Trim(name);
    std::string_view base = text, args;
    bool hasArgs = false;
    // "varchar(40)" gives base "varchar" and args "40"; any '(' requires the text to end in ')'.
    size_t open = text.find('(');
    if (open != std::string_view::npos) {
        if (text.back() != ')') {
            *error = "type '" + std::string(name) + "' lacks its closing parenthesis";
            return false;
        }
        base = Trim(text.substr(0, open));
        args = text.substr(open + 1, text.size() - open - 2);
        hasArgs = true;
    }
    ColumnType t;
    for (const FixedType &f : kFixedTypes) {
        if (EqualsNoCase(base, f.name)) {
            // Fixed types reject any parentheses, even "int()".
            if (hasArgs) {
                *error = "type " + std::string(f.name) + " takes no length";
                return false;
            }
            t.code = f.code;
            t.length = 0;
            *type = t;
            return true;
        }
    }
    for (const SizedType &s : kSizedTypes) {
        if (!EqualsNoCase(base, s.name)) continue;
        t.code = s.code;
        // Date text defaults to 50 characters, the same minimum ValueCapacity allows it.
        t.length = (s.code == KEL_DT_DATE_CHARZ || s.code == KEL_DT_DATE_WCHARZ) ? 50 : kDefaultTextLength;
        if (hasArgs) {
            if (!ParseInt(args, &t.length) || t.length < 1 || t.length > kMaxTextLength) {
                *error = "length of type '" + std::string(name) + "' must be a number from 1 to " +
                         std::to_string(kMaxTextLength);
                return false;
            }
        } else if (s.needsLength) {
            *error = "type " + std::string(s.name) + " needs a length, e.g. " + s.name + "(40)";
            return false;
        }
        *type = t;
        return true;
    }
    if (EqualsNoCase(base, "decimal") || EqualsNoCase(base, "numeric")) {
        t.code = KEL_DT_DECIMAL;
        t.length = 0;
        t.precision = 18;
        t.scale = 0;
        // Without arguments decimal is 18 digits with scale 0; "decimal(10,2)" gives precision 10
        // and scale 2, and a scale above the precision is refused.
        if (hasArgs) {
            auto parts = Split(args, ',');
            int32_t scale = 0;
            if (parts.size() > 2 || !ParseInt(parts[0], &t.precision) || t.precision < 1 ||
                t.precision > 38 || (parts.size() == 2 && (!ParseInt(parts[1], &scale) || scale < 0 ||
                                                           scale > t.precision))) {
                *error = "type '" + std::string(name) +
                         "': write decimal(P) or decimal(P,S) with P from 1 to 38 and S from 0 to P";
                return false;
            }
            t.scale = static_cast<int16_t>(scale);
        }
        *type = t;
        return true;
    }
    *error = "unknown type '" + std::string(name) + "' (known: " + ColumnTypeNames() + ")";
    return false;
}

std::string ColumnTypeName(const ColumnType &type) {
    // Text types are always written with their length, so "text" parsed with its default length
    // comes back as "text(N)".
    switch (type.code) {
        case KEL_DT_CHARZ: return "text(" + std::to_string(type.length) + ")";
        case KEL_DT_WCHARZ: return "wtext(" + std::to_string(type.length) + ")";
        case KEL_DT_DATE_CHARZ: return "datetext(" + std::to_string(type.length) + ")";
        case KEL_DT_DATE_WCHARZ: return "wdatetext(" + std::to_string(type.length) + ")";
        case KEL_DT_DECIMAL:
            return "decimal(" + std::to_string(type.precision) + "," + std::to_string(type.scale) + ")";
        default:
            for (const FixedType &f : kFixedTypes)
                if (f.code == type.code) return f.name;
    }
    // Reached for a code in no table.
    return "type " + std::to_string(type.code);
}

int32_t ValueCapacity(const ColumnType &type) {
    switch (type.code) {
        // Room for the characters plus a terminator, in two-byte units for wide text: wtext(10)
        // needs 22 bytes, and datetext(10) needs 51 because date text keeps at least 50
        // characters.
        case KEL_DT_CHARZ: return type.length + 1;
        case KEL_DT_WCHARZ: return (type.length + 1) * 2;
        case KEL_DT_DATE_CHARZ: return (type.length < 50 ? 50 : type.length) + 1;
        case KEL_DT_DATE_WCHARZ: return ((type.length < 50 ? 50 : type.length) + 1) * 2;
        case KEL_DT_INT64: case KEL_DT_UINT64: case KEL_DT_DOUBLE: return 8;
        case KEL_DT_INT32: case KEL_DT_UINT32: case KEL_DT_FLOAT: return 4;
        case KEL_DT_INT16: case KEL_DT_UINT16: return 2;
        case KEL_DT_INT8: case KEL_DT_UINT8: return 1;
        case KEL_DT_DECIMAL: return 50;
        case KEL_DT_DATE: case KEL_DT_TIME: return 12;
        case KEL_DT_TIMESTAMP: return 20;
    }
    // Unknown codes need 0 bytes.
    return 0;
}

int32_t ResultRoom(const ColumnType &type, int32_t sourceBytes) {
    int32_t capacity = ValueCapacity(type);
    bool wide = IsWcharzText(type.code);
    // Non-text types and text no longer than kUnboundedRoomChars get exactly their capacity;
    // longer text gets room computed from the source value's size and the character width.
    if ((!IsCharzText(type.code) && !wide) || type.length <= kUnboundedRoomChars) return capacity;
    return UnboundedResultRoom(capacity, wide ? 2 : 1, sourceBytes);
}

bool ResultMayBeCut(const ColumnType &type, int32_t room, int32_t resultBytes) {
    // Forwards to the overload that works on the type's capacity and its character width, 2 for
    // wide text and 1 otherwise.
    return ResultMayBeCut(ValueCapacity(type), IsWcharzText(type.code) ? 2 : 1, room, resultBytes);
}

}  // namespace kelmask
