/*
 * Wraps the ODBC wide-character API for the connectors. It converts UTF-8 text to and from
 * SQLWCHAR, opens an environment and a connection, quotes identifiers, runs statements, reads
 * columns as text, and maps ODBC SQL types to the framework's column types and back.
 * OdbcConnection owns its environment and connection handles. An OdbcStatement keeps a reference
 * to its connection, so the connection must outlive it. Both report failures through Check, which
 * throws IoError carrying the driver's diagnostics with secrets hidden. SharedConnection hands out
 * one live connection per connection string.
 */
#include "odbc_conn.h"

#include <cstring>
#include <map>

#include "sql_text.h"
#include "text_util.h"

namespace kelmask {

// Throws on invalid UTF-8. The appended 0 ends the text, so data() can be passed with SQL_NTS.
std::vector<SQLWCHAR> ToSqlW(const std::string &utf8) {
    std::u16string wide;
    if (!Utf8ToUtf16(utf8, &wide)) throw IoError("text is not valid UTF-8: " + utf8);
    std::vector<SQLWCHAR> out(wide.begin(), wide.end());
    out.push_back(0);
    return out;
}

std::string FromSqlW(const SQLWCHAR *text, size_t units) {
    std::u16string wide(text, text + units);
    return Utf16ToUtf8(wide);
}

// Gathers up to 20 diagnostic records and stops at the first one not returned successfully. Each
// becomes "[state] message", and records are joined with "; ". The reported length is ignored:
// counting up to the NUL keeps the text inside the buffer even when the driver truncated it.
std::string OdbcDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string out;
    for (SQLSMALLINT i = 1; i <= 20; ++i) {
        SQLWCHAR state[6] = {0}, message[1024] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, message,
                                      static_cast<SQLSMALLINT>(sizeof message / sizeof message[0]), &length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        size_t units = 0;
        while (units < sizeof message / sizeof message[0] && message[units]) ++units;
        if (!out.empty()) out += "; ";
        out += "[" + FromSqlW(state, 5) + "] " + HideSecrets(FromSqlW(message, units));
    }
    return out.empty() ? "no diagnostics" : out;
}

OdbcConnection::OdbcConnection(const std::string &connection) {
    described_ = HideSecrets(connection);
    // A string without '=' is taken as a data source name, so "sales" becomes "DSN=sales".
    std::string text = connection.find('=') == std::string::npos ? "DSN=" + connection : connection;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
        throw IoError("cannot allocate an ODBC environment");
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // A throwing constructor runs no destructor, so each failure path frees the handles already
    // allocated itself.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        throw IoError("cannot allocate an ODBC connection");
    }
    std::vector<SQLWCHAR> wide = ToSqlW(text);
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, wide.data(), SQL_NTS, nullptr, 0, &outLength,
                                     SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        std::string diag = OdbcDiagnostics(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        throw IoError("cannot connect to " + described_ + ": " + diag);
    }
    // Set only after a successful connect, so the destructor disconnects only a live connection.
    connected_ = true;
    dbms_ = GetInfoText(SQL_DBMS_NAME);
    std::string q = GetInfoText(SQL_IDENTIFIER_QUOTE_CHAR);
    // A single space from the driver means identifiers cannot be quoted; quote_ then keeps its
    // initial value.
    if (!q.empty() && q != " ") quote_ = q;
    SQLUSMALLINT txn = SQL_TC_NONE;
    // If the query fails, txnCapable_ keeps its initial value.
    if (SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_TXN_CAPABLE, &txn, sizeof txn, nullptr))) txnCapable_ = txn;
}

std::shared_ptr<OdbcConnection> SharedConnection(const std::string &connection) {
    // Holds weak pointers keyed by the exact connection string. A connection lives only while some
    // caller holds it; once all release it, the next call opens a new one. Entries stay in the
    // map.
    static std::map<std::string, std::weak_ptr<OdbcConnection>> open;
    std::weak_ptr<OdbcConnection> &slot = open[connection];
    std::shared_ptr<OdbcConnection> shared = slot.lock();
    if (!shared) {
        shared = std::make_shared<OdbcConnection>(connection);
        slot = shared;
    }
    return shared;
}

// Teardown runs in reverse order of setup: disconnect, then free the connection handle, then the
// environment.
OdbcConnection::~OdbcConnection() {
    if (connected_) SQLDisconnect(dbc_);
    if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

std::string OdbcConnection::GetInfoText(SQLUSMALLINT info) {
    SQLWCHAR buffer[256] = {0};
    SQLSMALLINT length = 0;
    // The buffer length is passed in bytes, one unit short, so the last unit stays 0 and the count
    // below always stops. On failure the result is "".
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc_, info, buffer, sizeof buffer - sizeof(SQLWCHAR), &length))) return "";
    size_t units = 0;
    while (units < 255 && buffer[units]) ++units;
    return FromSqlW(buffer, units);
}

