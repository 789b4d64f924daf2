// A PostgreSQL table written with COPY ... FROM STDIN inside one
// transaction: a created table, the rows a replace deleted and the new rows
// become visible together with the commit at the end of a successful job; a
// failed job, a refused COPY or a lost connection leaves the table as it was.
#include "columns.h"
#include "endpoints.h"
#include "pg_conn.h"
#include "sql_text.h"

namespace kelmask {

namespace {

// Rows are sent in chunks of about this many bytes.
constexpr size_t kSendBytes = 256 * 1024;

// Used in this order: Begin once, Write for each row, then Commit; the destructor undoes anything
// left open, and the flags at the end of the class tell it how far things got.
class PgTarget : public RowTarget {
public:
    explicit PgTarget(const Endpoint &e)
        : endpoint_(e), connection_(e.connection, e.password), name_(PgTableName(e.schema, e.table)) {
        described_ = connection_.Described() + " table " + name_;
    }

    // Nothing needs undoing when Begin never opened a transaction or Commit finished. During COPY,
    // ending it with an error message makes the server drop the copied rows, and the pending
    // results are drained so the connection can take the ROLLBACK.
    ~PgTarget() override {
        if (!began_ || committed_) return;
        PGconn *c = connection_.Handle();
        if (copying_ && Pq().PQputCopyEnd(c, "the job failed") == 1)
            while (PgResult(Pq().PQgetResult(c))) {
            }
        Pq().PQclear(Pq().PQexec(c, "ROLLBACK"));  // a lost connection rolls back on the server by itself
    }

    void Begin(const std::vector<ColumnInfo> &columns) override {
        columns_ = columns;
        connection_.Exec("BEGIN", described_ + ": starting the transaction");
        // Set straight after BEGIN, so a failure at any later step of Begin still gets its
        // rollback in the destructor.
        began_ = true;
        PgResult oid = connection_.Exec("SELECT to_regclass($1)::oid", described_ + ": looking for the table",
                                        PGRES_TUPLES_OK, {name_});
        // to_regclass gives NULL for a missing table, so one row always comes back and its null
        // flag decides between creating and reusing.
        bool exists = !Pq().PQgetisnull(oid.get(), 0, 0);
        if (exists && endpoint_.ifExists == IfExists::Fail) throw IoError(described_ + ": the table exists (if_exists: fail)");
        std::vector<ColumnInfo> existing;
        if (exists) {
            PgResult names = connection_.Exec(
                "SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid = $1::oid AND attnum > 0 AND NOT attisdropped "
                "ORDER BY attnum",
                described_ + ": reading the table's columns", PGRES_TUPLES_OK, {Pq().PQgetvalue(oid.get(), 0, 0)});
            // Only the names are kept here; they are what the incoming columns are matched
            // against.
            for (int i = 0; i < Pq().PQntuples(names.get()); ++i) existing.push_back({Pq().PQgetvalue(names.get(), i, 0), {}});
        }
        // Columns are written by name; an existing table must have them all.
        std::string list;
        for (const ColumnInfo &c : columns) {
            std::string name = c.name;
            if (exists) {
                int k = FindColumn(existing, c.name);
                if (k < 0) throw IoError(described_ + ": the existing table has no column '" + c.name + "'");
                // A negative index from FindColumn means no match; on a match, the table's own
                // spelling of the name goes into the COPY list.
                name = existing[static_cast<size_t>(k)].name;
            }
            list += (list.empty() ? "" : ", ") + PgColumnName(name);
        }
        // When the table exists and if_exists is neither fail nor replace, nothing happens here
        // and the rows are added to what is there.
        if (!exists) {
            std::string sql = "CREATE TABLE " + name_ + " (";
            for (size_t i = 0; i < columns.size(); ++i)
                sql += (i ? ", " : "") + PgColumnName(columns[i].name) + " " +
                       CreateColumnType(columns[i].type, SqlDialect::Postgres);
            connection_.Exec(sql + ")", described_ + ": creating the table");
        } else if (endpoint_.ifExists == IfExists::Replace) {
            connection_.Exec("DELETE FROM " + name_, described_ + ": deleting the rows (if_exists: replace)");
        }
        connection_.Exec("COPY " + name_ + " (" + list + ") FROM STDIN", described_ + ": starting COPY", PGRES_COPY_IN);
        // Tells the destructor that COPY must be ended before ROLLBACK can run.
        copying_ = true;
        // The extra room holds the last row that takes the buffer past kSendBytes, so it usually
        // needs no new allocation.
        buffer_.reserve(kSendBytes + 4096);
    }

    void Write(const TextRow &row) override {
        AppendCopyLine(row, columns_.size(), &buffer_);
        // With 100-byte lines, the first send comes after 2622 rows (262,200 bytes, the first
        // total at or above 262,144).
        if (buffer_.size() >= kSendBytes) Send();
    }

    void Commit() override {
        Send();
        PGconn *c = connection_.Handle();
        // A null error message ends COPY normally; the server's verdict on the rows then comes in
        // the next result.
        if (Pq().PQputCopyEnd(c, nullptr) != 1) throw IoError(connection_.Error(described_ + ": ending COPY"));
        copying_ = false;
        PgResult result(Pq().PQgetResult(c));
        if (Pq().PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            throw IoError(connection_.Error(described_ + ": COPY refused the rows", result.get()));
        while (PgResult(Pq().PQgetResult(c))) {
        }
        // If COMMIT throws, committed_ stays false and the destructor still sends ROLLBACK.
        connection_.Exec("COMMIT", described_ + ": commit");
        committed_ = true;
    }

    std::string Describe() const override { return described_; }

private:
    void Send() {
        if (buffer_.empty()) return;
        // The buffer is cleared only after libpq takes it, so a failed send keeps the rows it
        // held.
        if (Pq().PQputCopyData(connection_.Handle(), buffer_.data(), static_cast<int>(buffer_.size())) != 1)
            throw IoError(connection_.Error(described_ + ": writing rows"));
        buffer_.clear();
    }

    Endpoint endpoint_;
    PgConnection connection_;
    std::string name_, described_;
    std::vector<ColumnInfo> columns_;
    std::string buffer_;
    bool began_ = false, copying_ = false, committed_ = false;
};

}  // namespace

std::unique_ptr<RowTarget> OpenPostgresTarget(const Endpoint &endpoint) { return std::make_unique<PgTarget>(endpoint); }

}  // namespace kelmask
