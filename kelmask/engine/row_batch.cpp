#include "row_batch.h"

#include <algorithm>
#include <cstring>

namespace kelmask {

void RowBatch::Add(long number, const TextRow &text, std::vector<ValueProblem> *problems) {
    if (rows_.size() <= size_) rows_.emplace_back();
    BatchRow &row = rows_[size_++];
    row.number = number;
    row.failed = false;
    row.values.resize(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c) {
        NativeValue &v = row.values[c];
        v.null = true;
        v.length = 0;
        bool empty = !text[c] || (text[c]->empty() && !IsNarrowText(columns_[c].type.code) &&
                                  !IsWideText(columns_[c].type.code));
        if (empty) continue;  // an empty field of a non-text column is NULL
        std::string error;
        if (!EncodeValue(columns_[c].type, *text[c], &v, &error)) {
            v.null = true;
            row.failed = true;
            problems->push_back({number, static_cast<int>(c), error});
        }
    }
}

TextRow RowBatch::Text(size_t i, std::vector<ValueProblem> *problems) const {
    const BatchRow &row = rows_[i];
    TextRow out(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c) {
        const NativeValue &v = row.values[c];
        if (v.null) continue;
        std::string text, error;
        if (DecodeValue(columns_[c].type, v.bytes.data(), v.length, &text, &error)) out[c] = std::move(text);
        else problems->push_back({row.number, static_cast<int>(c), error});
    }
    return out;
}

RuleRowSet::RuleRowSet(RowBatch &batch, const std::vector<int> &touched)
    : batch_(batch), columns_(batch.Columns().size()) {
    size_t n = batch.Size();
    rows_.assign(n, RowDefine{});
    values_.assign(n * columns_, ColumnValue{});
    dst_.assign(columns_, {});
    capacity_.assign(columns_, 0);
    int32_t largest = 0;
    for (int c : touched) {
        capacity_[static_cast<size_t>(c)] = ValueCapacity(batch.Columns()[static_cast<size_t>(c)].type);
        dst_[static_cast<size_t>(c)].assign(n * static_cast<size_t>(capacity_[static_cast<size_t>(c)]), 0);
        largest = std::max(largest, capacity_[static_cast<size_t>(c)]);
    }
    nullSource_.assign(static_cast<size_t>(largest) + 8, 0);
    for (size_t i = 0; i < n; ++i) {
        BatchRow &row = batch.Row(i);
        RowDefine &r = rows_[i];
        r.valueCount = static_cast<int16_t>(columns_);
        r.values = &values_[i * columns_];
        r.next = i + 1 < n ? &rows_[i + 1] : nullptr;
        for (size_t c = 0; c < columns_; ++c) {
            ColumnValue &v = values_[i * columns_ + c];
            NativeValue &src = row.values[c];
            v.srcNull = src.null ? 1 : 0;
            v.srcLength = src.null ? 0 : src.length;
            v.srcData = src.null ? (capacity_[c] ? nullSource_.data() : nullptr) : src.bytes.data();
            if (capacity_[c]) {
                v.dstData = dst_[c].data() + i * static_cast<size_t>(capacity_[c]);
                v.dstLength = capacity_[c];
            }
            v.next = c + 1 < columns_ ? &values_[i * columns_ + c + 1] : nullptr;
        }
    }
    rowSet_.rowCount = static_cast<int32_t>(n);
    rowSet_.currentRow = 0;
    rowSet_.rows = n ? rows_.data() : nullptr;
}

ValueOutcome RuleRowSet::Collect(size_t i, int target, std::string *problem) {
    const RowDefine &r = rows_[i];
    const ColumnValue &v = values_[i * columns_ + static_cast<size_t>(target)];
    NativeValue &out = batch_.Row(i).values[static_cast<size_t>(target)];
    ValueOutcome o{r.processed != 0, r.failed != 0, v.status};
    if (!o.processed || o.rowFailed) {
        out.null = true;
        out.length = 0;
        return o;
    }
    if (v.dstNull || (v.srcNull && v.status != 0)) {
        out.null = true;
        out.length = 0;
        return o;
    }
    int32_t capacity = capacity_[static_cast<size_t>(target)];
    if (v.dstLength < 0 || v.dstLength > capacity) {
        *problem = "the provider reported a result of " + std::to_string(v.dstLength) +
                   " bytes for a buffer of " + std::to_string(capacity);
        out.null = true;
        o.rowFailed = true;
        return o;
    }
    const ColumnType &type = batch_.Columns()[static_cast<size_t>(target)].type;
    const uint8_t *data = static_cast<const uint8_t *>(v.dstData);
    int32_t length = v.dstLength;
    if (IsNarrowText(type.code) || type.code == KEL_DT_DECIMAL) {
        const void *nul = std::memchr(data, 0, static_cast<size_t>(length));
        if (nul) length = static_cast<int32_t>(static_cast<const uint8_t *>(nul) - data);
        out.bytes.assign(data, data + length);
        out.bytes.push_back(0);
        if (type.code == KEL_DT_DECIMAL) out.bytes.resize(static_cast<size_t>(std::max(capacity, length + 1)), 0);
    } else if (IsWideText(type.code)) {
        length &= ~1;
        for (int32_t k = 0; k + 1 < length; k += 2)
            if (data[k] == 0 && data[k + 1] == 0) {
                length = k;
                break;
            }
        out.bytes.assign(data, data + length);
        out.bytes.push_back(0);
        out.bytes.push_back(0);
    } else {
        out.bytes.assign(data, data + capacity);  // fixed layouts keep their whole working size
        length = std::max(length, capacity);
    }
    out.length = length;
    out.null = false;
    return o;
}

}  // namespace kelmask
