// The two ends of a job: a row source and a row target. Rows travel as text
// (UTF-8; numbers as digits; dates, times and timestamps in ISO form), NULL
// as an empty optional. Failures of the medium throw IoError.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "column_type.h"

namespace kelmask {

using TextRow = std::vector<std::optional<std::string>>;  // nullopt = NULL

class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ColumnInfo {
    std::string name;
    ColumnType type;
};

class RowSource {
public:
    virtual ~RowSource() = default;
    const std::vector<ColumnInfo> &Columns() const { return columns_; }
    std::vector<ColumnInfo> &MutableColumns() { return columns_; }
    // Next row; false at the end. A record that cannot be read as a row (wrong
    // number of fields) returns true with *rowError set; the row is skipped.
    virtual bool Next(TextRow *row, std::string *rowError) = 0;
    // Share of the input read so far (0..1), or a negative number when unknown.
    virtual double FractionDone() const { return -1; }
    // Human-readable name for messages (passwords hidden).
    virtual std::string Describe() const = 0;

protected:
    std::vector<ColumnInfo> columns_;
};

class RowTarget {
public:
    virtual ~RowTarget() = default;
    // Prepares the target for rows of these columns (creates the table, opens
    // a temporary file, starts a transaction).
    virtual void Begin(const std::vector<ColumnInfo> &columns) = 0;
    virtual void Write(const TextRow &row) = 0;
    // Makes the rows visible (rename, commit). Without Commit the target is
    // left as it was before the job.
    virtual void Commit() = 0;
    virtual std::string Describe() const = 0;
};

}  // namespace kelmask
