/*
 * Runs a job in partitions over an ODBC source table split by integer key ranges, and prepares the
 * target once. SourceKeyRange reads the key's MIN and MAX. RunKeyRange narrows the source to a
 * query over one inclusive range and writes into the target that OpenPartitionTarget opens. That
 * target appends to a database table or writes the partition's own CSV path. PrepareTarget checks
 * the rule columns, then begins and commits the database target before any partition appends rows
 * to it.
 */
#include "sql_partitions.h"

#include <string>

#include "endpoints.h"
#include "odbc_conn.h"

namespace kelpy {

using kelmask::Endpoint;
using kelmask::EndpointKind;
using kelmask::Job;

namespace {

void RequireTable(const Job &job) {
    // Rejects any source that is not ODBC, has no table, or already carries a query of its own.
    if (job.source.kind != EndpointKind::Odbc || job.source.table.empty() || !job.source.query.empty())
        throw kelmask::JobError(kelmask::JobMessage(job.file, job.source.line, "source",
                                                    "partitions by key need a source table (odbc and table, no query)"));
}

}  // namespace

KeyRange SourceKeyRange(const Job &job, const std::string &key) {
    RequireTable(job);
    auto connection = kelmask::SharedConnection(job.source.connection);
    kelmask::OdbcStatement statement(*connection);
    // The key and table names go through the connection's quoting, and the aggregate yields
    // exactly one row.
    statement.ExecDirect("SELECT MIN(" + connection->Quote(key) + "), MAX(" + connection->Quote(key) + ") FROM " +
                         connection->QuoteTable(job.source.schema, job.source.table));
    statement.Check(SQLFetch(statement.Handle()), "reading the key range");
    KeyRange range;
    std::string low, high;
    // If either bound gives no text, the range stays `empty`. This covers a table with no keyed
    // rows.
    if (!statement.GetText(1, &low) || !statement.GetText(2, &high)) return range;
    try {
        size_t used = 0;
        // The whole string must parse. "42" passes, but "42.5" stops after 2 characters and is
        // rejected. Values beyond int64 throw out_of_range, which the logic_error handler also
        // catches.
        range.low = std::stoll(low, &used);
        if (used != low.size()) throw std::invalid_argument(low);
        range.high = std::stoll(high, &used);
        if (used != high.size()) throw std::invalid_argument(high);
    } catch (const std::logic_error &) {
        throw kelmask::JobError("key column '" + key + "' of " + job.source.table + " is not an integer column");
    }
    range.empty = false;
    return range;
}

void PrepareTarget(const Job &job, const std::vector<kelmask::ColumnInfo> &columns) {
    std::vector<kelmask::ColumnInfo> described = columns;
    // With no columns given, the source table describes them, so the source must be a table.
    if (described.empty()) {
        RequireTable(job);
        described = kelmask::OpenSource(job)->Columns();
    }
    // The rule columns are checked before the target is touched.
    kelmask::CheckRuleColumns(job, described);
    // Nothing is created for a CSV target, so only a database target gets an empty Begin/Commit.
    if (job.target.kind != EndpointKind::Odbc) return;  // CSV partitions are files of their own
    std::unique_ptr<kelmask::RowTarget> target = kelmask::OpenTarget(job);
    target->Begin(described);
    target->Commit();
}

std::unique_ptr<kelmask::RowTarget> OpenPartitionTarget(const Job &job, const std::string &csvPath) {
    Job part = job;
    // Partitions append, so none of them re-applies replace or fail to a table already prepared.
    // For CSV, only the path changes.
    if (part.target.kind == EndpointKind::Odbc) part.target.ifExists = kelmask::IfExists::Append;
    else part.target.path = csvPath;
    return kelmask::OpenTarget(part);
}

JobRun RunKeyRange(const Job &job, uint64_t jobKey, const std::string &key, int64_t low, int64_t high,
                   const std::string &csvPath) {
    RequireTable(job);
    Job part = job;
    {
        auto connection = kelmask::SharedConnection(job.source.connection);
        // The connection is held only to quote the names.
        std::string column = connection->Quote(key);
        // The bounds are numbers formatted here; the names are quoted.
        part.source.query = "SELECT * FROM " + connection->QuoteTable(job.source.schema, job.source.table) +
                            " WHERE " + column + " >= " + std::to_string(low) + " AND " + column +
                            " <= " + std::to_string(high);
    }
    // The source opens on the rewritten query, for example key >= 1 AND key <= 1000, so ranges
    // that touch at a bound would read those rows twice.
    std::unique_ptr<kelmask::RowSource> source = kelmask::OpenSource(part);
    // A query's result is described by the driver with types of its own
    // (SQLite: text of any length); the rows are the table's, so they get
    // the table's column types, as a run over the whole table has them.
    std::vector<kelmask::ColumnInfo> tableColumns = kelmask::OpenSource(job)->Columns();
    // The table's types are applied only when the column counts match; otherwise the driver's
    // types remain.
    if (tableColumns.size() == source->Columns().size()) source->MutableColumns() = tableColumns;
    std::unique_ptr<kelmask::RowTarget> target = OpenPartitionTarget(part, csvPath);
    return RunJob(part, jobKey, *source, *target);
}

}  // namespace kelpy
