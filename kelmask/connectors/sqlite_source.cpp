// A SQLite table or query read through libsqlite3, one row per step: memory
// stays the same whatever the size of the table.
#include <charconv>

#include "endpoints.h"
#include "sql_text.h"
#include "sqlite_db.h"

namespace kelmask {

namespace {

class SqliteSource : public RowSource {
public:
    explicit SqliteSource(const Endpoint &e) : db_(SqliteDb::Open(e.path, false)) {
        name_ = e.query.empty() ? QuoteIdentifier(e.table, "table") : "";
        described_ = db_->Path() + (e.query.empty() ? " table " + name_ : " query");
        statement_ = std::make_unique<SqliteStatement>(*db_, e.query.empty() ? "SELECT * FROM " + name_ : e.query,
                                                       described_);
        // A source only reads: a query that would change the database is refused.
        if (!sqlite3_stmt_readonly(statement_->Handle()))
            throw IoError(described_ + ": the query would change the database; a source query only reads");
        int count = sqlite3_column_count(statement_->Handle());
        if (count == 0) throw IoError(described_ + ": the result has no columns");
        for (int i = 0; i < count; ++i) {
            ColumnInfo c;
            const char *name = sqlite3_column_name(statement_->Handle(), i);
            c.name = name ? name : "";
            c.type = SqliteColumnType(sqlite3_column_decltype(statement_->Handle(), i));
            columns_.push_back(c);
        }
    }

    bool Next(TextRow *row, std::string *) override {
        if (finished_) return false;
        if (!started_) Start();
        sqlite3_stmt *s = statement_->Handle();
        if (statement_->Step(described_, "reading") == SQLITE_DONE) {
            // Reset at once: the read lock goes, and a writer may commit.
            sqlite3_reset(s);
            finished_ = true;
            return false;
        }
        row->resize(columns_.size());
        for (size_t i = 0; i < columns_.size(); ++i) {
            int k = static_cast<int>(i);
            std::optional<std::string> &value = (*row)[i];
            switch (sqlite3_column_type(s, k)) {
                case SQLITE_NULL: value.reset(); break;
                case SQLITE_INTEGER: SetNumber(&value, sqlite3_column_int64(s, k)); break;
                case SQLITE_FLOAT: SetNumber(&value, sqlite3_column_double(s, k)); break;
                default: {
                    // Text (and blobs) as stored: UTF-8 is checked with the column.
                    const unsigned char *text = sqlite3_column_text(s, k);
                    int bytes = sqlite3_column_bytes(s, k);
                    if (!text) throw IoError(db_->Error(described_ + ": reading"));
                    if (!value) value.emplace();
                    value->assign(reinterpret_cast<const char *>(text), static_cast<size_t>(bytes));
                }
            }
        }
        ++read_;
        return true;
    }

    double FractionDone() const override {
        return total_ > 0 ? std::min(1.0, static_cast<double>(read_) / static_cast<double>(total_)) : -1;
    }
    std::string Describe() const override { return described_; }
    const void *Connection() const override { return db_.get(); }

private:
    // Numbers in their shortest exact form: a double reads back to the same bits.
    template <typename T>
    static void SetNumber(std::optional<std::string> *value, T number) {
        char buffer[32];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
        if (!*value) value->emplace();
        (*value)->assign(buffer, ec == std::errc() ? static_cast<size_t>(end - buffer) : 0);
    }

    void Start() {
        started_ = true;
        if (name_.empty()) return;
        // Row count for the progress display only; its failure is harmless.
        try {
            SqliteStatement count(*db_, "SELECT COUNT(*) FROM " + name_, "counting rows");
            if (count.Step("counting rows") == SQLITE_ROW) total_ = sqlite3_column_int64(count.Handle(), 0);
        } catch (const IoError &) {
            total_ = 0;
        }
    }

    std::shared_ptr<SqliteDb> db_;
    std::unique_ptr<SqliteStatement> statement_;
    std::string name_, described_;
    bool started_ = false, finished_ = false;
    long long total_ = 0, read_ = 0;
};

}  // namespace

std::unique_ptr<RowSource> OpenSqliteSource(const Endpoint &endpoint) { return std::make_unique<SqliteSource>(endpoint); }

}  // namespace kelmask
