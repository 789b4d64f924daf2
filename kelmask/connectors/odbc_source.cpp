// A database table or query read through ODBC.
#include "endpoints.h"
#include "odbc_conn.h"

namespace kelmask {

namespace {

class OdbcSource : public RowSource {
public:
    explicit OdbcSource(const Endpoint &e)
        : shared_(SharedConnection(e.connection)), connection_(*shared_), statement_(connection_) {
        name_ = e.query.empty() ? connection_.QuoteTable(e.schema, e.table) : "";
        sql_ = e.query.empty() ? "SELECT * FROM " + name_ : e.query;
        described_ = connection_.Described() + (e.query.empty() ? " table " + name_ : " query");
        // Preparing describes the result without reading a row.
        statement_.Prepare(sql_);
        columns_ = statement_.DescribeResult();
        if (columns_.empty()) throw IoError(described_ + ": the result has no columns");
    }

    bool Next(TextRow *row, std::string *) override {
        if (!started_) Start();
        if (finished_) return false;
        SQLRETURN rc = SQLFetch(statement_.Handle());
        if (rc == SQL_NO_DATA) {
            // Close the cursor at once: a target in the same database may
            // need the read lock gone to commit (SQLite).
            SQLFreeStmt(statement_.Handle(), SQL_CLOSE);
            finished_ = true;
            return false;
        }
        statement_.Check(rc, "fetching a row");
        row->assign(columns_.size(), std::nullopt);
        std::string text;
        for (size_t i = 0; i < columns_.size(); ++i)
            if (statement_.GetText(static_cast<SQLUSMALLINT>(i + 1), &text)) (*row)[i] = text;
        ++read_;
        return true;
    }

    double FractionDone() const override {
        return total_ > 0 ? static_cast<double>(read_) / static_cast<double>(total_) : -1;
    }
    std::string Describe() const override { return described_; }

private:
    void Start() {
        started_ = true;
        if (!name_.empty()) {
            // Row count for the progress display only; its failure is harmless.
            try {
                OdbcStatement count(connection_);
                count.ExecDirect("SELECT COUNT(*) FROM " + name_);
                std::string text;
                if (SQL_SUCCEEDED(SQLFetch(count.Handle())) && count.GetText(1, &text)) total_ = std::stoll(text);
            } catch (const std::exception &) {
                total_ = 0;
            }
        }
        statement_.Execute();
    }

    std::shared_ptr<OdbcConnection> shared_;
    OdbcConnection &connection_;
    OdbcStatement statement_;
    std::string name_, sql_, described_;
    bool started_ = false, finished_ = false;
    long long total_ = 0, read_ = 0;
};

}  // namespace

std::unique_ptr<RowSource> OpenOdbcSource(const Endpoint &endpoint) { return std::make_unique<OdbcSource>(endpoint); }

}  // namespace kelmask
