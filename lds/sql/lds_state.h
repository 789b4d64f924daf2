// State of the SQL lookup data source: the process-wide connection list and
// one connection's handles, texts and column information.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kel_lds.h"
#include "kel_provider.h"

namespace lds {

inline constexpr const char *kComponent = "TRX_LDS";
// Characters of the user, password, table, schema and column names; a longer
// text is refused rather than cut (a cut name would address another table).
inline constexpr size_t kNameChars = 128;
// A data source may be a connection string or a file path: more room.
inline constexpr size_t kDataSourceChars = 1024;
// Long character columns (SQL text/CLOB) are read into this many characters.
inline constexpr int32_t kLongTextChars = 255;

// A table, schema or column name as the user gave it: a plain identifier
// (matched in any case) or a quoted one (matched exactly).
struct Identifier {
    std::u16string name;  // without quotes; "" inside quotes stands for one quote
    bool quoted = false;
    bool given = false;
};

// Column information: SQL type, C type used to bind and fetch, ordinal, and
// the name as the catalogue stores it (used in generated statements).
struct LdsColumnInfo {
    int16_t sqlType = 0;
    int16_t cType = 0;
    int32_t ordinal = 0;
    std::u16string catalogName;
};

struct LdsConnection {
    int32_t handle = 0;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    LdsConnection *prev = nullptr;
    LdsConnection *next = nullptr;
    std::vector<LdsColumnInfo> columns;
    std::u16string statementText;
    bool hasStatement = false;
    bool resultOpen = false;
    ControlBlock *cb = nullptr;
    std::u16string join = u" AND ";
    std::u16string user, password, dataSource;
    Identifier table, schema;
    // Names the catalogue reported for the table, once a column was described.
    bool tableResolved = false;
    std::u16string catalogTable, catalogSchema;
    std::u16string quote = u"\"";
    // One indicator per bound parameter; stays in place until the execute.
    std::vector<SQLLEN> indicators;
};

// ---- process-wide list (lds_env.cpp) ---------------------------------------
// Finds an open connection under the list lock: 0, 6158 or 6159 (or a lock
// failure code of the operating-system service).
int32_t FindConnection(int32_t handle, LdsConnection **out);
// Appends a new record with the next handle under the lock.
int32_t AddConnection(LdsConnection *connection);
void RemoveConnection(LdsConnection *connection);
bool LibraryReady();
int32_t LockList();
void UnlockList();

// ---- identifiers (lds_identifier.cpp) ----------------------------------------
bool ParseIdentifier(const std::u16string &text, Identifier *out);
std::u16string QuoteIdentifier(const std::u16string &name, const std::u16string &quote);
// A parsed name as it goes into SQL when the catalogue gave no name for it.
std::u16string IdentifierSql(const Identifier &id, const std::u16string &quote);
bool SameName(const Identifier &id, const std::u16string &catalogName);
std::u16string FromUnits(const kel_utf16 *text, size_t maxUnits);

// ---- diagnostics (lds_diag.cpp) ------------------------------------------------
// Writes the diagnostic records of a handle into the trace (error records of
// the connection's control block); the password never appears in them.
void WriteDiagnostics(const LdsConnection *connection, SQLSMALLINT handleType, SQLHANDLE handle,
                      int32_t code, const char *function, int32_t msgType = VRAX_TRACE_ERROR);
// First SQLSTATE of a handle's diagnostics ("" when none).
std::string FirstSqlState(SQLSMALLINT handleType, SQLHANDLE handle);
void FreeHandleLogged(const LdsConnection *connection, SQLSMALLINT type, SQLHANDLE handle,
                      SQLHANDLE diagHandle, SQLSMALLINT diagType, const char *function);

// ---- statements (lds_statement.cpp) --------------------------------------------
const LdsColumnInfo *InfoByOrdinal(const LdsConnection *connection, int32_t ordinal);
int32_t BuildStatement(LdsConnection *connection, const LookupColumn *resultColumns,
                       const LookupColumn *where);
void DropStatement(LdsConnection *connection, const char *function);

}  // namespace lds
