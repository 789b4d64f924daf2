// A PostgreSQL table or query read with COPY ... TO STDOUT: the server
// streams the rows and they are taken one at a time, so memory stays the
// same whatever the size of the table. The session only reads.
#include <algorithm>
#include <cctype>

#include "endpoints.h"
#include "pg_conn.h"

namespace kelmask {

namespace {

// A timestamptz in the session's zone, UTC, without its "+00": before the
// " BC" of a year before Christ, or at the end.
void DropUtcOffset(std::string *value) {
    const size_t bc = value->size() > 3 && value->compare(value->size() - 3, 3, " BC") == 0 ? 3 : 0;
    const size_t at = value->size() - bc;
    if (at > 3 && value->compare(at - 3, 3, "+00") == 0) value->erase(at - 3, 3);
}

class PgSource : public RowSource {
public:
    explicit PgSource(const Endpoint &e) : connection_(e.connection, e.password) {
        name_ = e.query.empty() ? PgTableName(e.schema, e.table) : "";
        described_ = connection_.Described() + (e.query.empty() ? " table " + name_ : " query");
        connection_.Exec("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", described_ + ": starting");
        // Preparing describes the result without reading a row, and takes
        // one statement only.
        std::string select = e.query.empty() ? "SELECT * FROM " + name_ : e.query;
        PgResult prepared(Pq().PQprepare(connection_.Handle(), "", select.c_str(), 0, nullptr));
        if (Pq().PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) throw IoError(connection_.Error(described_, prepared.get()));
        PgResult description(Pq().PQdescribePrepared(connection_.Handle(), ""));
        if (Pq().PQresultStatus(description.get()) != PGRES_COMMAND_OK)
            throw IoError(connection_.Error(described_, description.get()));
        int count = Pq().PQnfields(description.get());
        if (count == 0) throw IoError(described_ + ": the result has no columns");
        for (int i = 0; i < count; ++i) {
            ColumnInfo c;
            c.name = Pq().PQfname(description.get(), i);
            PgTextForm form;
            c.type = PgColumnType(Pq().PQftype(description.get(), i), Pq().PQfmod(description.get(), i), &form);
            forms_.push_back(form);
            columns_.push_back(c);
        }
        // A query's closing semicolon cannot stand inside COPY's parentheses.
        std::string query = e.query;
        while (!query.empty() && (query.back() == ';' || std::isspace(static_cast<unsigned char>(query.back())))) query.pop_back();
        copy_ = "COPY " + (e.query.empty() ? name_ : "(" + query + ")") + " TO STDOUT";
    }

    bool Next(TextRow *row, std::string *) override {
        if (finished_) return false;
        if (!started_) Start();
        char *line = nullptr;
        int length = Pq().PQgetCopyData(connection_.Handle(), &line, 0);
        if (length == -1) {
            // The end of the rows; the command's result says whether all came.
            PgResult result(Pq().PQgetResult(connection_.Handle()));
            if (Pq().PQresultStatus(result.get()) != PGRES_COMMAND_OK) throw IoError(connection_.Error(described_ + ": reading", result.get()));
            while (PgResult(Pq().PQgetResult(connection_.Handle()))) {
            }
            finished_ = true;
            return false;
        }
        if (length < 0 || !line) throw IoError(connection_.Error(described_ + ": reading"));
        size_t n = static_cast<size_t>(length);
        if (n > 0 && line[n - 1] == '\n') --n;
        bool ok = DecodeCopyLine(line, n, columns_.size(), row);
        Pq().PQfreemem(line);
        if (!ok) throw IoError(described_ + ": reading: a row of COPY's output has not " + std::to_string(columns_.size()) + " fields");
        for (size_t i = 0; i < forms_.size(); ++i) {
            std::optional<std::string> &value = (*row)[i];
            if (!value || forms_[i] == PgTextForm::Plain) continue;
            if (forms_[i] == PgTextForm::Boolean) *value = *value == "t" ? "1" : *value == "f" ? "0" : *value;
            else DropUtcOffset(&*value);
        }
        ++read_;
        return true;
    }

    double FractionDone() const override {
        return total_ > 0 ? std::min(1.0, static_cast<double>(read_) / static_cast<double>(total_)) : -1;
    }
    std::string Describe() const override { return described_; }

private:
    void Start() {
        started_ = true;
        if (!name_.empty()) {
            // The planner's estimate of the row count, for the progress
            // display only: counting a large table would take as long as
            // reading it.
            try {
                PgResult r = connection_.Exec("SELECT reltuples::bigint FROM pg_catalog.pg_class WHERE oid = to_regclass($1)",
                                              "", PGRES_TUPLES_OK, {name_});
                if (Pq().PQntuples(r.get()) == 1 && !Pq().PQgetisnull(r.get(), 0, 0)) total_ = std::atoll(Pq().PQgetvalue(r.get(), 0, 0));
            } catch (const IoError &) {
                total_ = 0;
            }
        }
        // Parameters make libpq use the extended protocol: one statement only.
        PgResult copy(Pq().PQexecParams(connection_.Handle(), copy_.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
        if (Pq().PQresultStatus(copy.get()) != PGRES_COPY_OUT) throw IoError(connection_.Error(described_ + ": reading", copy.get()));
    }

    PgConnection connection_;
    std::string name_, described_, copy_;
    std::vector<PgTextForm> forms_;
    bool started_ = false, finished_ = false;
    long long total_ = 0, read_ = 0;
};

}  // namespace

std::unique_ptr<RowSource> OpenPostgresSource(const Endpoint &endpoint) { return std::make_unique<PgSource>(endpoint); }

}  // namespace kelmask