bool OdbcConnection::IsSqlite() const { return dbms_.find("SQLite") != std::string::npos; }
bool OdbcConnection::IsPostgres() const { return dbms_.find("PostgreSQL") != std::string::npos; }

// Each occurrence of quote_ inside the name is doubled. With quote_ '"', the name a"b becomes
// "a""b".
std::string OdbcConnection::Quote(const std::string &identifier) const {
    if (identifier.find('\0') != std::string::npos) throw IoError("identifier contains a NUL character");
    std::string out = quote_;
    for (size_t i = 0; i < identifier.size(); ++i) {
        if (identifier.compare(i, quote_.size(), quote_) == 0) {
            out += quote_ + quote_;
            i += quote_.size() - 1;
        } else {
            out.push_back(identifier[i]);
        }
    }
    return out + quote_;
}

std::string OdbcConnection::QuoteTable(const std::string &schema, const std::string &table) const {
    return schema.empty() ? Quote(table) : Quote(schema) + "." + Quote(table);
}

void OdbcConnection::Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string &what) const {
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
    throw IoError(described_ + ": " + what + ": " + OdbcDiagnostics(type, handle));
}

void OdbcConnection::SetAutoCommit(bool on) {
    SQLRETURN rc = SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT,
                                      reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
    Check(rc, SQL_HANDLE_DBC, dbc_, "setting auto-commit");
}

void OdbcConnection::EndTransaction(bool commit) {
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
    Check(rc, SQL_HANDLE_DBC, dbc_, commit ? "commit" : "rollback");
}

OdbcStatement::OdbcStatement(const OdbcConnection &connection) : connection_(connection) {
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &stmt_);
    // There is no statement handle yet, so a failure is reported against the connection handle.
    connection.Check(rc, SQL_HANDLE_DBC, connection.Handle(), "allocating a statement");
}

OdbcStatement::~OdbcStatement() {
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void OdbcStatement::Prepare(const std::string &sql) {
    std::vector<SQLWCHAR> wide = ToSqlW(sql);
    Check(SQLPrepareW(stmt_, wide.data(), SQL_NTS), "preparing " + sql);
}

void OdbcStatement::Execute() { Check(SQLExecute(stmt_), "executing a statement"); }

void OdbcStatement::ExecDirect(const std::string &sql) {
    std::vector<SQLWCHAR> wide = ToSqlW(sql);
    Check(SQLExecDirectW(stmt_, wide.data(), SQL_NTS), "executing " + sql);
}

std::vector<ColumnInfo> OdbcStatement::DescribeResult() {
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(stmt_, &count), "counting result columns");
    std::vector<ColumnInfo> columns;
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        SQLWCHAR name[512] = {0};
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        // A name longer than the buffer is truncated. nameLength then reports the full length,
        // hence the clamp to 511.
        Check(SQLDescribeColW(stmt_, i, name, 511, &nameLength, &sqlType, &size, &digits, &nullable),
              "describing result column " + std::to_string(i));
        SQLLEN isUnsigned = SQL_FALSE;
        // If the attribute cannot be read, isUnsigned stays SQL_FALSE and the column is treated as
        // signed.
        SQLColAttributeW(stmt_, i, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
        ColumnInfo c;
        c.name = FromSqlW(name, static_cast<size_t>(nameLength < 511 ? nameLength : 511));
        c.type = MapSqlType(sqlType, size, digits, isUnsigned == SQL_TRUE, connection_.IsSqlite());
        columns.push_back(c);
    }
    return columns;
}

// Reads the value in parts through a reused 4096-unit buffer, and each part holds at most 4095
// units plus a terminator. Returns false for NULL and leaves *out unchanged. Example: a 10000-unit
// value reports 20000 bytes, so 4095 units are taken with info; then 11810 bytes, so 4095 more;
// then 1810 units with SQL_SUCCESS.
bool OdbcStatement::GetText(SQLUSMALLINT index, std::string *out) {
    if (buffer_.empty()) buffer_.resize(4096);
    std::u16string wide;
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(stmt_, index, SQL_C_WCHAR, buffer_.data(),
                                  static_cast<SQLLEN>(buffer_.size() * sizeof(SQLWCHAR)), &indicator);
        if (rc == SQL_NO_DATA) break;
        Check(rc, "reading column " + std::to_string(index));
        if (indicator == SQL_NULL_DATA) return false;
        size_t room = buffer_.size() - 1;
        // When the total is unknown or larger than the buffer, the buffer is full minus its
        // terminator.
        size_t units = (indicator == SQL_NO_TOTAL || indicator / static_cast<SQLLEN>(sizeof(SQLWCHAR)) >
                                                           static_cast<SQLLEN>(room))
                           ? room
                           : static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
        wide.append(buffer_.begin(), buffer_.begin() + static_cast<long>(units));
        if (rc == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more parts follow
        // A short part means nothing remains, even if the driver returned with info.
        if (units < room) break;
    }
    *out = Utf16ToUtf8(wide);
    return true;
}

