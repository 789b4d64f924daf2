// VRAXLDSConnect and VRAXLDSDisconnect: connection operands, opening and
// closing the SQL/CLI connection.
//
// The data source operand (VRAX_OPR_LKP_DATABASE) takes three forms:
//  - a connection string (it holds "="), e.g. "Driver=PostgreSQL Unicode;
//    Server=...;Database=..."; the user and password operands, when given,
//    are put in front of it (the first occurrence of a keyword wins);
//  - a file path (it holds "/"): an SQLite database file, opened with the
//    "SQLite3" driver - the embedded default;
//  - otherwise the name of a configured data source, opened with
//    SQLConnectW(data source, user, password).
#include <new>

#include "kel/common.h"

#include "lds_state.h"

namespace lds {
namespace {

constexpr const char *kConnectFunction = "ConnectToTRX";

// Reads the connection operands; 0 or a code for a text that is too long, a
// missing table or a name that is no valid identifier.
int32_t ReadOperands(LdsConnection *c, Operand *operands, int16_t count) {
    std::u16string table, schema;
    Operand *op = operands;
    for (int16_t i = 0; op && i < count; ++i, op = kel::NextInChain(op)) {
        switch (op->id) {
        case VRAX_OPR_LKP_WHERE_JOIN:
            c->join = static_cast<int16_t>(op->value) == VRAX_LKP_JOIN_OR ? u" OR  " : u" AND ";
            break;
        case VRAX_OPR_LKP_TABLE:
            if (op->text) table = FromUnits(op->text, 2 * kNameChars + 3);
            break;
        case VRAX_OPR_LKP_USER:
            if (op->text) c->user = FromUnits(op->text, kNameChars + 1);
            break;
        case VRAX_OPR_LKP_PASSWORD:
            if (op->text) c->password = FromUnits(op->text, kNameChars + 1);
            break;
        case VRAX_OPR_LKP_DATABASE:
            if (op->text) c->dataSource = FromUnits(op->text, kDataSourceChars + 1);
            break;
        case VRAX_OPR_LKP_SCHEMA:
            if (op->text) schema = FromUnits(op->text, kNameChars * 2 + 3);
            break;
        default:
            break;
        }
    }
    if (c->user.size() > kNameChars || c->password.size() > kNameChars ||
        c->dataSource.size() > kDataSourceChars)
        return KEL_LDS_ERR_TEXT_TOO_LONG;
    if (table.empty()) return KEL_LDS_ERR_NO_TABLE;
    if (!ParseIdentifier(table, &c->table)) return KEL_LDS_ERR_BAD_IDENTIFIER;
    if (!schema.empty() && !ParseIdentifier(schema, &c->schema)) return KEL_LDS_ERR_BAD_IDENTIFIER;
    if (c->table.name.size() > kNameChars || c->schema.name.size() > kNameChars)
        return KEL_LDS_ERR_TEXT_TOO_LONG;
    return 0;
}

// Value of a connection-string keyword; in braces when it holds a character
// that could end it or start another keyword (not every driver reads braces,
// so plain values stay plain).
std::u16string Braced(const std::u16string &value) {
    if (value.find_first_of(u";{}=") == std::u16string::npos && !value.empty() &&
        value.front() != u' ' && value.back() != u' ')
        return value;
    std::u16string out = u"{";
    for (char16_t ch : value) {
        out.push_back(ch);
        if (ch == u'}') out.push_back(u'}');
    }
    return out + u"}";
}

SQLRETURN ConnectDriver(LdsConnection *c) {
    std::u16string text;
    bool isPath = c->dataSource.find(u'=') == std::u16string::npos;
    if (!c->user.empty()) text += u"UID=" + Braced(c->user) + u";";
    if (!c->password.empty()) text += u"PWD=" + Braced(c->password) + u";";
    if (isPath) text += u"DRIVER=SQLite3;DATABASE=" + Braced(c->dataSource) + u";";
    else text += c->dataSource;
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQLDriverConnectW(c->dbc, nullptr,
                                     reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(text.c_str())),
                                     SQL_NTS, nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
    // The text held the password: wipe it before it is freed.
    for (char16_t &ch : text) ch = 0;
    return rc;
}

SQLWCHAR *Sql(std::u16string &text) { return reinterpret_cast<SQLWCHAR *>(text.data()); }

// Attribute 1252 belongs to the client the data source was first written
// for. unixODBC keeps an attribute it does not know until the connection is
// made; a driver that does not know it answers HY092 or HYC00. Neither is a
// failure of the connection: the answer goes into the trace as a warning.
bool AttributeNotKnown(LdsConnection *c) {
    std::string state = FirstSqlState(SQL_HANDLE_DBC, c->dbc);
    return state == "HY092" || state == "HYC00" || state == "HY024";
}

void FreeOpened(LdsConnection *c) {
    FreeHandleLogged(c, SQL_HANDLE_DBC, c->dbc, c->dbc, SQL_HANDLE_DBC, kConnectFunction);
    FreeHandleLogged(c, SQL_HANDLE_ENV, c->env, c->env, SQL_HANDLE_ENV, kConnectFunction);
    c->dbc = SQL_NULL_HDBC;
    c->env = SQL_NULL_HENV;
}

int32_t OpenConnection(LdsConnection *c) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &c->env))) {
        c->env = SQL_NULL_HENV;
        return KEL_LDS_ERR_ALLOC_ENV;
    }
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(c->env, SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        WriteDiagnostics(c, SQL_HANDLE_ENV, c->env, KEL_LDS_ERR_ENV_ATTR, kConnectFunction);
        FreeOpened(c);
        return KEL_LDS_ERR_ENV_ATTR;
    }
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, c->env, &c->dbc))) {
        WriteDiagnostics(c, SQL_HANDLE_ENV, c->env, KEL_LDS_ERR_ALLOC_DBC, kConnectFunction);
        c->dbc = SQL_NULL_HDBC;
        FreeOpened(c);
        return KEL_LDS_ERR_ALLOC_DBC;
    }
    SQLRETURN rc = SQLSetConnectAttrW(c->dbc, 1252, reinterpret_cast<SQLPOINTER>(1), SQL_IS_INTEGER);
    if (rc == SQL_SUCCESS_WITH_INFO || (rc == SQL_ERROR && AttributeNotKnown(c))) {
        WriteDiagnostics(c, SQL_HANDLE_DBC, c->dbc, 0, kConnectFunction, VRAX_TRACE_WARNING);
    } else if (rc != SQL_SUCCESS) {
        WriteDiagnostics(c, SQL_HANDLE_DBC, c->dbc, rc, kConnectFunction);
        FreeOpened(c);
        return rc;
    }
    if (c->dataSource.find(u'=') != std::u16string::npos ||
        c->dataSource.find(u'/') != std::u16string::npos) {
        rc = ConnectDriver(c);
    } else {
        rc = SQLConnectW(c->dbc, Sql(c->dataSource), SQL_NTS, Sql(c->user), SQL_NTS,
                         Sql(c->password), SQL_NTS);
    }
    if (!SQL_SUCCEEDED(rc)) {
        WriteDiagnostics(c, SQL_HANDLE_DBC, c->dbc, KEL_LDS_ERR_CONNECT, kConnectFunction);
        FreeOpened(c);
        return KEL_LDS_ERR_CONNECT;
    }
    // The quote character of the driver; SQL's double quote when it has none.
    SQLWCHAR quote[8] = {0};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(c->dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)) &&
        quote[0] != 0 && quote[0] != u' ')
        c->quote = FromUnits(reinterpret_cast<const kel_utf16 *>(quote), 7);
    return 0;
}

