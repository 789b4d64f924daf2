// SQL text shared by the database connectors: identifiers quoted so that no
// name can change what a statement does, and the column types of created
// tables.
#pragma once

#include <cstddef>
#include <string>

#include "table_io.h"

namespace kelmask {

enum class SqlDialect { Sqlite, Postgres, Other };

// `name` in double quotes, embedded double quotes doubled. Names that SQL
// cannot carry as they are — empty, holding control characters (NUL, line
// breaks) or invalid UTF-8, or longer than `maxBytes` (when not 0; the
// server would cut them and name another object) — are refused with an
// IoError that says which `what` ("table", "column") it was.
std::string QuoteIdentifier(const std::string &name, const std::string &what, size_t maxBytes = 0);

// Column type of a created table for a KEL type.
std::string CreateColumnType(const ColumnType &type, SqlDialect dialect);

}  // namespace kelmask
