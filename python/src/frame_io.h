// The columns of a pandas frame as a row source and a row target of the
// engine. The module's bindings turn the frame's arrays into these columns
// (reading Python objects only while holding the GIL); the source and the
// target themselves touch no Python object, so a run releases the GIL.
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

// One input column. Text: `text[i]` (`textNull[i]` 1: NULL), the UTF-8 of
// `objects[i]` (the frame's objects, read only with the GIL). Int, Timestamp and
// Date (nanoseconds since 1970, midnight for dates): `ints`, with `nulls`
// (1: NULL) when the column has NULLs. Float: `floats` (NaN: NULL).
struct InputColumn {
    std::string name;
    ColumnKind kind = ColumnKind::Text;
    std::vector<std::string_view> text;
    std::vector<uint8_t> textNull;
    void *const *objects = nullptr;
    const int64_t *ints = nullptr;
    const double *floats = nullptr;
    const uint8_t *nulls = nullptr;
};

// One output column, in the kind of its input column; `nulls[i]` 1: NULL.
// Text: value i is textBytes[textAt[i], textAt[i] + textSize[i]) (the
// values one after the other: one buffer, not a string per value).
struct OutputColumn {
    ColumnKind kind = ColumnKind::Text;
    std::string textBytes;
    std::vector<size_t> textAt;
    std::vector<uint32_t> textSize;
    std::string_view Text(size_t i) const { return std::string_view(textBytes).substr(textAt[i], textSize[i]); }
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
    const std::vector<InputColumn> &inputs_;
    size_t rows_, next_ = 0;
};

class FrameTarget : public kelmask::RowTarget {
public:
    FrameTarget(std::vector<OutputColumn> *outputs, size_t rows);
    void Begin(const std::vector<kelmask::ColumnInfo> &columns) override;
    void Write(const kelmask::TextRow &row) override;
    void Commit() override {}
    std::string Describe() const override { return "the data frame"; }
    const std::vector<OutputProblem> &Problems() const { return problems_; }

private:
    std::vector<OutputColumn> *outputs_;
    std::vector<std::string> names_;
    size_t rows_, next_ = 0;
    std::vector<OutputProblem> problems_;
};

// Text forms of the engine's timestamps and dates, from and to nanoseconds
// since 1970-01-01 (what datetime64[ns] holds).
std::string FormatTimestamp(int64_t ns, bool dateOnly);
bool ParseTimestamp(std::string_view text, int64_t *ns);

}  // namespace kelpy
