// VRAXLDSGetData and VRAXLDSCloseFetch: binding the WHERE values as
// parameters, executing, and fetching rows into the callers' buffers.
#include <cstring>
#include <new>

#include "lds_state.h"

namespace lds {
namespace {

constexpr const char *kFunction = "VRAXLDSGetData";

// Bytes a fixed-size C type writes; 0 for the text types.
int32_t FixedSize(int16_t cType) {
    switch (cType) {
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_FLOAT: return 4;
    case SQL_C_SHORT: return 2;
    case SQL_C_DOUBLE:
    case SQL_C_SBIGINT: return 8;
    case SQL_C_TINYINT: return 1;
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME: return 6;
    case SQL_C_TYPE_TIMESTAMP: return 16;
    default: return 0;
    }
}

SQLULEN ParameterSize(const LdsColumnInfo &info, const LookupColumn *col) {
    const ColumnDesc *d = col->lookupColumn;
    switch (info.sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case -95:
    case -96: return d && d->length > 0 ? static_cast<SQLULEN>(d->length) : 1;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return d && d->precision > 0 ? static_cast<SQLULEN>(d->precision) : 1;
    default: return 0;
    }
}

// Binds the WHERE values; 0, 6169 (a bind failed) or 6176 (no description).
int32_t BindParameters(LdsConnection *c, LookupColumn *where) {
    size_t count = 0;
    for (LookupColumn *col = where; col; col = col->next) ++count;
    c->indicators.assign(count, 0);
    int32_t result = 0;
    SQLUSMALLINT number = 0;
    for (LookupColumn *col = where; col; col = col->next) {
        ++number;
        const LdsColumnInfo *info = InfoByOrdinal(c, col->ordinal);
        if (!info) {
            result = KEL_LDS_ERR_NO_COLINFO;
            continue;
        }
        SQLLEN &indicator = c->indicators[number - 1];
        int32_t fixed = FixedSize(info->cType);
        bool fits = col->data && (fixed == 0 ? col->bufferLength > 0 : col->bufferLength >= fixed);
        indicator = col->isNull || !fits ? SQL_NULL_DATA : SQL_NTS;
        SQLRETURN rc = SQLBindParameter(c->stmt, number, SQL_PARAM_INPUT, info->cType, info->sqlType,
                                        ParameterSize(*info, col),
                                        col->lookupColumn ? col->lookupColumn->scale : 0, col->data,
                                        col->bufferLength, &indicator);
        if (!SQL_SUCCEEDED(rc)) {
            WriteDiagnostics(c, SQL_HANDLE_STMT, c->stmt, KEL_LDS_ERR_BIND, kFunction);
            result = KEL_LDS_ERR_BIND;
        }
    }
    return result;
}

// Fetches one column of the current row into its buffer.
void FetchColumn(LdsConnection *c, LookupColumn *col, SQLUSMALLINT number, int32_t *noted) {
    if (!col->data || col->bufferLength < 1) {
        col->status = KEL_LDS_ERR_NO_BUFFER;
        return;
    }
    const LdsColumnInfo *info = InfoByOrdinal(c, col->ordinal);
    SQLSMALLINT cType;
    if (info) {
        cType = info->cType;
    } else {
        // Not described (the row count): a 4-byte buffer takes a 32-bit
        // integer, any other one text - never a type that could write
        // beyond the buffer.
        *noted = KEL_LDS_ERR_NO_COLINFO;
        cType = col->bufferLength == 4 ? SQL_C_SLONG : SQL_C_CHAR;
    }
    int32_t fixed = FixedSize(cType);
    if (fixed > col->bufferLength) {
        col->status = KEL_LDS_ERR_NO_BUFFER;
        return;
    }
    std::memset(col->data, 0, static_cast<size_t>(col->bufferLength));
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(c->stmt, number, cType, col->data, col->bufferLength, &indicator);
    // A text cut to fit its buffer counts as not fetched: a shortened
    // replacement value is never handed on as if it were whole.
    bool cut = rc == SQL_SUCCESS_WITH_INFO && FirstSqlState(SQL_HANDLE_STMT, c->stmt) == "01004";
    if (!SQL_SUCCEEDED(rc) || cut) {
        WriteDiagnostics(c, SQL_HANDLE_STMT, c->stmt, KEL_LDS_ERR_GET_DATA, kFunction);
        col->status = KEL_LDS_ERR_GET_DATA;
        return;
    }
    if (indicator == SQL_NULL_DATA) {
        col->isNull = 1;
        if (col->bufferLength >= 2) std::memset(col->data, 0, 2);
    } else {
        col->isNull = 0;
    }
}

}  // namespace
}  // namespace lds

using namespace lds;

extern "C" {

KEL_EXPORT int32_t VRAXLDSGetData(int32_t handle, LookupColumn *where, LdsRow *rows,
                                  int32_t reserved1, int32_t reserved2, int32_t maxRows,
                                  uint8_t continueFetch, int32_t *rowCount) {
    LdsConnection *c = nullptr;
    if (int32_t rc = FindConnection(handle, &c)) return rc;
    int32_t noted = 0;
    if (!continueFetch || !c->resultOpen) {
        if (!c->hasStatement) {
            if (!rows) return KEL_LDS_ERR_NO_COLUMNS;
            if (int32_t rc = BuildStatement(c, rows->columns, where)) return rc;
        }
        if (c->resultOpen) {
            SQLFreeStmt(c->stmt, SQL_CLOSE);
            c->resultOpen = false;
        }
        noted = BindParameters(c, where);
        SQLRETURN rc = SQLExecute(c->stmt);
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
            WriteDiagnostics(c, SQL_HANDLE_STMT, c->stmt, KEL_LDS_ERR_EXECUTE, kFunction);
            SQLFreeStmt(c->stmt, SQL_CLOSE);
            return KEL_LDS_ERR_EXECUTE;
        }
        c->resultOpen = true;
    }
    int32_t count = 0;
    bool ranOut = false;
    for (LdsRow *row = rows; row && count < maxRows;) {
        SQLRETURN rc = SQLFetch(c->stmt);
        if (rc == SQL_NO_DATA) {
            ranOut = true;
            break;
        }
        if (!SQL_SUCCEEDED(rc)) {
            // A fetch that fails ends the result like its end would, and
            // is traced.
            WriteDiagnostics(c, SQL_HANDLE_STMT, c->stmt, KEL_LDS_ERR_GET_DATA, kFunction);
            ranOut = true;
            break;
        }
        SQLUSMALLINT number = 0;
        for (LookupColumn *col = row->columns; col; col = col->next) FetchColumn(c, col, ++number, &noted);
        ++count;
        if (!row->next) break;
        row = row->next;
    }
    if (rowCount) *rowCount = count;
    int32_t result = ranOut ? KEL_LDS_STATUS_NO_MORE_ROWS : 0;
    (void)noted;  // noted codes are replaced by the final result
    if (!continueFetch || ranOut) {
        if (!SQL_SUCCEEDED(SQLFreeStmt(c->stmt, SQL_CLOSE))) {
            WriteDiagnostics(c, SQL_HANDLE_STMT, c->stmt, KEL_LDS_ERR_CLOSE_CURSOR, kFunction);
            result = KEL_LDS_ERR_CLOSE_CURSOR;
        }
        c->resultOpen = false;
    }
    return result;
}

KEL_EXPORT int32_t VRAXLDSCloseFetch(int32_t handle) {
    LdsConnection *c = nullptr;
    if (int32_t rc = FindConnection(handle, &c)) return rc;
    DropStatement(c, "VRAXLDSDisconnect");
    return 0;
}

}  // extern "C"
