/*
 * Builds SQL text: QuoteIdentifier checks a name and wraps it in double quotes, and
 * CreateColumnType gives the CREATE TABLE column type for a KEL type in a given dialect.
 */
#include "sql_text.h"

#include "text_util.h"

namespace kelmask {

std::string QuoteIdentifier(const std::string &name, const std::string &what, size_t maxBytes) {
    auto refuse = [&](const std::string &why) {
        std::string shown;
        // Control characters show as '?' and the name is cut to 80 bytes, so the error stays on
        // one short line.
        for (char c : name) shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
        throw IoError("the " + what + " name '" + shown.substr(0, 80) + "' " + why);
    };
    if (name.empty()) refuse("is empty");
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            refuse("contains a control character (NUL, line break, tab...); such names are refused");
    if (!IsValidUtf8(name)) refuse("is not valid UTF-8");
    // The limit counts bytes, not characters: a 64-byte name with maxBytes 63 is refused.
    if (maxBytes > 0 && name.size() > maxBytes)
        refuse("is longer than " + std::to_string(maxBytes) + " bytes; the server would shorten it");
    std::string out = "\"";
    // For example, a"b becomes "a""b".
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string CreateColumnType(const ColumnType &type, SqlDialect dialect) {
    switch (type.code) {
        case KEL_DT_INT8: case KEL_DT_UINT8: case KEL_DT_INT16: return "SMALLINT";
        case KEL_DT_UINT16: case KEL_DT_INT32: return "INTEGER";
        case KEL_DT_UINT32: case KEL_DT_INT64: return "BIGINT";
        // 2^64 - 1 has 20 digits, too many for BIGINT.
        case KEL_DT_UINT64: return "NUMERIC(20,0)";
        case KEL_DT_DECIMAL:
            // 38 digits is what an unconstrained NUMERIC reads as: created
            // unconstrained, so no value is rounded.
            if (dialect == SqlDialect::Postgres && type.precision >= 38) return "NUMERIC";
            return "NUMERIC(" + std::to_string(type.precision) + "," + std::to_string(type.scale) + ")";
        case KEL_DT_FLOAT: return "REAL";
        case KEL_DT_DOUBLE: return "DOUBLE PRECISION";
        case KEL_DT_DATE: return "DATE";
        case KEL_DT_TIME: return "TIME";
        case KEL_DT_TIMESTAMP: return "TIMESTAMP";
        default: {
            // A length of 0 or less takes kDefaultTextLength; the Other dialect always gets
            // VARCHAR(n), even at kMaxTextLength or above.
            int32_t n = type.length > 0 ? type.length : kDefaultTextLength;
            if (n >= kMaxTextLength && dialect != SqlDialect::Other) return "TEXT";
            return "VARCHAR(" + std::to_string(n) + ")";
        }
    }
}

}  // namespace kelmask
