// A batch of rows in native layout, and the RowSet a rule is served with:
// one RowDefine per row, one ColumnValue per column, separate destination
// buffers (sized from the column) for the columns the rule touches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kel_provider.h"
#include "table_io.h"
#include "value_codec.h"

namespace kelmask {

struct BatchRow {
    long number = 0;  // 1-based data row of the source
    bool failed = false;
    std::vector<NativeValue> values;
};

// A value that could not be read for its column's type.
struct ValueProblem {
    long row;
    int column;
    std::string message;
};

class RowBatch {
public:
    explicit RowBatch(const std::vector<ColumnInfo> &columns) : columns_(columns) {}
    void Clear() { size_ = 0; }
    size_t Size() const { return size_; }
    BatchRow &Row(size_t i) { return rows_[i]; }
    const std::vector<ColumnInfo> &Columns() const { return columns_; }

    // Appends a row given as text. A value that is not valid for its column
    // becomes NULL, the row is marked failed and the problem is added.
    void Add(long number, const TextRow &text, std::vector<ValueProblem> *problems);
    // The row as text for the target; a value that does not decode (a result
    // a provider left invalid) becomes NULL with a problem added.
    TextRow Text(size_t i, std::vector<ValueProblem> *problems) const;

private:
    const std::vector<ColumnInfo> &columns_;
    std::vector<BatchRow> rows_;  // reused between batches
    size_t size_ = 0;
};

// What a rule did to one row's target value.
struct ValueOutcome {
    bool processed;
    bool rowFailed;
    int32_t status;
};

// The RowSet of one rule over a batch. Built from the batch's current
// values; after Provider_Service, `Collect` moves the rule's results for the
// target column back into the batch.
class RuleRowSet {
public:
    RuleRowSet(RowBatch &batch, const std::vector<int> &touched);
    RowSet *Get() { return &rowSet_; }
    // Result of row i; a failed or unprocessed row gets NULL as its target
    // value (an unmasked source value is never written in its place).
    ValueOutcome Collect(size_t i, int target, std::string *problem);

private:
    RowBatch &batch_;
    size_t columns_;
    std::vector<RowDefine> rows_;
    std::vector<ColumnValue> values_;
    std::vector<std::vector<uint8_t>> dst_;  // per column: rows x capacity, empty if untouched
    std::vector<int32_t> capacity_;
    std::vector<uint8_t> nullSource_;        // zeroed stand-in data of NULL sources
    RowSet rowSet_{};
};

}  // namespace kelmask
