// Hands a source value on unchanged and marks it so.
#include <algorithm>
#include <cstring>

#include "kel/common.h"

namespace kel {

int32_t PassThrough(ControlBlock *cb, ColumnValue *value, RowDefine *row) {
    if (cb == nullptr || value == nullptr) return -1;
    if (cb->separateDest == 1) {
        int32_t count = std::max(0, std::min(value->srcLength, value->dstLength));
        // Without both buffers nothing can be copied; the length says so.
        if (value->srcData == nullptr || value->dstData == nullptr) count = 0;
        if (count > 0) std::memmove(value->dstData, value->srcData, static_cast<size_t>(count));
        value->dstLength = count;
    }
    const int16_t type = cb->sourceColumn != nullptr ? cb->sourceColumn->dataType : 0;
    if (IsTextType(type))
        value->status = KEL_STATUS_PASSED_TEXT;
    else if (IsNumericOrDateType(type))
        value->status = KEL_STATUS_PASSED_NUMERIC;
    else
        value->status = KEL_STATUS_PASSED_OTHER;
    if (row != nullptr) row->failed = 0;
    return value->status;
}

}  // namespace kel
