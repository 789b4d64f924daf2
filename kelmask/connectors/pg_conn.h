// A PostgreSQL connection through libpq, its messages (the password never
// in them), PostgreSQL types as KEL types, and the text format of COPY.
#pragma once

#include "pg_api.h"

#include <memory>
#include <string>
#include <vector>

#include "table_io.h"

namespace kelmask {

// Owns a PGresult.
struct PgResultFree {
    void operator()(PGresult *r) const { Pq().PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

class PgConnection {
public:
    // `conninfo`: a postgresql:// (or postgres://) URI or a libpq keyword
    // string. The password comes from `password` when not empty, else from
    // the conninfo, PGPASSWORD or ~/.pgpass as libpq finds it. The session
    // speaks UTF-8, ISO dates and UTC. Throws IoError.
    PgConnection(const std::string &conninfo, const std::string &password);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    PGconn *Handle() const { return conn_; }
    // postgresql://USER@HOST:PORT/DATABASE: never the password.
    const std::string &Described() const { return described_; }
    // `text` with every form of the password replaced by "***".
    std::string Scrub(std::string text) const;
    // "<what>: <the server's or libpq's message>", scrubbed.
    std::string Error(const std::string &what, const PGresult *result = nullptr) const;

    // Runs one statement with text parameters; a status other than
    // `expected` throws IoError naming `what`.
    PgResult Exec(const std::string &sql, const std::string &what, ExecStatusType expected = PGRES_COMMAND_OK,
                  const std::vector<std::string> &params = {});

private:
    PGconn *conn_ = nullptr;
    std::string described_;
    std::vector<std::string> secrets_;
};

// Schema-qualified, quoted table name; names PostgreSQL would cut (over 63
// bytes) or cannot carry are refused.
std::string PgTableName(const std::string &schema, const std::string &table);
std::string PgColumnName(const std::string &column);

// How the text of a column in COPY's format becomes kelmask's text.
enum class PgTextForm { Plain, Boolean, TimestampUtc };

// KEL type of a PostgreSQL column (type oid and type modifier), and how its
// text is read.
ColumnType PgColumnType(Oid type, int modifier, PgTextForm *form);

// One line of COPY's text format (without its line end) into `row`;
// false when it has not `columns` fields.
bool DecodeCopyLine(const char *line, size_t length, size_t columns, TextRow *row);
// Appends one row in COPY's text format, line end included.
void AppendCopyLine(const TextRow &row, size_t columns, std::string *out);

}  // namespace kelmask