void Wipe(std::u16string *secret) {
    for (char16_t &ch : *secret) ch = 0;
    secret->clear();
}

void Release(LdsConnection *c) {
    Wipe(&c->password);
    delete c;
}

}  // namespace
}  // namespace lds

using namespace lds;

extern "C" {

KEL_EXPORT int32_t VRAXLDSConnect(ControlBlock *cb, int32_t *handle, Operand *operands,
                                  int16_t operandCount) {
    if (!handle) return KEL_LDS_ERR_NO_HANDLE_OUT;
    if (!LibraryReady()) return KEL_LDS_ERR_NOT_INITIALISED;
    LdsConnection *c = new (std::nothrow) LdsConnection;
    if (!c) return KEL_LDS_ERR_ALLOC_CONNECTION;
    c->cb = cb;
    int32_t rc = ReadOperands(c, operands, operandCount);
    if (rc == 0) rc = OpenConnection(c);
    if (rc == 0) rc = AddConnection(c);
    if (rc != 0) {
        if (c->dbc) {
            SQLDisconnect(c->dbc);
            FreeOpened(c);
        }
        Release(c);
        return rc;
    }
    // Kept only as long as the connection needs it to reconnect: never.
    Wipe(&c->password);
    *handle = c->handle;
    return 0;
}

KEL_EXPORT int32_t VRAXLDSDisconnect(int32_t handle) {
    LdsConnection *c = nullptr;
    if (int32_t rc = FindConnection(handle, &c)) return rc;
    if (int32_t rc = LockList()) return rc;
    RemoveConnection(c);
    UnlockList();
    c->columns.clear();
    const char *function = "VRAXLDSDisconnect";
    // A statement the caller did not end goes with the connection.
    if (c->stmt) FreeHandleLogged(c, SQL_HANDLE_STMT, c->stmt, c->stmt, SQL_HANDLE_STMT, function);
    c->stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLDisconnect(c->dbc)))
        WriteDiagnostics(c, SQL_HANDLE_DBC, c->dbc, -1, function);
    FreeHandleLogged(c, SQL_HANDLE_DBC, c->dbc, c->dbc, SQL_HANDLE_DBC, function);
    FreeHandleLogged(c, SQL_HANDLE_ENV, c->env, c->env, SQL_HANDLE_ENV, function);
    Release(c);
    return 0;
}

}  // extern "C"
