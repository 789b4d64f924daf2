// A thin layer over unixODBC (the wide-character API throughout): handles,
// diagnostics (passwords never shown), identifier quoting, type mapping.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include "table_io.h"

namespace kelmask {

std::vector<SQLWCHAR> ToSqlW(const std::string &utf8);
std::string FromSqlW(const SQLWCHAR *text, size_t units);

class OdbcConnection {
public:
    // `connection`: a connection string ("Driver=SQLite3;Database=f.db") or a
    // DSN name. psqlODBC and the SQLite driver are connected so that they
    // stream results (UseDeclareFetch=1, StepAPI=1) unless the string sets
    // those keys itself. Throws IoError.
    explicit OdbcConnection(const std::string &connection);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection &) = delete;
    OdbcConnection &operator=(const OdbcConnection &) = delete;

    SQLHDBC Handle() const { return dbc_; }
    const std::string &Described() const { return described_; }
    const std::string &Dbms() const { return dbms_; }
    bool IsSqlite() const;
    bool IsPostgres() const;

    // Quotes one identifier with the driver's quote character (embedded quote
    // characters doubled). Identifiers never reach SQL unquoted.
    std::string Quote(const std::string &identifier) const;
    // Optionally schema-qualified table name, quoted.
    std::string QuoteTable(const std::string &schema, const std::string &table) const;

    void SetAutoCommit(bool on);
    void EndTransaction(bool commit);
    // SQL_TC_... of the driver.
    SQLUSMALLINT TransactionCapable() const { return txnCapable_; }

    // Throws IoError with the diagnostics of `handle` when rc is an error.
    void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string &what) const;

private:
    void Connect(const std::string &text);
    std::string GetInfoText(SQLUSMALLINT info);

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    std::string described_;
    std::string dbms_;
    std::string quote_ = "\"";
    SQLUSMALLINT txnCapable_ = SQL_TC_NONE;
};

// One connection per connection string in this process: a source and a
// target in the same database share it, so SQLite's file lock does not set
// the reader against the writer (the target's transaction covers both).
std::shared_ptr<OdbcConnection> SharedConnection(const std::string &connection);

// Diagnostic records of a handle, one per line, passwords hidden.
std::string OdbcDiagnostics(SQLSMALLINT type, SQLHANDLE handle);

class OdbcStatement {
public:
    explicit OdbcStatement(const OdbcConnection &connection);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement &) = delete;
    OdbcStatement &operator=(const OdbcStatement &) = delete;
    SQLHSTMT Handle() const { return stmt_; }

    void Prepare(const std::string &sql);
    void Execute();
    void ExecDirect(const std::string &sql);
    // Result columns of a prepared or executed statement, mapped to KEL types.
    std::vector<ColumnInfo> DescribeResult();
    // Reads column `index` (1-based) of the current row as text; false for NULL.
    bool GetText(SQLUSMALLINT index, std::string *out);
    void Check(SQLRETURN rc, const std::string &what) const { connection_.Check(rc, SQL_HANDLE_STMT, stmt_, what); }

private:
    const OdbcConnection &connection_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::vector<SQLWCHAR> buffer_;
};

// KEL type of a result column described by ODBC. Character types become
// narrow text (UTF-8 holds every character); SQLite's INTEGER is 64-bit.
ColumnType MapSqlType(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, bool isUnsigned, bool sqlite);
// ODBC SQL type used to bind a parameter of the KEL type.
SQLSMALLINT SqlTypeFor(const ColumnType &type);
// Column type for CREATE TABLE; understood by SQLite, PostgreSQL and most others.
std::string DdlTypeFor(const ColumnType &type, const OdbcConnection &connection);

}  // namespace kelmask
