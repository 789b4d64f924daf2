// The per-row skeleton every country of the national identifier provider
// shares: source conversion, empty and all-space values, dispatch to the
// country's mask or random work, destination conversion and the finish of a
// refused value.
#include <algorithm>
#include <cstring>

#include "VRAXDataCnv.h"
#include "country.h"
#include "kel/common.h"
#include "kel/kit_text.h"
#include "nid_row.h"
#include "nid_shared.h"

namespace kel::nid {
namespace {

// Ends the row with code: values of the country's invalid-source set pass
// unchanged under VRAX_FLAG_IGNORE_INVALID, everything else fails the row.
int32_t Finish(const Country &country, RowWork &work, int32_t code) {
    ColumnValue *value = work.value;
    value->status = code;
    if (country.invalidSource(code) && (work.cb->flags & VRAX_FLAG_IGNORE_INVALID)) {
        CopySourceToDest(work.cb, value);
        work.row->failed = 0;
    } else {
        work.row->failed = 1;
    }
    return code;
}

// Source value -> trimmed work text. Returns 0 with work.length set (0 when
// the value was empty and already passed on), or a reported code.
int32_t ReadSource(const Country &country, RowWork &work) {
    ControlBlock *cb = work.cb;
    ColumnValue *value = work.value;
    ColumnDesc *column = cb->sourceColumn;
    ConvertBlock *convert = column != nullptr ? column->convert : nullptr;
    int32_t srcLength = value->srcLength;
    int32_t produced = 0;
    // The work buffer always keeps room for a terminator.
    const int32_t capacity = std::min(country.workCapacity, (kWorkUnits - 1) * 2);
    int32_t rc = -1;
    if (convert != nullptr && convert->toWork != nullptr && value->srcData != nullptr) {
        rc = convert->toWork(value->srcData, &srcLength, work.text, capacity, &produced, column);
    }
    if (rc == KEL_ERR_SOURCE_EMPTY) {
        rc = 0;
        produced = 0;
    }
    if (rc == 0 && (produced < 0 || produced > kWorkUnits - 1)) rc = -1;
    if (rc != 0) {
        int32_t code = rc == -1 ? NID_ERR_SOURCE_CONVERSION : rc;
        Report(cb, work.rowNumber, code, country.rowFunction, "Error in source conversion",
               {TokCountry(country)});
        return code;
    }
    work.text[produced] = 0;
    work.length = produced;
    return 0;
}

// Writes work.out into the destination (or over the source in place).
int32_t WriteResult(const Country &country, RowWork &work) {
    ControlBlock *cb = work.cb;
    ColumnValue *value = work.value;
    ColumnDesc *column = cb->sourceColumn;
    const bool separate = cb->separateDest == 1;
    void *target = separate ? value->dstData : value->srcData;
    if (target == nullptr) {
        // In place with no source buffer (a NULL source under the random
        // method): there is nowhere to write.
        Report(cb, work.rowNumber, NID_ERR_NO_DEST_BUFFER, country.rowFunction, nullptr);
        return NID_ERR_NO_DEST_BUFFER;
    }
    int32_t capacity = separate ? value->dstLength : value->srcLength;
    int32_t outLength = work.outLength;
    int32_t produced = 0;
    int32_t rc = column->convert->fromWork(work.out, &outLength, target, capacity, &produced,
                                           column);
    if (rc != 0) {
        int32_t code = rc == -1 ? NID_ERR_DEST_CONVERSION : rc;
        Report(cb, work.rowNumber, code, country.rowFunction, country.dstConversionText,
               {TokCountry(country)});
        return code;
    }
    if (separate) {
        value->dstLength = produced;
        value->dstNull = 0;
    } else {
        value->srcLength = produced;
        value->srcNull = 0;
    }
    return 0;
}

// A masked result in work.out, to be written by WriteResult (one call site:
// it stays inlined in MaskRow).
constexpr int32_t kWriteWork = INT32_MIN + 1;

// True when none of the n bytes has its high bit set. Eight at a time: a
// text of eight or more ends with the word of its last eight bytes, which
// may overlap the one before (an identifier is rarely a multiple of eight).
bool IsAscii(const char *text, int32_t n) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    uint64_t word;
    if (n >= 8) {
        uint64_t high = 0;
        for (int32_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&word, text + i, 8);
            high |= word;
        }
        std::memcpy(&word, text + n - 8, 8);
        return ((high | word) & kHigh) == 0;
    }
    unsigned high = 0;
    for (int32_t i = 0; i < n; ++i) high |= static_cast<unsigned char>(text[i]);
    return (high & 0x80u) == 0;
}

