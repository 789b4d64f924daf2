// A SQLite table written through libsqlite3 in one transaction: the rows,
// a table the job created and the rows a replace deleted become visible
// together with the commit at the end of a successful job; a failed job
// rolls everything back.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "columns.h"
#include "endpoints.h"
#include "sql_text.h"
#include "sqlite_db.h"

namespace kelmask {

namespace {

class SqliteTarget : public RowTarget {
public:
    explicit SqliteTarget(const Endpoint &e)
        : endpoint_(e), name_(QuoteIdentifier(e.table, "table")), described_(e.path + " table " + name_) {
        // A missing file is made by Begin, so that `check` leaves none behind;
        // its folder must be writable now.
        if (access(e.path.c_str(), F_OK) == 0) {
            db_ = SqliteDb::Open(e.path, false);
            return;
        }
        std::string folder = e.path.find('/') == std::string::npos ? "." : e.path.substr(0, e.path.rfind('/') + 1);
        if (access(folder.c_str(), W_OK) != 0)
            throw IoError(e.path + ": cannot create the database in " + folder + ": " + std::strerror(errno));
    }

    ~SqliteTarget() override {
        insert_.reset();
        if (db_ && began_ && !committed_) sqlite3_exec(db_->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }

    void Begin(const std::vector<ColumnInfo> &columns) override {
        columns_ = columns;
        if (!db_) db_ = SqliteDb::Open(endpoint_.path, true);
        // The write lock at once: another writer makes the job fail now,
        // not after every row was read.
        db_->Exec("BEGIN IMMEDIATE", Describe() + ": starting the transaction");
        began_ = true;
        std::vector<ColumnInfo> existing;
        bool exists = Exists(&existing);
        if (exists && endpoint_.ifExists == IfExists::Fail)
            throw IoError(Describe() + ": the table exists (if_exists: fail)");
        // Columns are written by name; an existing table must have them all.
        std::string names;
        for (const ColumnInfo &c : columns) {
            std::string name = c.name;
            if (exists) {
                int k = FindColumn(existing, c.name);
                if (k < 0) throw IoError(Describe() + ": the existing table has no column '" + c.name + "'");
                name = existing[static_cast<size_t>(k)].name;
            }
            names += (names.empty() ? "" : ", ") + QuoteIdentifier(name, "column");
        }
        if (!exists) {
            std::string sql = "CREATE TABLE " + name_ + " (";
            for (size_t i = 0; i < columns.size(); ++i)
                sql += (i ? ", " : "") + QuoteIdentifier(columns[i].name, "column") + " " +
                       CreateColumnType(columns[i].type, SqlDialect::Sqlite);
            db_->Exec(sql + ")", Describe() + ": creating the table");
        } else if (endpoint_.ifExists == IfExists::Replace) {
            db_->Exec("DELETE FROM " + name_, Describe() + ": deleting the rows (if_exists: replace)");
        }
        std::string sql = "INSERT INTO " + name_ + " (" + names + ") VALUES (";
        for (size_t i = 0; i < columns.size(); ++i) sql += i ? ", ?" : "?";
        insert_ = std::make_unique<SqliteStatement>(*db_, sql + ")", Describe() + ": preparing the insert");
    }

    void Write(const TextRow &row) override {
        sqlite3_stmt *s = insert_->Handle();
        static const std::optional<std::string> kNull;
        for (size_t i = 0; i < columns_.size(); ++i)
            Bind(s, static_cast<int>(i + 1), columns_[i].type, i < row.size() ? row[i] : kNull);
        insert_->Step(described_, "inserting a row");
        sqlite3_reset(s);
    }

    void Commit() override {
        insert_.reset();
        db_->Exec("COMMIT", Describe() + ": commit");
        committed_ = true;
    }

    std::string Describe() const override { return described_; }
    const void *Connection() const override { return db_.get(); }

private:
    // Numbers are bound as numbers, so a table whose columns declare no type
    // stores them as numbers too; the row's text stays alive during the step.
    static void Bind(sqlite3_stmt *s, int index, const ColumnType &type, const std::optional<std::string> &value) {
        if (!value) {
            sqlite3_bind_null(s, index);
            return;
        }
        const std::string &text = *value;
        switch (type.code) {
            case KEL_DT_INT8: case KEL_DT_UINT8: case KEL_DT_INT16: case KEL_DT_UINT16:
            case KEL_DT_INT32: case KEL_DT_UINT32: case KEL_DT_INT64: {
                sqlite3_int64 n = 0;
                auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
                if (ec == std::errc() && end == text.data() + text.size()) {
                    sqlite3_bind_int64(s, index, n);
                    return;
                }
                break;
            }
            case KEL_DT_FLOAT: case KEL_DT_DOUBLE: {
                char *end = nullptr;
                double d = std::strtod(text.c_str(), &end);
                if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(d)) {
                    sqlite3_bind_double(s, index, d);
                    return;
                }
                break;
            }
        }
        sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }

    bool Exists(std::vector<ColumnInfo> *columns) {
        sqlite3_stmt *probe = nullptr;
        std::string sql = "SELECT * FROM " + name_;
        if (sqlite3_prepare_v2(db_->Handle(), sql.c_str(), -1, &probe, nullptr) != SQLITE_OK) {
            std::string message = sqlite3_errmsg(db_->Handle());
            if (message.rfind("no such table", 0) == 0) return false;
            throw IoError(Describe() + ": " + message);
        }
        for (int i = 0; i < sqlite3_column_count(probe); ++i) {
            ColumnInfo c;
            c.name = sqlite3_column_name(probe, i);
            columns->push_back(c);
        }
        sqlite3_finalize(probe);
        return true;
    }

    Endpoint endpoint_;
    std::shared_ptr<SqliteDb> db_;
    std::string name_, described_;
    std::vector<ColumnInfo> columns_;
    std::unique_ptr<SqliteStatement> insert_;
    bool began_ = false, committed_ = false;
};

}  // namespace

std::unique_ptr<RowTarget> OpenSqliteTarget(const Endpoint &endpoint) { return std::make_unique<SqliteTarget>(endpoint); }

}  // namespace kelmask
