// VRAXLDSGetColInfo: describes lookup table columns through SQLColumnsW.
//
// Names are matched as databases store them: an unquoted name matches the
// catalogue's name in any case (PostgreSQL keeps ordinary names in lower
// case, others in upper case), a quoted name matches exactly. The table is
// found the same way; the first table the catalogue lists under that name
// (in the given schema, if any) is the one used, and its catalogue names go
// quoted into every generated statement.
#include <algorithm>
#include <new>

#include "kel/common.h"
#include "lds_state.h"

namespace lds {
namespace {

constexpr const char *kFunction = "VRAXLDSGetColInfo";

struct TypeMap {
    int16_t dataType;
    int16_t cType;
    int16_t bindType;   // SQL type used for parameters and kept in the table
    int32_t extra;      // bytes added to the buffer length
    int32_t fixedSize;  // bytes of a fixed-size C type, 0 for text
    bool longText;      // read into kLongTextChars characters
    bool decimal;
};

bool MapSqlType(int16_t sqlType, TypeMap *m) {
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR: *m = {KEL_DT_CHARZ, SQL_C_CHAR, sqlType, 1, 0, false, false}; return true;
    case SQL_LONGVARCHAR: *m = {KEL_DT_CHARZ, SQL_C_CHAR, SQL_VARCHAR, 1, 0, true, false}; return true;
    case SQL_DECIMAL:
    case SQL_NUMERIC: *m = {KEL_DT_CHARZ, SQL_C_CHAR, sqlType, 2, 0, false, true}; return true;
    case SQL_INTEGER: *m = {KEL_DT_INT32, SQL_C_LONG, sqlType, 0, 4, false, false}; return true;
    case SQL_SMALLINT: *m = {KEL_DT_INT16, SQL_C_SHORT, sqlType, 0, 2, false, false}; return true;
    case SQL_FLOAT:
    case SQL_DOUBLE: *m = {KEL_DT_DOUBLE, SQL_C_DOUBLE, sqlType, 0, 8, false, false}; return true;
    case SQL_REAL: *m = {KEL_DT_FLOAT, SQL_C_FLOAT, sqlType, 0, 4, false, false}; return true;
    case SQL_TYPE_DATE: *m = {KEL_DT_DATE, SQL_C_TYPE_DATE, sqlType, 1, 6, false, false}; return true;
    case SQL_TYPE_TIME: *m = {KEL_DT_TIME, SQL_C_TYPE_TIME, sqlType, 1, 6, false, false}; return true;
    case SQL_TYPE_TIMESTAMP:
        *m = {KEL_DT_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, sqlType, 1, 16, false, false};
        return true;
    case -95:
    case -96:
    case SQL_WCHAR:
    case SQL_WVARCHAR: *m = {KEL_DT_WCHARZ, SQL_C_WCHAR, sqlType, 2, 0, false, false}; return true;
    case SQL_WLONGVARCHAR: *m = {KEL_DT_WCHARZ, SQL_C_WCHAR, SQL_WVARCHAR, 2, 0, true, false}; return true;
    case SQL_TINYINT: *m = {KEL_DT_INT8, SQL_C_TINYINT, sqlType, 0, 1, false, false}; return true;
    case SQL_BIGINT: *m = {KEL_DT_INT64, SQL_C_SBIGINT, sqlType, 0, 8, false, false}; return true;
    default: return false;
    }
}

std::u16string Lower(std::u16string s) {
    for (char16_t &ch : s) ch = static_cast<char16_t>(kel::ToLowerW(ch));
    return s;
}
std::u16string Upper(std::u16string s) {
    for (char16_t &ch : s) ch = static_cast<char16_t>(kel::ToUpperW(ch));
    return s;
}

// Spellings to ask the catalogue for: a plain name as given, in lower and in
// upper case; a quoted name exactly.
std::vector<std::u16string> Spellings(const Identifier &id) {
    std::vector<std::u16string> out{id.name};
    if (!id.quoted) {
        for (const std::u16string &s : {Lower(id.name), Upper(id.name)})
            if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    }
    return out;
}

std::u16string ReadText(SQLHSTMT st, SQLUSMALLINT column) {
    SQLWCHAR buffer[260] = {0};
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(st, column, SQL_C_WCHAR, buffer, sizeof buffer - sizeof(SQLWCHAR),
                              &indicator);
    if (!SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA) return {};
    return FromUnits(reinterpret_cast<const kel_utf16 *>(buffer), 259);
}

bool TableMatches(LdsConnection *c, const std::u16string &schema, const std::u16string &table) {
    if (c->tableResolved) return table == c->catalogTable && schema == c->catalogSchema;
    if (!SameName(c->table, table)) return false;
    return !c->schema.given || schema.empty() || SameName(c->schema, schema);
}

// Reads the describing fields of the current catalogue row into the column.
int32_t ReadDescription(LookupColumn *col, SQLHSTMT st, const std::u16string &catalogName,
                        LdsColumnInfo *info) {
    SQLSMALLINT sqlType = 0, digits = 0, radix = 0;
    SQLINTEGER size = 0, bufferLength = 0, ordinal = 0;
    SQLLEN sizeInd = 0, bufferInd = 0, digitsInd = 0, radixInd = 0, other = 0;
    // Result columns are read in ascending order, which every driver allows.
    SQLGetData(st, 5, SQL_C_SHORT, &sqlType, sizeof sqlType, &other);
    SQLGetData(st, 7, SQL_C_LONG, &size, sizeof size, &sizeInd);
    SQLGetData(st, 8, SQL_C_LONG, &bufferLength, sizeof bufferLength, &bufferInd);
    SQLGetData(st, 9, SQL_C_SHORT, &digits, sizeof digits, &digitsInd);
    SQLGetData(st, 10, SQL_C_SHORT, &radix, sizeof radix, &radixInd);
    SQLGetData(st, 17, SQL_C_LONG, &ordinal, sizeof ordinal, &other);
    TypeMap m{};
    if (!MapSqlType(sqlType, &m)) return KEL_LDS_ERR_SQL_TYPE;
    ColumnDesc *d = col->lookupColumn;
    d->dataType = m.dataType;
    bool hasRadix = radixInd != SQL_NULL_DATA && (radix == 10 || radix == 2);
    int32_t columnSize = sizeInd == SQL_NULL_DATA ? 0 : size;
    if (hasRadix) d->precision = columnSize;
    // A radix of 0 (SQLite reports it for every column) counts as none.
    else if (sizeInd != SQL_NULL_DATA) d->length = columnSize;
    if (m.decimal) d->length = d->precision + 2;  // sign and point
    if (m.longText || (m.fixedSize == 0 && !m.decimal && (d->length <= 0 || d->length > 8000)))
        d->length = std::min<int32_t>(d->length > 0 ? d->length : kLongTextChars, kLongTextChars);
    if (digitsInd != SQL_NULL_DATA) d->scale = digits;
    col->ordinal = ordinal;
    int32_t unit = m.dataType == KEL_DT_WCHARZ ? 2 : 1;
    int32_t required = bufferInd == SQL_NULL_DATA ? 0 : bufferLength;
    if (m.fixedSize > 0) required = std::max(required, m.fixedSize);
    else if (m.longText || required <= 0 || required > d->length * unit * 4)
        required = d->length * unit;
    col->requiredLength = required + m.extra;
    info->sqlType = m.bindType;
    info->cType = m.cType;
    info->ordinal = ordinal;
    info->catalogName = catalogName;
    return 0;
}

int32_t DescribeColumn(LdsConnection *c, SQLHSTMT st, LookupColumn *col, LdsColumnInfo *info) {
    Identifier id;
    // A column name longer than any database allows is no valid name either.
    if (!col->lookupColumn || !ParseIdentifier(FromUnits(col->lookupColumn->name, KEL_COLUMN_NAME_UNITS), &id) ||
        id.name.size() > kNameChars)
        return KEL_LDS_ERR_BAD_IDENTIFIER;
    std::vector<std::u16string> tables, schemas;
    if (c->tableResolved) {
        tables = {c->catalogTable};
        schemas = {c->catalogSchema};
    } else {
        tables = Spellings(c->table);
        schemas = c->schema.given ? Spellings(c->schema) : std::vector<std::u16string>{u""};
    }
    bool sawTable = false;
    for (const std::u16string &schema : schemas) {
        for (const std::u16string &table : tables) {
            std::u16string s = schema, t = table;
            SQLRETURN rc = SQLColumnsW(st, nullptr, 0,
                                       s.empty() ? nullptr : reinterpret_cast<SQLWCHAR *>(s.data()),
                                       s.empty() ? 0 : SQL_NTS, reinterpret_cast<SQLWCHAR *>(t.data()),
                                       SQL_NTS, nullptr, 0);
            if (!SQL_SUCCEEDED(rc)) {
                WriteDiagnostics(c, SQL_HANDLE_STMT, st, KEL_LDS_ERR_COLUMNS_QUERY, kFunction);
                SQLFreeStmt(st, SQL_CLOSE);
                return KEL_LDS_ERR_COLUMNS_QUERY;
            }
            int32_t result = -1;
            while (result < 0 && SQL_SUCCEEDED(SQLFetch(st))) {
                std::u16string rowSchema = ReadText(st, 2), rowTable = ReadText(st, 3),
                               rowColumn = ReadText(st, 4);
                if (!TableMatches(c, rowSchema, rowTable)) continue;
                sawTable = true;
                if (!c->tableResolved) {
                    c->tableResolved = true;
                    c->catalogTable = rowTable;
                    c->catalogSchema = rowSchema;
                }
                if (SameName(id, rowColumn)) result = ReadDescription(col, st, rowColumn, info);
            }
            if (!SQL_SUCCEEDED(SQLFreeStmt(st, SQL_CLOSE)))
                WriteDiagnostics(c, SQL_HANDLE_STMT, st, -1, kFunction);
            if (result >= 0) return result;
            if (sawTable) return KEL_LDS_ERR_COLUMN_NOT_FOUND;
        }
    }
    return KEL_LDS_ERR_TABLE_NOT_FOUND;
}

}  // namespace
}  // namespace lds

