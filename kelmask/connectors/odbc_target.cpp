// A database table written through ODBC, inside one transaction: the rows
// become visible with the commit at the end of a successful job; a failed
// job rolls back. A table created by the job goes with the rollback (or is
// dropped again where the driver cannot create tables inside a transaction).
#include <algorithm>

#include "endpoints.h"
#include "odbc_conn.h"
#include "text_util.h"

namespace kelmask {

namespace {

// Writes rows through one transaction in a fixed order of calls: Begin once, Write for each row,
// then Commit. Commit flushes the buffered rows and commits. If Begin ran but Commit never
// completed, the destructor rolls back. Rows are buffered in pending_ and sent in batches of
// kInsertBatch.
class OdbcTarget : public RowTarget {
public:
    // Members are initialised in declaration order: endpoint_, shared_, connection_, name_. That
    // order lets connection_ bind to *shared_, and lets name_ be quoted with that connection.
    // Drivers reporting SQL_TC_NONE are refused here, before anything is written.
    explicit OdbcTarget(const Endpoint &e)
        : endpoint_(e), shared_(SharedConnection(e.connection)), connection_(*shared_), name_(connection_.QuoteTable(e.schema, e.table)) {
        if (connection_.TransactionCapable() == SQL_TC_NONE)
            throw IoError(Describe() + ": the driver supports no transactions, so a failed job could leave a "
                                       "half-written table; use another driver or a CSV target");
    }

    // Nothing is undone unless Begin turned autocommit off and Commit did not finish. The insert
    // statement is freed before the rollback. A table created outside the transaction survives the
    // rollback, so autocommit is turned back on and the table is dropped.
    ~OdbcTarget() override {
        if (!began_ || committed_) return;
        try {
            insert_.reset();
            connection_.EndTransaction(false);
            if (createdOutside_) {
                connection_.SetAutoCommit(true);
                OdbcStatement drop(connection_);
                drop.ExecDirect("DROP TABLE " + name_);
            }
        } catch (const std::exception &) {
            // Nothing more can be done; the job reports its own failure.
        }
    }

    // Checks whether the table exists and picks the column names to insert into. It then creates
    // the table where needed, opens the transaction, empties the table for Replace, and prepares
    // the parameterised INSERT.
    void Begin(const std::vector<ColumnInfo> &columns) override {
        columns_ = columns;
        std::vector<ColumnInfo> existing;
        bool exists = Exists(&existing);
        if (exists && endpoint_.ifExists == IfExists::Fail)
            throw IoError(Describe() + ": the table exists (if_exists: fail)");
        // Columns are written by name; an existing table must have them all.
        std::vector<std::string> names;
        for (const ColumnInfo &c : columns) {
            if (!exists) {
                names.push_back(c.name);
                continue;
            }
            // For an existing table, the insert uses that table's own spelling of each column
            // name.
            int k = FindColumn(existing, c.name);
            if (k < 0) throw IoError(Describe() + ": the existing table has no column '" + c.name + "'");
            names.push_back(existing[static_cast<size_t>(k)].name);
        }
        // SQL_TC_ALL lets CREATE TABLE share the transaction with the inserts. With any other
        // capability, the table is created first, while autocommit is still on. It is then flagged
        // so the destructor drops it on failure.
        bool ddlInTransaction = connection_.TransactionCapable() == SQL_TC_ALL;
        if (!exists && !ddlInTransaction) {
            Create(names);
            createdOutside_ = true;
        }
        // began_ is set as soon as autocommit is off, so a failure in the CREATE, DELETE or
        // prepare below is rolled back.
        connection_.SetAutoCommit(false);
        began_ = true;
        if (!exists && ddlInTransaction) Create(names);
        // Emptying the table inside the transaction means a rollback brings the old rows back.
        if (exists && endpoint_.ifExists == IfExists::Replace) {
            OdbcStatement del(connection_);
            del.ExecDirect("DELETE FROM " + name_);
        }
        // For names a and b, with the driver quoting by double quote, this builds INSERT INTO "t"
        // ("a", "b") VALUES (?, ?).
        std::string sql = "INSERT INTO " + name_ + " (";
        for (size_t i = 0; i < names.size(); ++i) sql += (i ? ", " : "") + connection_.Quote(names[i]);
        sql += ") VALUES (";
        for (size_t i = 0; i < names.size(); ++i) sql += i ? ", ?" : "?";
        sql += ")";
        insert_ = std::make_unique<OdbcStatement>(connection_);
        insert_->Prepare(sql);
        buffers_.resize(columns.size());
        indicators_.resize(columns.size());
        // Parameter arrays only where the driver takes and keeps the size.
        SQLULEN size = 0;
        // Probes parameter arrays by setting PARAMSET_SIZE to 2 and reading it back. Arrays are
        // used only when both calls succeed and the value read is 2; otherwise Flush sends one row
        // per execution.
        arrays_ = SQL_SUCCEEDED(SQLSetStmtAttr(insert_->Handle(), SQL_ATTR_PARAMSET_SIZE,
                                               reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(2)), 0)) &&
                  SQL_SUCCEEDED(SQLGetStmtAttr(insert_->Handle(), SQL_ATTR_PARAMSET_SIZE, &size, 0, nullptr)) &&
                  size == 2;
    }

