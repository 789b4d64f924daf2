// A database table written through ODBC, inside one transaction: the rows
// become visible with the commit at the end of a successful job; a failed
// job rolls back. A table created by the job goes with the rollback (or is
// dropped again where the driver cannot create tables inside a transaction).
#include "endpoints.h"
#include "odbc_conn.h"
#include "text_util.h"

namespace kelmask {

namespace {

class OdbcTarget : public RowTarget {
public:
    // Quotes the table name once for every later statement, and refuses a driver that reports
    // SQL_TC_NONE, because without a transaction the rollback in the destructor could not undo a
    // failed job.
    explicit OdbcTarget(const Endpoint &e)
        : endpoint_(e), connection_(e.connection), name_(connection_.QuoteTable(e.schema, e.table)) {
        if (connection_.TransactionCapable() == SQL_TC_NONE)
            throw IoError(Describe() + ": the driver supports no transactions, so a failed job could leave a "
                                       "half-written table; use another driver or a CSV target");
    }

    // Acts only after Begin has turned autocommit off and before Commit. The prepared insert is
    // released before the rollback. A table created outside the transaction survives the rollback,
    // so autocommit is turned back on and that table is dropped on its own.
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

    // The order matters. Where the driver allows transactions but not DDL inside them (anything
    // but SQL_TC_ALL), the table is created before autocommit goes off. began_ is set as soon as
    // autocommit is off, so from then on any failure rolls back. The DELETE for Replace runs
    // inside the transaction, so a rollback restores the old rows.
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
            int k = FindColumn(existing, c.name);
            if (k < 0) throw IoError(Describe() + ": the existing table has no column '" + c.name + "'");
            // Uses the existing table's own spelling of the column name, since FindColumn may
            // match a differently written name.
            names.push_back(existing[static_cast<size_t>(k)].name);
        }
        bool ddlInTransaction = connection_.TransactionCapable() == SQL_TC_ALL;
        if (!exists && !ddlInTransaction) {
            Create(names);
            createdOutside_ = true;
        }
        connection_.SetAutoCommit(false);
        began_ = true;
        if (!exists && ddlInTransaction) Create(names);
        if (exists && endpoint_.ifExists == IfExists::Replace) {
            OdbcStatement del(connection_);
            del.ExecDirect("DELETE FROM " + name_);
        }
        std::string sql = "INSERT INTO " + name_ + " (";
        for (size_t i = 0; i < names.size(); ++i) sql += (i ? ", " : "") + connection_.Quote(names[i]);
        sql += ") VALUES (";
        for (size_t i = 0; i < names.size(); ++i) sql += i ? ", ?" : "?";
        sql += ")";
        insert_ = std::make_unique<OdbcStatement>(connection_);
        insert_->Prepare(sql);
        // One buffer and one indicator per column; Write binds their addresses, so they must stay
        // in place until Execute.
        buffers_.resize(columns.size());
        indicators_.resize(columns.size());
    }

    // Every parameter is bound again for each row because its buffer is rebuilt. The column size
    // comes from the type: a timestamp is 26 characters ("YYYY-MM-DD HH:MM:SS.ffffff") with 6
    // fraction digits. For other types except decimal, the size grows to the value's length, so a
    // 15-character text in a length-10 column is bound with size 15.
    void Write(const TextRow &row) override {
        for (size_t i = 0; i < columns_.size(); ++i) {
            const ColumnType &t = columns_[i].type;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            switch (t.code) {
                case KEL_DT_DECIMAL: size = static_cast<SQLULEN>(t.precision); digits = t.scale; break;
                case KEL_DT_UINT64: size = 20; break;
                case KEL_DT_DATE: size = 10; break;
                case KEL_DT_TIME: size = 8; break;
                case KEL_DT_TIMESTAMP: size = 26; digits = 6; break;
                default: size = static_cast<SQLULEN>(t.length > 0 ? t.length : 1); break;
            }
            if (row[i]) {
                buffers_[i] = ToSqlW(*row[i]);
                // Counts bytes without the terminator that the buffer carries. The buffer length
                // given to the driver includes it.
                indicators_[i] = static_cast<SQLLEN>((buffers_[i].size() - 1) * sizeof(SQLWCHAR));
                if (size < buffers_[i].size() - 1 && t.code != KEL_DT_DECIMAL && t.code != KEL_DT_TIMESTAMP)
                    size = buffers_[i].size() - 1;
            } else {
                // A null still binds a one-unit buffer; only the SQL_NULL_DATA indicator marks it
                // as null.
                buffers_[i].assign(1, 0);
                indicators_[i] = SQL_NULL_DATA;
            }
            SQLRETURN rc = SQLBindParameter(insert_->Handle(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                            SQL_C_WCHAR, SqlTypeFor(t), size, digits, buffers_[i].data(),
                                            static_cast<SQLLEN>(buffers_[i].size() * sizeof(SQLWCHAR)),
                                            &indicators_[i]);
            insert_->Check(rc, "binding column " + columns_[i].name);
        }
        insert_->Execute();
    }

    // The statement is freed before the commit. committed_ stops the destructor from rolling back.
    void Commit() override {
        insert_.reset();
        connection_.EndTransaction(true);
        committed_ = true;
    }

    std::string Describe() const override { return connection_.Described() + " table " + name_; }

private:
    // The probe returns no rows but still describes the result columns. Any IoError counts as "no
    // table".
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

    // names[i] pairs with columns_[i] because Begin builds names in column order.
    void Create(const std::vector<std::string> &names) {
        std::string sql = "CREATE TABLE " + name_ + " (";
        for (size_t i = 0; i < names.size(); ++i)
            sql += (i ? ", " : "") + connection_.Quote(names[i]) + " " + DdlTypeFor(columns_[i].type, connection_);
        sql += ")";
        OdbcStatement create(connection_);
        create.ExecDirect(sql);
    }

    Endpoint endpoint_;
    OdbcConnection connection_;
    std::string name_;
    std::vector<ColumnInfo> columns_;
    std::unique_ptr<OdbcStatement> insert_;
    std::vector<std::vector<SQLWCHAR>> buffers_;
    std::vector<SQLLEN> indicators_;
    bool began_ = false, committed_ = false, createdOutside_ = false;
};

}  // namespace

std::unique_ptr<RowTarget> OpenOdbcTarget(const Endpoint &endpoint) { return std::make_unique<OdbcTarget>(endpoint); }

}  // namespace kelmask
