// The usual value of a narrow text column worked where it lies, for a
// country's per-row routine (Country::maskRow): no work texts, no report
// set up, no indirect call; every other value goes to MaskRow.
#pragma once

#include <cstdint>

#include "country.h"
#include "kel/kit_text.h"

namespace kel::nid {

// What MaskPlainRow returns when the value is left to MaskRow.
constexpr int32_t kNotPlain = INT32_MIN;

// The narrow result out (outLength characters) that the column's narrow
// writer refused, written as MaskRow writes it then: through the UTF-16
// writer, a refusal finished as the country finishes it. 0 or the code.
int32_t WriteRefusedNarrow(const RowPlan &plan, ControlBlock *cb, RowDefine *row,
                           ColumnValue *value, int32_t rowNumber, const char *out,
                           int32_t outLength);

// The row of a value the narrow path takes, its text as it lies masked by
// plain(text, length, out, &outLength): true with the masked characters,
// exactly as the country's narrow mask gives them for the same text once
// trimmed, or false, having changed nothing, for any other text (plain
// must accept no text with spaces or characters beyond ASCII at either
// end, so that the text is the trimmed one). The result is written as
// MaskRow's narrow path writes it. Returns the row's status, or kNotPlain
// with nothing changed but the value's status and the row's failed set to
// 0, as MaskRow sets them first.
template <typename Plain>
inline int32_t MaskPlainRow(const RowPlan &plan, ControlBlock *cb, RowDefine *row,
                            ColumnValue *value, int32_t rowNumber, Plain &&plain) {
    value->status = 0;
    row->failed = 0;
    if (!plan.narrow || value->srcData == nullptr) return kNotPlain;
    const bool separate = cb->separateDest == 1;
    void *target = separate ? value->dstData : value->srcData;
    if (target == nullptr) return kNotPlain;
    const char *text = nullptr;
    int32_t n = 0;
    if (kit::ReadNarrowText(plan.column.type, value->srcData, value->srcLength, &text, &n) != 0 ||
        n > plan.narrowMaxChars) {
        return kNotPlain;
    }
    char out[kWorkUnits];
    int32_t outLength = 0;
    if (!plain(text, n, out, &outLength)) return kNotPlain;
    int32_t length = outLength;
    int32_t produced = 0;
    int32_t *targetLength = separate ? &value->dstLength : &value->srcLength;
    if (kit::WriteWorkText(plan.column.narrowFromWork, out, &length, target, *targetLength,
                           &produced, cb->sourceColumn) != 0) {
        return WriteRefusedNarrow(plan, cb, row, value, rowNumber, out, outLength);
    }
    *targetLength = produced;
    if (separate) {
        value->dstNull = 0;
    } else {
        value->srcNull = 0;
    }
    return 0;
}

}  // namespace kel::nid
