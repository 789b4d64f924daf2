// Which connector serves an end of a job, and whether two ends are one table.
#include <sys/stat.h>

#include "endpoints.h"
#include "text_util.h"

namespace kelmask {

std::unique_ptr<RowSource> OpenEndpointSource(const Endpoint &e) {
    switch (e.kind) {
        case EndpointKind::Csv: return OpenCsvSource(e);
        case EndpointKind::Sqlite: return OpenSqliteSource(e);
        case EndpointKind::Postgres: return OpenPostgresSource(e);
        case EndpointKind::Odbc: break;
    }
    return OpenOdbcSource(e);
}

std::unique_ptr<RowTarget> OpenEndpointTarget(const Endpoint &e) {
    switch (e.kind) {
        case EndpointKind::Csv: return OpenCsvTarget(e);
        case EndpointKind::Sqlite: return OpenSqliteTarget(e);
        case EndpointKind::Postgres: return OpenPostgresTarget(e);
        case EndpointKind::Odbc: break;
    }
    return OpenOdbcTarget(e);
}

namespace {

bool SameFile(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool SameTable(const Endpoint &s, const Endpoint &t) {
    if (s.kind != t.kind || !s.query.empty() || !EqualsNoCase(s.table, t.table)) return false;
    switch (s.kind) {
        // SQLite compares names without case; one file may be spelt many ways.
        case EndpointKind::Sqlite: return SameFile(s.path, t.path);
        // PostgreSQL reads a snapshot, so its own table can be rewritten
        // safely; it is refused all the same, as everywhere else.
        case EndpointKind::Postgres:
        case EndpointKind::Odbc: return s.connection == t.connection && EqualsNoCase(s.schema, t.schema);
        case EndpointKind::Csv: break;
    }
    return false;
}

}  // namespace kelmask
