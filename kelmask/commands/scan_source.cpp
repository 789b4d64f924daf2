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

bool IsSqliteFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    return in.gcount() == 16 && std::memcmp(head, "SQLite format 3", 16) == 0;
}

// "%41" -> "A" in URI parts.
std::string PercentDecode(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// An ODBC attribute value: braced when it holds characters of the syntax.
std::string OdbcValue(const std::string &value) {
    if (value.find_first_of(";{}= ") == std::string::npos) return value;
    if (value.find('}') != std::string::npos) {
        std::string doubled;
        for (char c : value) doubled += c == '}' ? std::string("}}") : std::string(1, c);
        return "{" + doubled + "}";
    }
    return "{" + value + "}";
}

// postgresql://user:password@host:port/database?sslmode=require
void ParsePostgresUri(const std::string &uri, ScanSource *out) {
    std::string rest = uri.substr(uri.find("://") + 3);
    std::string query;
    if (size_t q = rest.find('?'); q != std::string::npos) {
        query = rest.substr(q + 1);
        rest.resize(q);
    }
    std::string user, password, host = "localhost", port, database;
    if (size_t at = rest.rfind('@'); at != std::string::npos) {
        std::string credentials = rest.substr(0, at);
        rest = rest.substr(at + 1);
        size_t colon = credentials.find(':');
        user = PercentDecode(credentials.substr(0, colon));
        if (colon != std::string::npos) password = PercentDecode(credentials.substr(colon + 1));
    }
    std::string hostPort = rest.substr(0, rest.find('/'));
    if (size_t slash = rest.find('/'); slash != std::string::npos) database = PercentDecode(rest.substr(slash + 1));
    if (!hostPort.empty()) {
        size_t colon = hostPort.rfind(':');
        host = PercentDecode(hostPort.substr(0, colon));
        if (colon != std::string::npos) port = hostPort.substr(colon + 1);
    }
    if (!port.empty() && !std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        throw JobError("scan: the port of the PostgreSQL URI is not a number");
    std::string base = "Driver=PostgreSQL Unicode;Server=" + OdbcValue(host) + (port.empty() ? "" : ";Port=" + port) +
                       (database.empty() ? "" : ";Database=" + OdbcValue(database)) +
                       (user.empty() ? "" : ";Uid=" + OdbcValue(user));
    for (std::string_view p : Split(query, '&')) {
        std::string param(p);
        size_t eq = param.find('=');
        if (eq != std::string::npos && EqualsNoCase(param.substr(0, eq), "sslmode"))
            base += ";SSLmode=" + OdbcValue(PercentDecode(param.substr(eq + 1)));
    }
    out->endpoint.connection = base + (password.empty() ? "" : ";Pwd=" + OdbcValue(password));
    // A password is never written into a job file: the job takes it from
    // the environment when it runs.
    out->jobConnection = base + (password.empty() ? "" : ";Pwd=${PGPASSWORD}");
    if (!password.empty())
        out->passwordNote = "the job reads the password from the environment variable PGPASSWORD; set it before "
                            "running the job";
}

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

std::unique_ptr<RowSource> Open(const Endpoint &e) {
    Job job;
    job.file = "scan";
    job.source = e;
    return OpenSource(job);
}

}  // namespace

ScanSource ResolveScanSource(const std::string &source, const std::string &table) {
    ScanSource s;
    bool uri = source.rfind("postgresql://", 0) == 0 || source.rfind("postgres://", 0) == 0;
    if (uri) {
        s.kind = ScanSourceKind::Postgres;
        s.endpoint.kind = EndpointKind::Odbc;
        ParsePostgresUri(source, &s);
    } else if (source.find('=') != std::string::npos && source.find(';') != std::string::npos) {
        s.kind = ScanSourceKind::Odbc;
        s.endpoint.kind = EndpointKind::Odbc;
        s.endpoint.connection = source;
        s.jobConnection = source;
    } else if (IsSqliteFile(source)) {
        // The path becomes an ODBC attribute value: characters of the
        // connection-string syntax would change what it connects to.
        if (source.find_first_of(";{}") != std::string::npos)
            throw JobError("scan: the path " + source + " holds ';', '{' or '}'; rename or link the file");
        s.kind = ScanSourceKind::Sqlite;
        s.path = source;
        s.endpoint.kind = EndpointKind::Odbc;
        s.endpoint.connection = "Driver=SQLite3;Database=" + source;
        s.jobConnection = s.endpoint.connection;
    } else {
        s.kind = ScanSourceKind::Csv;
        s.path = source;
        s.endpoint.kind = EndpointKind::Csv;
        s.endpoint.path = source;
        if (!table.empty()) throw JobError("scan: --table names a table of a database; " + source + " is read as a CSV file");
    }
    if (s.kind != ScanSourceKind::Csv && !table.empty()) SetTable(table, &s.endpoint);
    if ((s.kind == ScanSourceKind::Postgres || s.kind == ScanSourceKind::Odbc) && table.empty())
        throw JobError("scan: name the table to scan with --table");
    s.description = s.kind == ScanSourceKind::Csv ? "CSV file " + source : HideSecrets(s.endpoint.connection);
    return s;
}

std::vector<std::string> SqliteTables(const ScanSource &source) {
    Endpoint e = source.endpoint;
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
        if (!error.empty()) {
            error.clear();
            continue;
        }
        ++seen;
        if (static_cast<long>(kept.size()) < sample) {
            kept.push_back(row);
        } else if (source.kind == ScanSourceKind::Csv) {
            // Reservoir sampling: every row of the file is as likely to be kept.
            std::uniform_int_distribution<long> pick(0, seen - 1);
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