// The usual value of a narrow text column, read where it lies: ASCII, within
// the room of the work text and not blank, so that the UTF-16 conversion
// would only widen it. The country masks the trimmed characters and the
// result goes through the narrow writer of the column's type, which checks
// everything before it writes: when it refuses, the UTF-16 writer runs as
// it always has, writing and reporting what it always did. Returns
// kWidePath, with nothing changed, for every other value; kWriteWork when
// the result waits in work.out for the UTF-16 writer. The column's side of
// the checks is the plan's.
int32_t MaskNarrow(const RowPlan &plan, RowWork &work) {
    ControlBlock *cb = work.cb;
    ColumnValue *value = work.value;
    if (value->srcData == nullptr) return kWidePath;
    const bool separate = cb->separateDest == 1;
    void *target = separate ? value->dstData : value->srcData;
    if (target == nullptr) return kWidePath;
    const char *text = nullptr;
    int32_t n = 0;
    if (kit::ReadNarrowText(plan.column.type, value->srcData, value->srcLength, &text, &n) != 0) {
        return kWidePath;
    }
    if (n > plan.narrowMaxChars) return kWidePath;
    if (!IsAscii(text, n)) return kWidePath;
    int32_t begin = 0;
    while (begin < n && text[begin] == ' ') ++begin;
    while (n > begin && text[n - 1] == ' ') --n;
    if (n == begin) return kWidePath;

    char out[kWorkUnits];
    int32_t outLength = 0;
    const int32_t code = plan.country->maskNarrow(work, text + begin, n - begin, out, &outLength);
    if (code != 0) return code;
    int32_t length = outLength;
    int32_t produced = 0;
    int32_t *targetLength = separate ? &value->dstLength : &value->srcLength;
    if (kit::WriteWorkText(plan.column.narrowFromWork, out, &length, target, *targetLength, &produced,
                           cb->sourceColumn) != 0) {
        for (int32_t i = 0; i < outLength; ++i) work.out[i] = static_cast<unsigned char>(out[i]);
        work.out[outLength] = 0;
        work.outLength = outLength;
        return kWriteWork;
    }
    *targetLength = produced;
    if (separate) {
        value->dstNull = 0;
    } else {
        value->srcNull = 0;
    }
    return 0;
}

}  // namespace

NarrowColumn NoteNarrowColumn(const ColumnDesc *column) {
    NarrowColumn narrow{};
    if (column == nullptr || column->convert == nullptr) return narrow;
    const int16_t type = column->dataType;
    if (type != KEL_DT_CHAR && type != KEL_DT_VARCHAR && type != KEL_DT_CHARZ) return narrow;
    ConvertBlock wide{};
    ConvertBlock narrowPair{};
    if (VRAXCnv_SetupWide(column, &wide) != 0 || VRAXCnv_SetupNarrow(column, &narrowPair) != 0 ||
        column->convert->toWork != wide.toWork || column->convert->fromWork != wide.fromWork) {
        return narrow;
    }
    narrow.type = type;
    narrow.wideToWork = wide.toWork;
    narrow.wideFromWork = wide.fromWork;
    narrow.narrowFromWork = narrowPair.fromWork;
    return narrow;
}

