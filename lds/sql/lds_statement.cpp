// The SELECT statement of a connection: built from the column lists of the
// first VRAXLDSGetData after the connection or after VRAXLDSCloseFetch, and
// prepared once. Every name goes in as the catalogue stores it, quoted; a
// column never described goes in only when it is a valid identifier (or the
// row count COUNT(*)); values are always parameters.
//
//   Select "FIRSTNAME","LASTNAME" From "S"."T" Where "SEQ"=? AND "REGION"=?
#include <new>

#include "lds_state.h"

namespace lds {
namespace {

constexpr const char *kFunction = "VRAXLDSGetData";

// The column's name in SQL; false when it is no valid identifier.
bool ColumnSql(const LdsConnection *c, const LookupColumn *col, bool resultColumn,
               std::u16string *out) {
    if (const LdsColumnInfo *info = InfoByOrdinal(c, col->ordinal)) {
        *out = QuoteIdentifier(info->catalogName, c->quote);
        return true;
    }
    if (!col->lookupColumn) return false;
    std::u16string name = FromUnits(col->lookupColumn->name, KEL_COLUMN_NAME_UNITS);
    if (resultColumn && name == u"COUNT(*)") {
        *out = name;
        return true;
    }
    Identifier id;
    if (!ParseIdentifier(name, &id)) return false;
    *out = IdentifierSql(id, c->quote);
    return true;
}

std::u16string TableSql(const LdsConnection *c) {
    if (c->tableResolved) {
        std::u16string table = QuoteIdentifier(c->catalogTable, c->quote);
        if (c->schema.given && !c->catalogSchema.empty())
            return QuoteIdentifier(c->catalogSchema, c->quote) + u"." + table;
        return table;
    }
    std::u16string table = IdentifierSql(c->table, c->quote);
    return c->schema.given ? IdentifierSql(c->schema, c->quote) + u"." + table : table;
}

}  // namespace

const LdsColumnInfo *InfoByOrdinal(const LdsConnection *connection, int32_t ordinal) {
    if (ordinal <= 0) return nullptr;
    for (const LdsColumnInfo &info : connection->columns)
        if (info.ordinal == ordinal) return &info;
    return nullptr;
}

int32_t BuildStatement(LdsConnection *c, const LookupColumn *resultColumns,
                       const LookupColumn *where) {
    std::u16string text;
    try {
        text = u"Select ";
        bool first = true;
        for (const LookupColumn *col = resultColumns; col; col = col->next) {
            std::u16string name;
            if (!ColumnSql(c, col, true, &name)) return KEL_LDS_ERR_BAD_IDENTIFIER;
            text += (first ? u"" : u",") + name;
            first = false;
        }
        if (first) return KEL_LDS_ERR_NO_COLUMNS;
        text += u" From " + TableSql(c);
        if (where) {
            text += u" Where ";
            for (const LookupColumn *col = where; col; col = col->next) {
                std::u16string name;
                if (!ColumnSql(c, col, false, &name)) return KEL_LDS_ERR_BAD_IDENTIFIER;
                text += name + u"=?" + (col->next ? c->join : u"");
            }
        }
    } catch (const std::bad_alloc &) {
        return KEL_LDS_ERR_ALLOC_STATEMENT;
    }
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c->dbc, &c->stmt))) {
        WriteDiagnostics(c, SQL_HANDLE_DBC, c->dbc, KEL_LDS_ERR_ALLOC_STMT, kFunction);
        c->stmt = SQL_NULL_HSTMT;
        return KEL_LDS_ERR_ALLOC_STMT;
    }
    if (!SQL_SUCCEEDED(SQLPrepareW(c->stmt, reinterpret_cast<SQLWCHAR *>(text.data()), SQL_NTS))) {
        WriteDiagnostics(c, SQL_HANDLE_STMT, c->stmt, KEL_LDS_ERR_PREPARE, kFunction);
        FreeHandleLogged(c, SQL_HANDLE_STMT, c->stmt, c->stmt, SQL_HANDLE_STMT, kFunction);
        c->stmt = SQL_NULL_HSTMT;
        return KEL_LDS_ERR_PREPARE;
    }
    c->statementText = std::move(text);
    c->hasStatement = true;
    return 0;
}

void DropStatement(LdsConnection *c, const char *function) {
    c->statementText.clear();
    if (c->stmt) FreeHandleLogged(c, SQL_HANDLE_STMT, c->stmt, c->stmt, SQL_HANDLE_STMT, function);
    c->stmt = SQL_NULL_HSTMT;
    c->hasStatement = false;
    c->resultOpen = false;
}

}  // namespace lds
