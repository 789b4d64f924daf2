// The columns of a pandas frame as a row source and a row target of the
// engine. Numbers and timestamps are read from and written to arrays; the
// text of object columns is read and written a chunk of rows at a time,
// taking the GIL for each chunk (the run itself releases it), so that no
// copy of a whole column is made on the way in or out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table_io.h"

namespace kelpy {

// How a column's values are held on the Python side.
enum class ColumnKind { Text, Int, Float, Timestamp, Date };

// One input column. Text: the frame's objects `objects` (PyObject *, NULL
// where `nulls[i]` is 1 or the object is None); objects that are not str
// are read as `others[k]`, the str of the object of row `otherRows[k]`
// (rows ascending). Int, Timestamp and Date (nanoseconds since 1970,
// midnight for dates): `ints`, with `nulls` (1: NULL) when the column has
// NULLs. Float: `floats` (NaN: NULL).
struct InputColumn {
    std::string name;
    ColumnKind kind = ColumnKind::Text;
    void *const *objects = nullptr;
    std::vector<size_t> otherRows;
    std::vector<void *> others;
    const int64_t *ints = nullptr;
    const double *floats = nullptr;
    const uint8_t *nulls = nullptr;
    std::vector<uint8_t> ownNulls;  // `nulls` when made here
};

// One output column, in the kind of its input column; `nulls[i]` 1: NULL.
// Text: the results go into `objects` (PyObject *, an object array of the
// frame's length, None where NULL) a chunk at a time; the chunk's values are
// one buffer, value k being textBytes[textAt[k], textAt[k] + textSize[k]).
struct OutputColumn {
    ColumnKind kind = ColumnKind::Text;
    bool keepsInput = false;  // no rule writes it: a result equal to its input str is that str
    void **objects = nullptr;
    std::string textBytes;
    std::vector<size_t> textAt;
    std::vector<uint32_t> textSize;
    std::vector<int64_t> ints;
    std::vector<double> floats;
    std::vector<uint8_t> nulls;
};

// A result value that does not read back as its column's kind (it is NULL).
struct OutputProblem {
    long row;  // 1-based
    std::string column;
    std::string message;
};

class FrameSource : public kelmask::RowSource {
public:
    FrameSource(std::vector<kelmask::ColumnInfo> columns, const std::vector<InputColumn> &inputs, size_t rows);
    bool Next(kelmask::TextRow *row, std::string *rowError) override;
    double FractionDone() const override { return rows_ ? static_cast<double>(next_) / rows_ : 1; }
    std::string Describe() const override { return "the data frame"; }

private:
    void ReadChunk();  // the texts of rows next_.. (takes the GIL)

    const std::vector<InputColumn> &inputs_;
    size_t rows_, next_ = 0, chunkStart_ = 0, chunkEnd_ = 0;
    std::vector<std::vector<std::string_view>> text_;  // per column, the chunk's texts
    std::vector<std::vector<uint8_t>> textNull_;
    std::vector<size_t> otherAt_;                      // per column, the next of `others`
};

class FrameTarget : public kelmask::RowTarget {
public:
    // `inputs`: the source's columns (see OutputColumn::keepsInput).
    FrameTarget(std::vector<OutputColumn> *outputs, const std::vector<InputColumn> &inputs, size_t rows);
    void Begin(const std::vector<kelmask::ColumnInfo> &columns) override;
    void Write(const kelmask::TextRow &row) override;
    void Commit() override { Flush(); }
    std::string Describe() const override { return "the data frame"; }
    const std::vector<OutputProblem> &Problems() const { return problems_; }
    // Turns the buffered texts into objects (takes the GIL).
    void Flush();

private:
    std::vector<OutputColumn> *outputs_;
    const std::vector<InputColumn> &inputs_;
    std::vector<std::string> names_;
    size_t rows_, next_ = 0, flushed_ = 0;
    std::vector<OutputProblem> problems_;
};

// Text forms of the engine's timestamps and dates, from and to nanoseconds
// since 1970-01-01 (what datetime64[ns] holds).
std::string FormatTimestamp(int64_t ns, bool dateOnly);
bool ParseTimestamp(std::string_view text, int64_t *ns);

}  // namespace kelpy
