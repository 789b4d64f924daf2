// Service: masks or generates the card number of every unprocessed row and
// writes it into the destination (or over the source), row statuses and the
// error limit included.
#include <cstring>

#include "VRAXDataCnv.h"
#include "ccn_internal.h"

using namespace ccn;

namespace {

constexpr const char *kEmptySourceText =
    "Source is Zero or Zero Length and has                             been copied to destination";

enum class Next { Continue, Stop };

struct RowWork {
    ControlBlock *cb;
    CcnControlBlock *block;
    int16_t method;
    RowDefine *row;
    ColumnValue *value;  // null when the row lacks the source value
    int32_t rowNumber;   // 1-based, for error entries
};

bool Ignorable(int32_t code) {
    return code == CCN_ERR_NOT_DIGITS || code == CCN_ERR_LENGTH || code == CCN_ERR_CHECK_DIGIT;
}

// Ends a row that failed with code: invalid sources may be passed on
// unchanged when the instance asks for it; otherwise the row fails and the
// error limit may stop the row set.
Next FinishFailed(RowWork &w, int32_t code) {
    if (w.value != nullptr && Ignorable(code) && (w.cb->flags & VRAX_FLAG_IGNORE_INVALID)) {
        kel::PassThrough(w.cb, w.value, w.row);
        w.value->status = code;
        w.row->failed = 0;
        return Next::Continue;
    }
    if (w.value != nullptr) w.value->status = code;
    w.row->failed = 1;
    const ErrorList *errors = w.cb->errors;
    if (w.cb->errorLimit > 0 && errors != nullptr && errors->count >= w.cb->errorLimit) {
        return Next::Stop;
    }
    return Next::Continue;
}

// Converts, trims and checks the source and masks it into result. Returns
// true with the result, or false after the row was ended (next says how).
bool MaskSource(RowWork &w, char *result, int *resultLength, Next *next) {
    ControlBlock *cb = w.cb;
    ColumnValue *v = w.value;
    if (v->srcData == nullptr || v->srcNull == 1) {
        if (cb->separateDest) v->dstNull = 1;
        Report(cb, w.rowNumber, CCN_ERR_NULL_SOURCE, VRAX_TRACE_ERROR, "Service",
               "Service Provider NULL source buffer");
        *next = FinishFailed(w, CCN_ERR_NULL_SOURCE);
        return false;
    }
    char work[kWorkRoom + 1];
    int32_t srcLength = v->srcLength;
    int32_t length = 0;
    const ConvertBlock *convert = cb->sourceColumn->convert;
    int32_t rc = convert->toWork(v->srcData, &srcLength, work, kWorkRoom, &length, cb->sourceColumn);
    if (rc != 0 && rc != VRAXCNV_EMPTY) {
        const int32_t code = rc == -1 ? CCN_ERR_SOURCE_CONVERT : rc;
        Report(cb, w.rowNumber, code, VRAX_TRACE_ERROR, "Service",
               "Service Provider Source conversion error");
        *next = FinishFailed(w, code);
        return false;
    }
    if (rc == VRAXCNV_EMPTY || length <= 0) {
        const int32_t status = kel::PassThrough(cb, v, w.row);
        Report(cb, w.rowNumber, status, VRAX_TRACE_INFO, "Service", kEmptySourceText);
        *next = Next::Continue;
        return false;
    }
    if (length > kWorkRoom) length = kWorkRoom;
    work[length] = '\0';
    VRAXCnv_TrimN(work, &length, 1, 1);
    if (length <= 0) {
        kel::PassThrough(cb, v, w.row);  // copies to a separate destination only
        Report(cb, w.rowNumber, CCN_STATUS_ALL_SPACES, VRAX_TRACE_INFO, "Service",
               "Source is all Spaces");
        v->status = CCN_STATUS_ALL_SPACES;
        *next = Next::Continue;
        return false;
    }
    work[length] = '\0';

    if (length < kMinDigits || length > kMaxDigits) {
        Report(cb, w.rowNumber, CCN_ERR_LENGTH, VRAX_TRACE_ERROR, "Service", nullptr,
               {{work, KEL_DT_CHARZ, VRAX_TOKID_SRCDATA},
                {&length, KEL_DT_INT32, VRAX_TOKID_SRCLEN}});
        *next = FinishFailed(w, CCN_ERR_LENGTH);
        return false;
    }
    bool allZeros = true;
    for (int i = 0; i < length; ++i) {
        if (work[i] < '0' || work[i] > '9') {
            Report(cb, w.rowNumber, CCN_ERR_NOT_DIGITS, VRAX_TRACE_ERROR, "Service",
                   "Invalid Source Data", {{work, KEL_DT_CHARZ, VRAX_TOKID_SRCDATA}});
            *next = FinishFailed(w, CCN_ERR_NOT_DIGITS);
            return false;
        }
        if (work[i] != '0') allZeros = false;
    }
    if (allZeros) {
        Report(cb, w.rowNumber, CCN_ERR_ALL_ZEROS, VRAX_TRACE_ERROR, "Service",
               "Source is all Zeros");
        *next = FinishFailed(w, CCN_ERR_ALL_ZEROS);
        return false;
    }
    rc = MaskCCN(cb, w.block, w.rowNumber, work, length, result);
    if (rc != 0) {
        if (rc == -1) {
            rc = CCN_ERR_MASK_FAILED;
            Report(cb, w.rowNumber, rc, VRAX_TRACE_ERROR, "Service", "Masking failed",
                   {{work, KEL_DT_CHARZ, VRAX_TOKID_SRCDATA}});
        }
        *next = FinishFailed(w, rc);
        return false;
    }
    *resultLength = length;
    return true;
}

Next WorkRow(RowWork &w) {
    ControlBlock *cb = w.cb;
    w.value = kel::ValueAt(w.row, cb->sourceIndex);
    if (w.value == nullptr) {
        const int16_t index = cb->sourceIndex;
        Report(cb, w.rowNumber, CCN_ERR_NO_VALUE, VRAX_TRACE_ERROR, "Service", nullptr,
               {{&index, KEL_DT_INT16, VRAX_TOKID_COLINDEX}});
        return FinishFailed(w, CCN_ERR_NO_VALUE);
    }
    ColumnValue *v = w.value;
    v->status = 0;
    w.row->failed = 0;
    // In place the result goes over the source buffer, which the random
    // method may find null: that is a missing destination as well.
    void *target = cb->separateDest ? v->dstData : v->srcData;
    int32_t *targetLength = cb->separateDest ? &v->dstLength : &v->srcLength;
    if (cb->separateDest && target == nullptr) {
        Report(cb, w.rowNumber, CCN_ERR_NULL_DEST, VRAX_TRACE_ERROR, "Service",
               "Service Provider NULL destination buffer");
        return FinishFailed(w, CCN_ERR_NULL_DEST);
    }

    char result[kResultRoom];
    int resultLength = 0;
    if (w.method == VRAX_METHOD_MASK) {
        Next next = Next::Continue;
        if (!MaskSource(w, result, &resultLength, &next)) return next;
    } else {
        const int32_t rc = RandomCCN(w.block, result, &resultLength);
        if (rc != 0) {
            kel::TraceRecord(cb, w.rowNumber, VRAX_TRACE_ERROR, rc, kComponent, "Service",
                             "Random masking failed");
            return FinishFailed(w, rc);
        }
    }
    if (target == nullptr) {
        Report(cb, w.rowNumber, CCN_ERR_NULL_DEST, VRAX_TRACE_ERROR, "Service",
               "Service Provider NULL destination buffer");
        return FinishFailed(w, CCN_ERR_NULL_DEST);
    }

    int32_t workLength = resultLength;
    int32_t written = 0;
    int32_t rc = cb->sourceColumn->convert->fromWork(result, &workLength, target, *targetLength,
                                                     &written, cb->sourceColumn);
    if (rc != 0) {
        const int32_t code = rc == -1 ? CCN_ERR_RESULT_CONVERT : rc;
        Report(cb, w.rowNumber, code, VRAX_TRACE_ERROR, "Service", "Conversion Failure");
        return FinishFailed(w, code);
    }
    *targetLength = written;
    // A written result is a value, whatever NULL indicator the source had.
    if (cb->separateDest) {
        v->dstNull = 0;
    } else {
        v->srcNull = 0;
    }
    return Next::Continue;
}

}  // namespace

