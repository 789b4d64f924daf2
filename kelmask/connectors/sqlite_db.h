// A SQLite database opened through libsqlite3, and its prepared statements.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

#include "table_io.h"

namespace kelmask {

class SqliteDb {
public:
    // One connection per database file and thread: a source and a target
    // in the same file share it, so the reader's lock never blocks
    // the writer's commit (the target's transaction covers both).
    // `create`: make the file when it is missing. Throws IoError.
    static std::shared_ptr<SqliteDb> Open(const std::string &path, bool create);
    ~SqliteDb();
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    sqlite3 *Handle() const { return db_; }
    const std::string &Path() const { return path_; }
    // Runs statements that return no rows; throws IoError "<what>: <error>".
    void Exec(const std::string &sql, const std::string &what);
    // "<what>: <the database's message for the last failure>".
    std::string Error(const std::string &what) const;

private:
    SqliteDb(sqlite3 *db, std::string path) : db_(db), path_(std::move(path)) {}
    sqlite3 *db_;
    std::string path_;
};

class SqliteStatement {
public:
    // Prepares one statement; text after it other than blanks and comments
    // is refused. Throws IoError.
    SqliteStatement(const SqliteDb &db, const std::string &sql, const std::string &what);
    ~SqliteStatement() { sqlite3_finalize(stmt_); }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    sqlite3_stmt *Handle() const { return stmt_; }
    // SQLITE_ROW or SQLITE_DONE; anything else throws IoError
    // "<what>: <doing>: <error>" (the text is made only then: rows step
    // through here).
    int Step(std::string_view what, std::string_view doing = {});

private:
    const SqliteDb &db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// KEL type of a column declared with `declared` (NULL for an expression),
// after SQLite's own affinity rules: INT -> 64-bit integer; CHAR, CLOB,
// TEXT, BLOB or nothing -> text; REAL, FLOA, DOUB -> double (SQLite's REAL
// has 64 bits); DATE, TIME, DATETIME and TIMESTAMP -> their KEL types;
// DECIMAL(P,S) and NUMERIC(P,S) -> decimal; anything else -> decimal(38,0).
ColumnType SqliteColumnType(const char *declared);

}  // namespace kelmask