    // Rows are held until kInsertBatch (500) are pending, so a round trip carries up to 500 rows.
    void Write(const TextRow &row) override {
        pending_.push_back(row);
        if (pending_.size() >= kInsertBatch) Flush();
    }

    // If Flush or the commit throws, committed_ stays false and the destructor rolls back. The
    // statement is released before the transaction ends.
    void Commit() override {
        Flush();
        insert_.reset();
        connection_.EndTransaction(true);
        committed_ = true;
    }

    std::string Describe() const override { return connection_.Described() + " table " + name_; }
    const void *Connection() const override { return shared_.get(); }

private:
    // Rows go to the database in arrays of parameters (one round trip per
    // array) where the driver supports them, else one by one.
    static constexpr size_t kInsertBatch = 500;

    // Gives the column size and decimal digits passed to SQLBindParameter. For example,
    // DECIMAL(10,2) gives 10 and 2, and a TIMESTAMP gives 26 characters with 6 fractional digits.
    // Any other type gets the larger of the widest value's units and its declared length, with at
    // least 1.
    void ParameterSize(const ColumnType &t, size_t units, SQLULEN *size, SQLSMALLINT *digits) const {
        *digits = 0;
        switch (t.code) {
            case KEL_DT_DECIMAL: *size = static_cast<SQLULEN>(t.precision); *digits = t.scale; return;
            case KEL_DT_UINT64: *size = 20; return;
            case KEL_DT_DATE: *size = 10; return;
            case KEL_DT_TIME: *size = 8; return;
            case KEL_DT_TIMESTAMP: *size = 26; *digits = 6; return;
            default: *size = std::max<SQLULEN>(units, static_cast<SQLULEN>(t.length > 0 ? t.length : 1)); return;
        }
    }