using namespace lds;

extern "C" {

KEL_EXPORT int32_t VRAXLDSGetColInfo(int32_t handle, LookupColumn *columns, int16_t count,
                                     Operand *operands, int16_t operandCount) {
    if (!columns) return KEL_LDS_ERR_NO_COLUMNS;
    LdsConnection *c = nullptr;
    if (int32_t rc = FindConnection(handle, &c)) return rc;
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c->dbc, &st))) {
        WriteDiagnostics(c, SQL_HANDLE_DBC, c->dbc, KEL_LDS_ERR_ALLOC_STMT, kFunction);
        return KEL_LDS_ERR_ALLOC_STMT;
    }
    int32_t rc = 0;
    try {
        c->columns.reserve(c->columns.size() + static_cast<size_t>(std::max<int16_t>(count, 0)));
        LookupColumn *col = columns;
        for (int16_t i = 0; i < count && col; ++i, col = col->next) {
            LdsColumnInfo info;
            rc = DescribeColumn(c, st, col, &info);
            if (rc != 0) {
                col->status = rc;  // names the column the caller reports
                break;
            }
            c->columns.push_back(std::move(info));
        }
    } catch (const std::bad_alloc &) {
        rc = KEL_LDS_ERR_ALLOC_COLINFO;
    }
    // A failed description leaves no half-described table behind.
    if (rc != 0) c->columns.clear();
    FreeHandleLogged(c, SQL_HANDLE_STMT, st, st, SQL_HANDLE_STMT, kFunction);
    return rc;
}

}  // extern "C"