extern "C" KEL_EXPORT int32_t Service(uint16_t method, ControlBlock *cb, RowSet *rowSet) {
    if (cb == nullptr) return CCN_ERR_NO_BLOCK;
    auto *block = static_cast<CcnControlBlock *>(cb->provider);
    if (block == nullptr) {
        Report(cb, 0, CCN_ERR_NO_BLOCK, VRAX_TRACE_ERROR, "Service",
               "Mem Alloc failed for Provider Control Block");
        return CCN_ERR_NO_BLOCK;
    }
    if (rowSet == nullptr || rowSet->rowCount <= 0 || rowSet->rows == nullptr) {
        const int32_t count = rowSet != nullptr ? rowSet->rowCount : 0;
        const char *list = rowSet != nullptr && rowSet->rows != nullptr ? "NOT NULL" : "NULL";
        Report(cb, 0, CCN_ERR_ROWSET_EMPTY, VRAX_TRACE_ERROR, "Service", nullptr,
               {{&count, KEL_DT_INT32, VRAX_TOKID_ROW_COUNT},
                {list, KEL_DT_CHARZ, VRAX_TOKID_ROWS_LIST}});
        return CCN_ERR_ROWSET_EMPTY;
    }
    if (cb->sourceIndex >= rowSet->rows->valueCount) {
        const int16_t index = cb->sourceIndex;
        const int16_t values = rowSet->rows->valueCount;
        Report(cb, 0, CCN_ERR_COLINDEX, VRAX_TRACE_ERROR, "Service", nullptr,
               {{&index, KEL_DT_INT16, VRAX_TOKID_COLINDEX},
                {&values, KEL_DT_INT16, VRAX_TOKID_ROWDEFINE_COUNT}});
        return CCN_ERR_COLINDEX;
    }
    const int16_t effective =
        method == VRAX_METHOD_DEFAULT ? cb->method : static_cast<int16_t>(method);
    if (effective != VRAX_METHOD_MASK && effective != VRAX_METHOD_RANDOM) {
        const int16_t value = effective;
        Report(cb, 0, CCN_ERR_METHOD, VRAX_TRACE_ERROR, "Service", nullptr,
               {{&value, KEL_DT_INT16, VRAX_TOKID_METHOD}});
        return CCN_ERR_METHOD;
    }

    RowWork w{cb, block, effective, rowSet->rows, nullptr, 0};
    for (int32_t i = 0; i < rowSet->rowCount; ++i) {
        if (i > 0) w.row = kel::NextInChain(w.row);
        rowSet->currentRow = i;
        if (w.row->processed == 1) continue;
        w.row->processed = 1;
        w.rowNumber = i + 1;
        w.value = nullptr;
        if (WorkRow(w) == Next::Stop) return 0;
    }
    return 0;
}
