// Opening the source and the target of a job: CSV files, SQLite and
// PostgreSQL tables through their own client libraries, or ODBC tables.
#pragma once

#include <memory>

#include "columns.h"
#include "job.h"
#include "table_io.h"

namespace kelmask {

// Opens the source and settles its columns: names from the CSV header or the
// database's description, types declared in the job (CSV; overrides for
// ODBC) or read from the catalogue. Reads no data row. Throws IoError or
// JobError (declared column missing, duplicate names).
std::unique_ptr<RowSource> OpenSource(const Job &job);
// Connects or checks the target; nothing is written before Begin.
std::unique_ptr<RowTarget> OpenTarget(const Job &job);

// One end of any kind (endpoint_kinds.cpp).
std::unique_ptr<RowSource> OpenEndpointSource(const Endpoint &endpoint);
std::unique_ptr<RowTarget> OpenEndpointTarget(const Endpoint &endpoint);
// True when writing `target` would write into the table `source` reads.
bool SameTable(const Endpoint &source, const Endpoint &target);

// The ends of each kind (csv_endpoint.cpp, sqlite_*.cpp, pg_*.cpp, odbc_*.cpp).
std::unique_ptr<RowSource> OpenCsvSource(const Endpoint &endpoint);
std::unique_ptr<RowTarget> OpenCsvTarget(const Endpoint &endpoint);
std::unique_ptr<RowSource> OpenSqliteSource(const Endpoint &endpoint);
std::unique_ptr<RowTarget> OpenSqliteTarget(const Endpoint &endpoint);
std::unique_ptr<RowSource> OpenPostgresSource(const Endpoint &endpoint);
std::unique_ptr<RowTarget> OpenPostgresTarget(const Endpoint &endpoint);
std::unique_ptr<RowSource> OpenOdbcSource(const Endpoint &endpoint);
std::unique_ptr<RowTarget> OpenOdbcTarget(const Endpoint &endpoint);

}  // namespace kelmask
