// The two ends of a job: a row source and a row target. Rows travel as text
// (UTF-8; numbers as digits; dates, times and timestamps in ISO form), NULL
// as an empty optional. Failures of the medium throw IoError.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "column_type.h"

namespace kelmask {

using TextRow = std::vector<std::optional<std::string>>;  // nullopt = NULL
// A row as views into text held elsewhere (a record's bytes, a TextRow).
using FieldRow = std::vector<std::optional<std::string_view>>;

// *views = `row` as views into its strings (reusing the room of *views).
inline void ViewRow(const TextRow &row, FieldRow *views) {
    views->resize(row.size());
    for (size_t c = 0; c < row.size(); ++c) {
        if (row[c]) (*views)[c] = std::string_view(*row[c]);
        else (*views)[c].reset();
    }
}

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

    // A source that can hand out its records unparsed (CSV) lets the workers
    // parse them, so the reading thread only moves bytes. Such a source
    // answers SplitsRecords() with true and serves NextRecord and ParseRecord
    // instead of Next.
    virtual bool SplitsRecords() const { return false; }
    // Appends the next record's bytes to *bytes; false at the end. *line is
    // what ParseRecord needs to name the record in a message.
    virtual bool NextRecord(std::string * /*bytes*/, long * /*line*/) { return false; }
    // Cuts a record NextRecord gave into fields (views into `data`, which it
    // may rewrite with bytes of the record only, as unquoting does). Sets *rowError when the record is no row (wrong number of
    // fields). Safe to call from several threads at once.
    virtual void ParseRecord(char * /*data*/, size_t /*size*/, long /*line*/, FieldRow * /*fields*/,
                             std::string * /*rowError*/) const {}

    // Share of the input read so far (0..1), or a negative number when unknown.
    virtual double FractionDone() const { return -1; }
    // Human-readable name for messages (passwords hidden).
    virtual std::string Describe() const = 0;
    // The database connection the source reads through, where a target may
    // write through the same one (null: none shared). Reading and writing on
    // different threads then take turns on it.
    virtual const void *Connection() const { return nullptr; }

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
    // A target that takes rows as finished bytes (CSV) lets the workers
    // format them with FormatRow (safe to call from several threads at once);
    // the writing thread then hands them on with WriteFormatted.
    virtual bool TakesFormatted() const { return false; }
    virtual void FormatRow(const FieldRow & /*row*/, std::string * /*out*/) const {}
    virtual void WriteFormatted(const std::string & /*bytes*/) {}
    // Makes the rows visible (rename, commit). Without Commit the target is
    // left as it was before the job.
    virtual void Commit() = 0;
    virtual std::string Describe() const = 0;
    // As RowSource::Connection.
    virtual const void *Connection() const { return nullptr; }
};

}  // namespace kelmask
