// The six entry points of the e-mail provider (libKELEMLPrvLib).
#include <cstdlib>
#include <cstring>

#include "eml_state.h"
#include "kel/common.h"

namespace kel::eml {
namespace {

int32_t RefuseNoState(ControlBlock *cb, const char *function) {
    Report(cb, 0, KEL_EML_ERR_NO_STATE, function, "Service Provider control block not found");
    return KEL_EML_ERR_NO_STATE;
}

// Runs before any row is served. It needs a positive row count, a non-null first row, and a source
// index below that first row's value count. For example, sourceIndex 3 with a first row of 3
// values is refused, because the valid indexes are 0 to 2. Only the first row is checked here.
int32_t CheckRowSet(ControlBlock *cb, RowSet *rowSet) {
    const int32_t rowCount = rowSet ? rowSet->rowCount : 0;
    const RowDefine *first = rowSet ? rowSet->rows : nullptr;
    if (rowCount <= 0 || !first) {
        // The token tells whether the rows list itself was null or only the count was not
        // positive.
        const kel_utf16 *list = first ? W(u"NOT NULL") : W(u"NULL");
        Token t[2] = {{&rowCount, KEL_DT_INT32, VRAX_TOKID_ROW_COUNT},
                      {list, KEL_DT_WCHARZ, VRAX_TOKID_ROWS_LIST}};
        Report(cb, 0, KEL_EML_ERR_NO_ROWS, "Email Service", "No rows", t, 2);
        return KEL_EML_ERR_NO_ROWS;
    }
    if (cb->sourceIndex < 0 || cb->sourceIndex >= first->valueCount) {
        Token t[2] = {{&cb->sourceIndex, KEL_DT_INT16, VRAX_TOKID_COLINDEX},
                      {&first->valueCount, KEL_DT_INT16, VRAX_TOKID_ROWDEFINE_COUNT}};
        Report(cb, 0, KEL_EML_ERR_SOURCE_INDEX, "Email Service", "Invalid Source Column", t, 2);
        return KEL_EML_ERR_SOURCE_INDEX;
    }
    return 0;
}

}  // namespace
}  // namespace kel::eml

using namespace kel::eml;

extern "C" {

KEL_EXPORT int32_t Init(ControlBlock *cb, InitBlock *ib) {
    if (!cb || !ib) return KEL_EML_ERR_ALLOC_STATE;
    return InitInstance(cb, ib);
}

// The checks run in a fixed order (state, row set, then method), so a row-set error is reported
// even when the method is also invalid.
KEL_EXPORT int32_t Service(uint16_t method, ControlBlock *cb, RowSet *rowSet) {
    if (!cb) return KEL_EML_ERR_NO_STATE;
    auto *st = static_cast<EmlState *>(cb->provider);
    if (!st) return RefuseNoState(cb, "Email Service");
    int32_t rc = CheckRowSet(cb, rowSet);
    if (rc != 0) return rc;
    // VRAX_METHOD_DEFAULT takes the method stored in the control block. Only masking and random
    // pass, and the error token carries the method as passed, not the effective one.
    const uint16_t effective =
        method == VRAX_METHOD_DEFAULT ? static_cast<uint16_t>(cb->method) : method;
    if (effective != VRAX_METHOD_MASK && effective != VRAX_METHOD_RANDOM) {
        Token t{&method, KEL_DT_UINT16, VRAX_TOKID_METHOD};
        Report(cb, 0, KEL_EML_ERR_METHOD, "Email Service", "Invalid service method", &t, 1);
        return KEL_EML_ERR_METHOD;
    }
    return ServiceRows(cb, st, effective, rowSet);
}

// The state is freed and the pointer cleared, so a repeated call, or a later Service or GetInfo,
// finds no state. Without state it still returns 0.
KEL_EXPORT int32_t Terminate(ControlBlock *cb) {
    if (cb && cb->provider) {
        free(cb->provider);
        cb->provider = nullptr;
    }
    return 0;
}

KEL_EXPORT int32_t GetDetails(DetailsRecord *details) {
    kel::FillDetails(details, "Email Address", "Masking library for email addresses");
    return 0;
}

KEL_EXPORT int32_t GetErrorMsg(void) { return -1; }

KEL_EXPORT int32_t GetInfo(ControlBlock *cb, uint16_t request, void *buffer, uint32_t *size) {
    if (!cb) return KEL_EML_ERR_NO_STATE;
    auto *st = static_cast<EmlState *>(cb->provider);
    if (!st) return RefuseNoState(cb, "Email Service");
    // Slot 0 is always the source index. SOURCE_COLS appends each name index that is set (not -1),
    // giving 1 to 3 int16 values. TARGET_COL answers only slot 0, so the target is the source
    // column.
    int16_t indexes[3] = {cb->sourceIndex, 0, 0};
    uint32_t n = 1;
    switch (request) {
    case VRAX_INFO_SOURCE_COLS:
        if (st->name1Index >= 0) indexes[n++] = st->name1Index;
        if (st->name2Index >= 0) indexes[n++] = st->name2Index;
        return kel::AnswerInfo(indexes, n * sizeof(int16_t), buffer, size);
    case VRAX_INFO_TARGET_COL:
        return kel::AnswerInfo(indexes, sizeof(int16_t), buffer, size);
    default: {
        Token t{&request, KEL_DT_UINT16, VRAX_TOKID_INFO_REQUEST};
        Report(cb, 0, KEL_ERR_INFO_UNSUPPORTED, "Email Service",
               "Information request not supported", &t, 1);
        return KEL_ERR_INFO_UNSUPPORTED;
    }
    }
}

}  // extern "C"