RowPlan PlanRows(const Country &country, uint16_t method, const ControlBlock *cb,
                 const void *state, const NarrowColumn &narrow) {
    RowPlan plan{};
    plan.country = &country;
    plan.state = state;
    plan.method = method;
    plan.options = country.derivedOptions(state);
    const ColumnDesc *column = cb->sourceColumn;
    plan.narrow = method == VRAX_METHOD_MASK && country.maskNarrow != nullptr &&
                  narrow.type != 0 && column != nullptr && column->convert != nullptr &&
                  column->convert->toWork == narrow.wideToWork &&
                  column->convert->fromWork == narrow.wideFromWork;
    // The UTF-16 conversion takes at most half the country's work capacity.
    plan.narrowMaxChars = std::min(country.workCapacity, (kWorkUnits - 1) * 2) / 2;
    plan.column = narrow;
    using RowRoutine = int32_t (*)(const RowPlan &, ControlBlock *, RowDefine *, ColumnValue *,
                                   int32_t);
    plan.maskRow = country.maskRow != nullptr ? country.maskRow : static_cast<RowRoutine>(MaskRow);
    return plan;
}

int32_t WriteRefusedNarrow(const RowPlan &plan, ControlBlock *cb, RowDefine *row,
                           ColumnValue *value, int32_t rowNumber, const char *out,
                           int32_t outLength) {
    kel_utf16 text[kWorkUnits];
    RowWork work(cb, plan.state, row, value, rowNumber, plan.options, text);
    for (int32_t i = 0; i < outLength; ++i) work.out[i] = static_cast<unsigned char>(out[i]);
    work.out[outLength] = 0;
    work.outLength = outLength;
    const int32_t code = WriteResult(*plan.country, work);
    return code != 0 ? Finish(*plan.country, work, code) : 0;
}

int32_t MaskRow(const RowPlan &plan, ControlBlock *cb, RowDefine *row, ColumnValue *value,
                int32_t rowNumber) {
    const Country &country = *plan.country;
    const uint16_t method = plan.method;
    value->status = 0;
    row->failed = 0;
    // The work and output texts are written before they are read (each
    // ends with its terminator), so they are not cleared: clearing them
    // cost more than the rest of the skeleton.
    kel_utf16 text[kWorkUnits];
    RowWork work(cb, plan.state, row, value, rowNumber, plan.options, text);

    int32_t code = kWidePath;
    if (plan.narrow) {
        code = MaskNarrow(plan, work);
        if (code == 0) return 0;
    }
    if (code == kWidePath) {
        if (method == VRAX_METHOD_MASK) {
            code = ReadSource(country, work);
            if (code != 0) return Finish(country, work, code);
            if (work.length == 0) {
                int32_t status = kel::PassThrough(cb, value, row);
                Report(cb, rowNumber, status, country.rowFunction, nullptr);
                return 0;
            }
            VRAXCnv_TrimW(work.text, &work.length, 1, 1);
            work.length = std::clamp(work.length, 0, kWorkUnits - 1);
            work.text[work.length] = 0;
            if (work.length == 0) {
                CopySourceToDest(cb, value);
                Report(cb, rowNumber, NID_STATUS_ONLY_SPACES, country.rowFunction,
                       "Source contains only spaces");
                value->status = NID_STATUS_ONLY_SPACES;
                return 0;
            }
            code = country.mask(work);
        } else {
            code = country.random(work);
        }
        if (code == 0) code = kWriteWork;
    }
    if (code == kWriteWork) code = WriteResult(country, work);
    if (code != 0) return Finish(country, work, code);
    return 0;
}

int32_t MaskRow(const Country &country, uint16_t method, ControlBlock *cb, RowDefine *row,
                const void *state, const NarrowColumn &narrow, ColumnValue *value,
                int32_t rowNumber) {
    const RowPlan plan = PlanRows(country, method, cb, state, narrow);
    return plan.maskRow(plan, cb, row, value, rowNumber);
}

}  // namespace kel::nid