    // With arrays, one execution sends all pending rows (up to 500); without arrays, arraySize is
    // 1 and each row is bound and executed alone. The parameter array size and status array are
    // reset for every execution, because count differs from batch to batch.
    void Flush() {
        size_t n = pending_.size();
        if (n == 0) return;
        size_t arraySize = arrays_ ? n : 1;
        for (size_t first = 0; first < n; first += arraySize) {
            size_t count = std::min(arraySize, n - first);
            if (arrays_) {
                SQLRETURN rc = SQLSetStmtAttr(insert_->Handle(), SQL_ATTR_PARAMSET_SIZE,
                                              reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(count)), 0);
                insert_->Check(rc, "setting the parameter array size");
                statuses_.assign(count, SQL_PARAM_SUCCESS);
                insert_->Check(SQLSetStmtAttr(insert_->Handle(), SQL_ATTR_PARAM_STATUS_PTR, statuses_.data(), 0),
                               "setting the parameter status array");
            }
            for (size_t c = 0; c < columns_.size(); ++c) {
                // Column-wise arrays: every value of the column in one buffer of equal slots.
                size_t width = 1;
                // Each value is converted once. Its converted size less one is taken as its
                // length, so the last unit counts as a terminator. width is the largest size, at
                // least 1, so a column of NULLs still has a one-unit slot.
                std::vector<std::vector<SQLWCHAR>> texts(count);
                for (size_t k = 0; k < count; ++k) {
                    const auto &value = pending_[first + k][c];
                    if (value) texts[k] = ToSqlW(*value);
                    width = std::max(width, texts[k].size());
                }
                std::vector<SQLWCHAR> &buffer = buffers_[c];
                std::vector<SQLLEN> &indicators = indicators_[c];
                // Every slot starts zeroed and NULL; only non-NULL values get text and a byte
                // length. For example, with slots 4 units wide, a 3-unit text gets the indicator
                // 6.
                buffer.assign(count * width, 0);
                indicators.assign(count, SQL_NULL_DATA);
                for (size_t k = 0; k < count; ++k) {
                    if (!pending_[first + k][c]) continue;
                    std::copy(texts[k].begin(), texts[k].end(), buffer.begin() + static_cast<long>(k * width));
                    indicators[k] = static_cast<SQLLEN>((texts[k].size() - 1) * sizeof(SQLWCHAR));
                }
                SQLULEN size = 0;
                SQLSMALLINT digits = 0;
                ParameterSize(columns_[c].type, width - 1, &size, &digits);
                // Binding is redone on each execution because assign may move the buffers, and
                // width changes. The buffer length passed is the slot width in bytes, the stride
                // between values of the column.
                SQLRETURN rc = SQLBindParameter(insert_->Handle(), static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT,
                                                SQL_C_WCHAR, SqlTypeFor(columns_[c].type), size, digits,
                                                buffer.data(), static_cast<SQLLEN>(width * sizeof(SQLWCHAR)),
                                                indicators.data());
                insert_->Check(rc, "binding column " + columns_[c].name);
            }
            // With arrays, any row the driver marks SQL_PARAM_ERROR fails the whole job. The
            // destructor then rolls back the rows sent before it.
            insert_->Execute();
            for (size_t k = 0; arrays_ && k < count; ++k)
                if (statuses_[k] == SQL_PARAM_ERROR)
                    throw IoError(Describe() + ": a row was refused: " + OdbcDiagnostics(SQL_HANDLE_STMT, insert_->Handle()));
        }
        // Cleared only after every chunk has executed.
        pending_.clear();
    }

    // WHERE 1 = 0 returns no rows but still describes the table's columns. Any IoError, for
    // whatever reason, is taken to mean the table is absent.
    bool Exists(std::vector<ColumnInfo> *columns) {
        try {
            OdbcStatement probe(connection_);
            probe.Prepare("SELECT * FROM " + name_ + " WHERE 1 = 0");
            probe.Execute();
            *columns = probe.DescribeResult();
            return true;
        } catch (const IoError &) {
            return false;  // creating it will tell what is wrong, if anything
        }
    }

    // names[i] is paired by position with columns_[i].type.
    void Create(const std::vector<std::string> &names) {
        std::string sql = "CREATE TABLE " + name_ + " (";
        for (size_t i = 0; i < names.size(); ++i)
            sql += (i ? ", " : "") + connection_.Quote(names[i]) + " " + DdlTypeFor(columns_[i].type, connection_);
        sql += ")";
        OdbcStatement create(connection_);
        create.ExecDirect(sql);
    }

    Endpoint endpoint_;
    std::shared_ptr<OdbcConnection> shared_;
    // Refers into shared_, which keeps the connection alive for as long as the target exists.
    OdbcConnection &connection_;
    std::string name_;
    std::vector<ColumnInfo> columns_;
    // Held by pointer so it can be freed before the transaction ends, both in Commit and in the
    // destructor.
    std::unique_ptr<OdbcStatement> insert_;
    // Kept as members because the bound buffer and indicator addresses are read by the driver
    // during execution.
    std::vector<std::vector<SQLWCHAR>> buffers_;
    std::vector<std::vector<SQLLEN>> indicators_;
    // The driver writes one status per row of the array through SQL_ATTR_PARAM_STATUS_PTR.
    std::vector<SQLUSMALLINT> statuses_;
    std::vector<TextRow> pending_;
    bool arrays_ = false;
    bool began_ = false, committed_ = false, createdOutside_ = false;
};

}  // namespace

// Constructing the target only checks transaction support; nothing is written before Begin.
std::unique_ptr<RowTarget> OpenOdbcTarget(const Endpoint &endpoint) { return std::make_unique<OdbcTarget>(endpoint); }

}  // namespace kelmask
