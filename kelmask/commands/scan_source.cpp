/*
 * Turns the SOURCE argument of scan into a ScanSource and reads a row sample from it.
 * ResolveScanSource runs first: it picks the kind from the text (a PostgreSQL URI, then text with
 * both '=' and ';' as ODBC, then a file with the SQLite header, else CSV). It also fills the
 * endpoint used for reading and the connection text the job will show. SqliteTables and ReadSample
 * then open a copy of that endpoint through OpenSource, setting a query on the copy when the
 * database can select the rows itself.
 */
#include "scan_source.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include "endpoints.h"
#include "text_util.h"

namespace kelmask {
namespace {

// A file that cannot be opened or is shorter than 16 bytes reads fewer bytes and counts as not
// SQLite; the 16 compared bytes include the literal's terminating NUL.
bool IsSqliteFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    return in.gcount() == 16 && std::memcmp(head, "SQLite format 3", 16) == 0;
}

// The URI without the password of its user part; *hadPassword tells
// whether there was one. The password travels to the server, never into a
// job file: libpq reads it from PGPASSWORD or ~/.pgpass when the job runs.
std::string WithoutPassword(const std::string &uri, bool *hadPassword) {
    *hadPassword = false;
    size_t start = uri.find("://") + 3;
    size_t end = uri.find_first_of("/?", start);
    std::string authority = uri.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at == std::string::npos) return uri;
    size_t colon = authority.find(':');
    if (colon == std::string::npos || colon > at) return uri;
    *hadPassword = true;
    return uri.substr(0, start) + authority.substr(0, colon) + authority.substr(at) +
           (end == std::string::npos ? "" : uri.substr(end));
}

// Text before the first dot is the schema: "sales.orders" gives schema "sales" and table "orders";
// without a dot the schema is left untouched.
void SetTable(const std::string &table, Endpoint *e) {
    size_t dot = table.find('.');
    if (dot == std::string::npos) {
        e->table = table;
    } else {
        e->schema = table.substr(0, dot);
        e->table = table.substr(dot + 1);
    }
}

// A name in double quotes (SQLite and PostgreSQL), quotes inside doubled.
std::string QuoteName(const std::string &name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Wraps the endpoint in a Job whose file is "scan" so that the common OpenSource opener can read
// it.
std::unique_ptr<RowSource> Open(const Endpoint &e) {
    Job job;
    job.file = "scan";
    job.source = e;
    return OpenSource(job);
}

}  // namespace

ScanSource ResolveScanSource(const std::string &source, const std::string &table) {
    ScanSource s;
    // rfind from position 0 matches only at the start, so this is a prefix test.
    bool uri = source.rfind("postgresql://", 0) == 0 || source.rfind("postgres://", 0) == 0;
    if (uri) {
        s.kind = ScanSourceKind::Postgres;
        s.endpoint.kind = EndpointKind::Postgres;
        s.endpoint.connection = source;
        bool hadPassword = false;
        s.jobConnection = WithoutPassword(source, &hadPassword);
        if (hadPassword)
            s.passwordNote = "the password of the URI is not written into the job; set PGPASSWORD (or use "
                             "~/.pgpass) before running it";
    } else if (source.find('=') != std::string::npos && source.find(';') != std::string::npos) {
        s.kind = ScanSourceKind::Odbc;
        s.endpoint.kind = EndpointKind::Odbc;
        s.endpoint.connection = source;
        s.jobConnection = source;
    } else if (IsSqliteFile(source)) {
        s.kind = ScanSourceKind::Sqlite;
        s.path = source;
        s.endpoint.kind = EndpointKind::Sqlite;
        s.endpoint.path = source;
    } else {
        s.kind = ScanSourceKind::Csv;
        s.path = source;
        s.endpoint.kind = EndpointKind::Csv;
        s.endpoint.path = source;
        // A CSV file has no tables, so a --table given for it is rejected.
        if (!table.empty()) throw JobError("scan: --table names a table of a database; " + source + " is read as a CSV file");
    }
    // SQLite may go without --table here (its tables can then be listed), while PostgreSQL and
    // ODBC must name one.
    if (s.kind != ScanSourceKind::Csv && !table.empty()) SetTable(table, &s.endpoint);
    if ((s.kind == ScanSourceKind::Postgres || s.kind == ScanSourceKind::Odbc) && table.empty())
        throw JobError("scan: name the table to scan with --table");
    // Only the database descriptions pass through HideSecrets, and for PostgreSQL it starts from
    // the URI already stripped of its password.
    if (s.kind == ScanSourceKind::Csv) s.description = "CSV file " + source;
    else if (s.kind == ScanSourceKind::Sqlite) s.description = "SQLite database " + source;
    else s.description = HideSecrets(s.kind == ScanSourceKind::Postgres ? s.jobConnection : source);
    return s;
}

std::vector<std::string> SqliteTables(const ScanSource &source) {
    Endpoint e = source.endpoint;
    // ESCAPE makes the underscore literal, so only names starting with "sqlite_" are excluded, not
    // a name like "sqliteX".
    e.query = "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name";
    std::unique_ptr<RowSource> rows = Open(e);
    std::vector<std::string> names;
    TextRow row;
    std::string error;
    while (rows->Next(&row, &error))
        if (error.empty() && !row.empty() && row[0]) names.push_back(*row[0]);
    return names;
}

std::vector<TextRow> ReadSample(const ScanSource &source, long sample, std::vector<ColumnInfo> *columns,
                                long *rowsSeen) {
    Endpoint e = source.endpoint;
    // SQLite and PostgreSQL pick random rows themselves with ORDER BY random() LIMIT, with the
    // names quoted; ODBC keeps the endpoint's own reading and yields its first rows.
    bool randomInDatabase = source.kind == ScanSourceKind::Sqlite || source.kind == ScanSourceKind::Postgres;
    if (randomInDatabase)
        e.query = "SELECT * FROM " + (e.schema.empty() ? "" : QuoteName(e.schema) + ".") + QuoteName(e.table) +
                  " ORDER BY random() LIMIT " + std::to_string(sample);
    std::unique_ptr<RowSource> rows = Open(e);
    *columns = rows->Columns();
    std::vector<TextRow> kept;
    std::mt19937_64 random(20240611);  // the same file gives the same sample
    TextRow row;
    std::string error;
    long seen = 0;
    while (rows->Next(&row, &error)) {
        // A row with a read error is dropped and not counted, and error is cleared so that the
        // next row starts clean.
        if (!error.empty()) {
            error.clear();
            continue;
        }
        ++seen;
        // The first sample rows are kept as read; for database sources, reading stops at the first
        // row past the sample, which is then counted in seen.
        if (static_cast<long>(kept.size()) < sample) {
            kept.push_back(row);
        } else if (source.kind == ScanSourceKind::Csv) {
            // Reservoir sampling: every row of the file is as likely to be kept.
            std::uniform_int_distribution<long> pick(0, seen - 1);
            // Row number seen replaces a random kept slot with probability sample/seen: with a
            // sample of 100, row 400 draws from 0..399 and is kept only when the draw is below
            // 100.
            long slot = pick(random);
            if (slot < sample) kept[static_cast<size_t>(slot)] = row;
        } else {
            break;
        }
    }
    *rowsSeen = seen;
    return kept;
}

}  // namespace kelmask
