// A database table or query read through ODBC in blocks of rows (row
// arrays bound column by column): one round trip per block, and memory
// bounded by the block, not by the table (the drivers are asked to stream:
// UseDeclareFetch for psqlODBC, StepAPI for the SQLite driver).
#include <algorithm>

#include "endpoints.h"
#include "odbc_conn.h"
#include "text_util.h"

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
        for (;;) {
            if (finished_) return false;
            if (position_ >= fetched_ && !FetchBlock()) return false;
            size_t k = position_++;
            SQLUSMALLINT status = statuses_[k];
            if (status == SQL_ROW_NOROW || status == SQL_ROW_DELETED) continue;
            if (status == SQL_ROW_ERROR)
                throw IoError(described_ + ": fetching a row: " + OdbcDiagnostics(SQL_HANDLE_STMT, statement_.Handle()));
            row->resize(columns_.size());
            for (size_t c = 0; c < columns_.size(); ++c) ReadValue(c, k, &(*row)[c]);
            ++read_;
            return true;
        }
    }

    double FractionDone() const override {
        return total_ > 0 ? static_cast<double>(read_) / static_cast<double>(total_) : -1;
    }
    std::string Describe() const override { return described_; }
    const void *Connection() const override { return shared_.get(); }

private:
    // Bytes of bound buffers a block may take; a block has at most kMaxBlock rows.
    static constexpr size_t kBlockBytes = 8 << 20;
    static constexpr size_t kMaxBlock = 1000;

    // UTF-16 units bound per value: a text column's characters may each
    // take two units; numbers, dates and times take fewer than 64.
    static size_t Units(const ColumnType &t) {
        return IsCharzText(t.code) || IsWcharzText(t.code) ? 2 * static_cast<size_t>(std::max(t.length, 1)) + 1 : 64;
    }

    void Bind() {
        SQLHSTMT h = statement_.Handle();
        size_t rowBytes = 0;
        for (const ColumnInfo &c : columns_) rowBytes += Units(c.type) * sizeof(SQLWCHAR) + sizeof(SQLLEN);
        SQLULEN block = std::clamp<size_t>(kBlockBytes / std::max<size_t>(rowBytes, 1), 1, kMaxBlock);
        SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
        SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block), 0);
        // The driver may have taken another size.
        SQLULEN taken = 1;
        if (!SQL_SUCCEEDED(SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &taken, 0, nullptr)) || taken < 1) taken = 1;
        block_ = taken;
        statuses_.assign(block_, SQL_ROW_NOROW);
        statement_.Check(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, statuses_.data(), 0), "setting the row status array");
        statement_.Check(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetchedCount_, 0), "setting the fetched row count");
        buffers_.resize(columns_.size());
        indicators_.resize(columns_.size());
        for (size_t c = 0; c < columns_.size(); ++c) {
            size_t units = Units(columns_[c].type);
            buffers_[c].assign(units * block_, 0);
            indicators_[c].assign(block_, SQL_NULL_DATA);
            statement_.Check(SQLBindCol(h, static_cast<SQLUSMALLINT>(c + 1), SQL_C_WCHAR, buffers_[c].data(),
                                        static_cast<SQLLEN>(units * sizeof(SQLWCHAR)), indicators_[c].data()),
                             "binding column " + columns_[c].name);
        }
    }

    bool FetchBlock() {
        fetchedCount_ = 0;
        std::fill(statuses_.begin(), statuses_.end(), static_cast<SQLUSMALLINT>(SQL_ROW_NOROW));
        SQLRETURN rc = SQLFetch(statement_.Handle());
        if (rc != SQL_NO_DATA) statement_.Check(rc, "fetching rows");
        if (rc == SQL_NO_DATA || fetchedCount_ == 0) {
            // Close the cursor at once: a target in the same database may
            // need the read lock gone to commit (SQLite).
            SQLFreeStmt(statement_.Handle(), SQL_CLOSE);
            finished_ = true;
            return false;
        }
        fetched_ = std::min<size_t>(fetchedCount_, block_);
        position_ = 0;
        return true;
    }

    void ReadValue(size_t c, size_t k, std::optional<std::string> *value) const {
        SQLLEN indicator = indicators_[c][k];
        if (indicator == SQL_NULL_DATA) {
            value->reset();
            return;
        }
        size_t room = Units(columns_[c].type) - 1;
        bool cut = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) / sizeof(SQLWCHAR) > room;
        size_t units = cut ? room : static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
        *value = FromSqlW(buffers_[c].data() + k * (room + 1), units);
        if (cut) {
            // Longer than the buffer, which holds at least the column's
            // length: one more character makes sure it is reported as too
            // long for its row and column and written as NULL, never
            // passed on cut.
            (*value)->append("\xE2\x80\xA6");
        }
    }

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
        Bind();
        statement_.Execute();
    }

    std::shared_ptr<OdbcConnection> shared_;
    OdbcConnection &connection_;
    OdbcStatement statement_;
    std::string name_, sql_, described_;
    bool started_ = false, finished_ = false;
    long long total_ = 0, read_ = 0;
    std::vector<std::vector<SQLWCHAR>> buffers_;
    std::vector<std::vector<SQLLEN>> indicators_;
    std::vector<SQLUSMALLINT> statuses_;
    SQLULEN block_ = 1, fetchedCount_ = 0;
    size_t fetched_ = 0, position_ = 0;
};

}  // namespace

std::unique_ptr<RowSource> OpenOdbcSource(const Endpoint &endpoint) { return std::make_unique<OdbcSource>(endpoint); }

}  // namespace kelmask
