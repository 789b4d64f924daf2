// The SOURCE of `kelmask scan`: a CSV file, a SQLite file, a PostgreSQL URI
// or an ODBC connection string, as the job endpoint a draft job reads and the
// endpoint the sample is read from.
#pragma once

#include <string>
#include <vector>

#include "job.h"
#include "table_io.h"

namespace kelmask {

enum class ScanSourceKind { Csv, Sqlite, Postgres, Odbc };

struct ScanSource {
    ScanSourceKind kind = ScanSourceKind::Csv;
    Endpoint endpoint;          // the table (or file) the draft job reads
    std::string jobConnection;  // connection text the job file shows (no password)
    std::string passwordNote;   // how the job gets the password, when the URI held one
    std::string path;           // CSV or SQLite file as given
    std::string description;    // for messages (passwords hidden)
};

// Throws JobError for a SOURCE or --table that does not fit.
ScanSource ResolveScanSource(const std::string &source, const std::string &table);

// Tables of a SQLite file (for a missing --table).
std::vector<std::string> SqliteTables(const ScanSource &source);

// Reads up to `sample` rows: spread over the table (random rows of a SQLite
// or PostgreSQL table; a reservoir sample of a CSV file), the first rows of
// other ODBC sources. Rows that cannot be read are skipped. Sets *columns.
std::vector<TextRow> ReadSample(const ScanSource &source, long sample, std::vector<ColumnInfo> *columns,
                                long *rowsSeen);

}  // namespace kelmask
