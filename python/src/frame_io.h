// The columns of a pandas frame as a row source and a row target of the
// engine. Reading only hands out row numbers, and writing turns finished
// results into objects: the workers read the frame's texts and numbers,
// format numbers and timestamps as text and read the results back, with no
// copy of a whole column made on the way in or out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table_io.h"

namespace kelpy {

// How a column's values are held on the Python side.
enum class ColumnKind { Text, Int, Float, Timestamp, Date };

// One input column. Text: the frame's objects `objects` (PyObject *, held
// for the run; NULL where `nulls[i]` is 1 or the object is None). Compact
// ASCII str objects are read in place; the UTF-8 of every other object
// (other str, the str of objects that are not str) is `otherText[k]`, that
// of row `otherRows[k]` (rows ascending), found before the run with the
// GIL held. Int, Timestamp and Date (nanoseconds
// since 1970, midnight for dates): `ints`, with `nulls` (1: NULL) when the
// column has NULLs. Float: `floats` (NaN: NULL).
struct InputColumn {
    std::string name;
    ColumnKind kind = ColumnKind::Text;
    void *const *objects = nullptr;
    std::vector<size_t> otherRows;
    std::vector<std::string_view> otherText;
    const int64_t *ints = nullptr;
    const double *floats = nullptr;
    const uint8_t *nulls = nullptr;
    std::vector<uint8_t> ownNulls;  // `nulls` when made here
};

// The text of row `row` of a text column (no Python call: safe without the
// GIL while the objects are held). False: NULL.
bool InputText(const InputColumn &in, size_t row, std::string_view *text);

// One output column, in the kind of its input column: arrays of the
// frame's length made by the caller, filled in as each batch is written.
// `nulls[i]` 1: NULL. Text: `objects` (PyObject *), the input column's own
// `objects`: each result (None for NULL) replaces its input once the
// workers are done with the row. Float: `floats`; the other kinds: `ints`.
struct OutputColumn {
    ColumnKind kind = ColumnKind::Text;
    void **objects = nullptr;
    int64_t *ints = nullptr;
    double *floats = nullptr;
    uint8_t *nulls = nullptr;
};

// A result value that does not read back as its column's kind (it is NULL).
struct OutputProblem {
    long row;  // 1-based
    std::string column;
    std::string message;
};

// Records are row numbers (with room for the text of numbers and
// timestamps); the workers read the row's values from the columns.
class FrameSource : public kelmask::RowSource {
public:
    FrameSource(std::vector<kelmask::ColumnInfo> columns, const std::vector<InputColumn> &inputs, size_t rows);
    bool Next(kelmask::TextRow *row, std::string *rowError) override;
    bool SplitsRecords() const override { return true; }
    bool NextRecord(std::string *bytes, long *line) override;
    void ParseRecord(char *data, size_t size, long line, kelmask::FieldRow *fields,
                     std::string *rowError) const override;
    double FractionDone() const override { return rows_ ? static_cast<double>(next_) / rows_ : 1; }
    std::string Describe() const override { return "the data frame"; }

private:
    const std::vector<InputColumn> &inputs_;
    std::vector<uint8_t> asDate_;  // per column: its midnights are read as dates
    size_t rows_, next_ = 0, recordSize_;
    kelmask::FieldRow scratchFields_;
    std::string scratch_;
};

// The workers encode each result row (FormatRow): texts as their bytes,
// other kinds read back into numbers. Writing (WriteFormatted, on whichever
// worker's turn it is) makes the str objects with the GIL held, reusing the
// input's object where a result is the input's text itself.
class FrameTarget : public kelmask::RowTarget {
public:
    // `inputs`: the source's columns, whose objects results may reuse.
    FrameTarget(std::vector<OutputColumn> *outputs, const std::vector<InputColumn> &inputs, size_t rows);
    void Begin(const std::vector<kelmask::ColumnInfo> &columns) override;
    void Write(const kelmask::TextRow &row) override;
    bool TakesFormatted() const override { return true; }
    void FormatRow(const kelmask::FieldRow &row, std::string *out) const override;
    void WriteFormatted(const std::string &bytes) override;
    void Commit() override {}
    std::string Describe() const override { return "the data frame"; }
    const std::vector<OutputProblem> &Problems() const { return problems_; }
    size_t Written() const { return next_; }  // rows written (the first ones)

private:
    std::vector<OutputColumn> *outputs_;
    const std::vector<InputColumn> &inputs_;
    std::vector<std::string> names_;
    size_t rows_, next_ = 0;
    std::vector<size_t> otherAt_;  // per column, the next of the input's otherRows
    std::vector<OutputProblem> problems_;
    kelmask::FieldRow scratchFields_;
    std::string scratch_;
};

// Text forms of the engine's timestamps and dates, from and to nanoseconds
// since 1970-01-01 (what datetime64[ns] holds). FormatTimestamp writes at
// most kTimestampChars characters and returns how many.
constexpr size_t kTimestampChars = 40;
size_t FormatTimestamp(int64_t ns, bool dateOnly, char *out);
bool ParseTimestamp(std::string_view text, int64_t *ns);

}  // namespace kelpy