// SQLite integers are 64-bit whatever the declared type, so its INTEGER maps to INT64.
ColumnType MapSqlType(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, bool isUnsigned, bool sqlite) {
    ColumnType t;
    t.length = 0;
    switch (sqlType) {
        case SQL_TINYINT: t.code = isUnsigned ? KEL_DT_UINT8 : KEL_DT_INT8; return t;
        case SQL_BIT: t.code = KEL_DT_UINT8; return t;
        case SQL_SMALLINT: t.code = isUnsigned ? KEL_DT_UINT16 : KEL_DT_INT16; return t;
        case SQL_INTEGER:
            t.code = sqlite ? KEL_DT_INT64 : isUnsigned ? KEL_DT_UINT32 : KEL_DT_INT32;
            return t;
        case SQL_BIGINT: t.code = isUnsigned ? KEL_DT_UINT64 : KEL_DT_INT64; return t;
        case SQL_REAL: t.code = KEL_DT_FLOAT; return t;
        case SQL_FLOAT: case SQL_DOUBLE: t.code = KEL_DT_DOUBLE; return t;
        case SQL_DECIMAL: case SQL_NUMERIC:
            t.code = KEL_DT_DECIMAL;
            // Precision outside 1..38 becomes 38, and a scale outside 0..precision becomes 0. For
            // example, NUMERIC(50,2) maps to precision 38, scale 2.
            t.precision = size >= 1 && size <= 38 ? static_cast<int32_t>(size) : 38;
            t.scale = digits >= 0 && digits <= t.precision ? digits : 0;
            return t;
        case SQL_TYPE_DATE: case SQL_DATE: t.code = KEL_DT_DATE; return t;
        case SQL_TYPE_TIME: case SQL_TIME: t.code = KEL_DT_TIME; return t;
        case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: t.code = KEL_DT_TIMESTAMP; return t;
        default:
            // Character types, and anything else (GUIDs, intervals...) read as text.
            t.code = KEL_DT_CHARZ;
            // An unknown size (0), or one above kMaxTextLength, becomes kMaxTextLength.
            t.length = size >= 1 && size <= static_cast<SQLULEN>(kMaxTextLength) ? static_cast<int32_t>(size)
                                                                                  : kMaxTextLength;
            return t;
    }
}

// Each type maps to a SQL type that holds all its values. Unsigned types widen one step, and
// UINT64, having no wider integer type, goes to DECIMAL.
SQLSMALLINT SqlTypeFor(const ColumnType &type) {
    switch (type.code) {
        case KEL_DT_INT8: case KEL_DT_UINT8: case KEL_DT_INT16: return SQL_SMALLINT;
        case KEL_DT_UINT16: case KEL_DT_INT32: return SQL_INTEGER;
        case KEL_DT_UINT32: case KEL_DT_INT64: return SQL_BIGINT;
        case KEL_DT_UINT64: case KEL_DT_DECIMAL: return SQL_DECIMAL;
        case KEL_DT_FLOAT: return SQL_REAL;
        case KEL_DT_DOUBLE: return SQL_DOUBLE;
        case KEL_DT_DATE: return SQL_TYPE_DATE;
        case KEL_DT_TIME: return SQL_TYPE_TIME;
        case KEL_DT_TIMESTAMP: return SQL_TYPE_TIMESTAMP;
        case KEL_DT_WCHARZ: case KEL_DT_DATE_WCHARZ: return SQL_WVARCHAR;
        default: return SQL_VARCHAR;
    }
}

// The dialect is chosen from the DBMS name the driver reported at connect time.
std::string DdlTypeFor(const ColumnType &type, const OdbcConnection &connection) {
    return CreateColumnType(type, connection.IsSqlite()     ? SqlDialect::Sqlite
                                  : connection.IsPostgres() ? SqlDialect::Postgres
                                                            : SqlDialect::Other);
}

}  // namespace kelmask
