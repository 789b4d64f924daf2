// A masking job as read from its YAML file: where rows come from, where they
// go, and the rules that mask them. Every setting remembers its line, so that
// problems found later (a column the source lacks, a provider that refuses
// its options) are reported against the file, line and key.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "column_type.h"
#include "operand_names.h"

namespace kelmask {

// A problem of the job file: "FILE:LINE: key 'KEY': what".
class JobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string JobMessage(const std::string &file, int line, const std::string &key,
                       const std::string &what);

// Csv: a file. Sqlite and Postgres: the native connectors (libsqlite3,
// libpq). Odbc: any driver through unixODBC.
enum class EndpointKind { Csv, Odbc, Sqlite, Postgres };
enum class IfExists { Append, Replace, Fail };
enum class OnError { Null, Abort };

struct DeclaredType {
    std::string column;
    ColumnType type;
    int line = 0;
};

struct Endpoint {
    EndpointKind kind = EndpointKind::Csv;
    int line = 0;
    // CSV and SQLite: a file. Relative paths of a job file are relative to
    // the job file's folder (LoadJob resolves them).
    std::string path;  // CSV "-": standard input / output
    char delimiter = ',';
    // ODBC: a connection string or a DSN name. PostgreSQL: a postgresql://
    // URI or a libpq keyword string.
    std::string connection;
    std::string password;  // PostgreSQL `password:`; never shown
    std::string schema;
    std::string table;
    std::string query;  // source only
    int tableLine = 0;
    // Source: declared column types (CSV; overrides of catalogue types for databases).
    std::vector<DeclaredType> types;
    // Target: what to do when the table exists.
    IfExists ifExists = IfExists::Append;
};

struct OperandSetting {
    std::string name;
    uint16_t id = 0;
    OperandKind kind = OperandKind::Value;
    int32_t value = 0;
    bool hasText = false;
    std::string text;  // UTF-8
    int line = 0;
};

struct Rule {
    std::string name;  // label used in messages: `name`, else "rule N"
    int line = 0;
    std::string provider;  // short name or library name
    int providerLine = 0;
    std::vector<std::string> columns;
    int columnsLine = 0;
    int32_t method = 0x1406;
    int32_t flags = 0;
    bool hasFlags = false;
    int32_t errorLimit = 0;
    bool hasErrorLimit = false;
    int32_t traceFlags = 0;
    bool hasTraceFlags = false;
    std::vector<OperandSetting> operands;
};

struct Job {
    std::string file;
    Endpoint source;
    Endpoint target;
    int32_t batchSize = 1000;
    OnError onError = OnError::Null;
    std::vector<Rule> rules;
};

// Reads and checks a job file; throws JobError. Relative paths in it are
// taken from the job file's folder (ResolveJobPaths).
Job LoadJob(const std::string &path);
// Makes the relative file paths of a job (CSV and SQLite ends, a lookup
// rule's SQLite file) relative to the folder of job.file instead of the
// current folder, so a job runs the same from any folder.
void ResolveJobPaths(Job *job);
// Same from text; `file` names it in messages.
Job ParseJob(const std::string &text, const std::string &file);

// Operand settings of `mask --opt NAME=VALUE` and of job files share the rules
// of names and value kinds. Throws JobError with `where` as the message prefix.
OperandSetting ParseOperandSetting(const std::string &name, const std::string &value, bool valueIsNull,
                                   const std::string &where);

}  // namespace kelmask
