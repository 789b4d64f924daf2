// The six entry points of the date aging provider (libKELAGEPrvLib).
#include "age_state.h"
#include "kel/common.h"

using namespace kel::age;

namespace {

// Callers check cb for null before this; a null provider pointer is reported here, and the caller
// returns KEL_AGE_ERR_NO_STATE.
AgeState *StateOf(ControlBlock *cb, const char *function) {
    auto *st = static_cast<AgeState *>(cb->provider);
    if (!st) Report(cb, 0, KEL_AGE_ERR_NO_STATE, function, "Provider Control block not found");
    return st;
}

}  // namespace

extern "C" {

// A missing block answers KEL_AGE_ERR_ALLOC_STATE. InitInstance allocates the state, stores it in
// cb->provider and frees it again if configuration fails.
KEL_EXPORT int32_t Init(ControlBlock *cb, InitBlock *ib) {
    if (!cb || !ib) return KEL_AGE_ERR_ALLOC_STATE;
    return InitInstance(cb, ib);
}

// Checks run in order (state, rows, source index, method), and the first failure is reported and
// returned.
KEL_EXPORT int32_t Service(uint16_t method, ControlBlock *cb, RowSet *rowSet) {
    if (!cb) return KEL_AGE_ERR_NO_STATE;
    AgeState *st = StateOf(cb, "Service");
    if (!st) return KEL_AGE_ERR_NO_STATE;
    const int32_t rowCount = rowSet ? rowSet->rowCount : 0;
    RowDefine *first = rowSet ? rowSet->rows : nullptr;
    if (rowCount <= 0 || !first) {
        // The rows token is "NOT NULL" when a rows pointer came with a count of zero or less, and
        // "NULL" when no rows came at all.
        const kel_utf16 *list = reinterpret_cast<const kel_utf16 *>(first ? u"NOT NULL" : u"NULL");
        Token t[2] = {{&rowCount, KEL_DT_INT32, VRAX_TOKID_ROW_COUNT},
                      {list, KEL_DT_WCHARZ, VRAX_TOKID_ROWS_LIST}};
        Report(cb, 0, KEL_AGE_ERR_NO_ROWS, "Service", nullptr, t, 2);
        return KEL_AGE_ERR_NO_ROWS;
    }
    // Only the first row's value count is checked against the source index.
    if (cb->sourceIndex >= first->valueCount) {
        Token t[2] = {{&cb->sourceIndex, KEL_DT_INT16, VRAX_TOKID_COLINDEX},
                      {&first->valueCount, KEL_DT_INT16, VRAX_TOKID_ROWDEFINE_COUNT}};
        Report(cb, 0, KEL_AGE_ERR_FEW_VALUES, "Service", nullptr, t, 2);
        return KEL_AGE_ERR_FEW_VALUES;
    }
    // Dates are always aged from their source, whatever the instance's
    // default method: only an explicit method other than mask is refused.
    if (method != VRAX_METHOD_DEFAULT && method != VRAX_METHOD_MASK) {
        Token t{&method, KEL_DT_UINT16, VRAX_TOKID_METHOD};
        Report(cb, 0, KEL_AGE_ERR_METHOD, "Service", nullptr, &t, 1);
        return KEL_AGE_ERR_METHOD;
    }
    return ServiceRows(cb, st, rowSet);
}

// Clearing cb->provider makes a second Terminate report no state instead of freeing the state
// twice.
KEL_EXPORT int32_t Terminate(ControlBlock *cb) {
    if (!cb) return KEL_AGE_ERR_NO_STATE;
    AgeState *st = StateOf(cb, "Terminate");
    if (!st) return KEL_AGE_ERR_NO_STATE;
    FreeState(cb, st);
    cb->provider = nullptr;
    return 0;
}

KEL_EXPORT int32_t GetDetails(DetailsRecord *details) {
    kel::FillDetails(details, "Age", "Age service provider for Aging date values");
    return 0;
}

KEL_EXPORT int32_t GetErrorMsg(void) { return -1; }

// Both column requests answer the source index. The destination type was taken from the source
// column during Init when no operand gave it.
KEL_EXPORT int32_t GetInfo(ControlBlock *cb, uint16_t request, void *buffer, uint32_t *size) {
    if (!cb) return KEL_AGE_ERR_NO_STATE;
    AgeState *st = StateOf(cb, "GetInfo");
    if (!st) return KEL_AGE_ERR_NO_STATE;
    int16_t answer = 0;
    switch (request) {
    case VRAX_INFO_SOURCE_COLS:
    case VRAX_INFO_TARGET_COL: answer = cb->sourceIndex; break;
    case VRAX_INFO_DEST_DATATYPE: answer = st->destType; break;
    default: {
        Token t{&request, KEL_DT_UINT16, VRAX_TOKID_INFO_REQUEST};
        Report(cb, 0, KEL_ERR_INFO_UNSUPPORTED, "GetInfo", nullptr, &t, 1);
        return KEL_ERR_INFO_UNSUPPORTED;
    }
    }
    // The 2-byte answer goes through AnswerInfo, whose code is returned. Only a buffer that is too
    // small is also reported, with the room cut to 16 bits (0 when size is null).
    const int32_t rc = kel::AnswerInfo(&answer, sizeof answer, buffer, size);
    if (rc == KEL_ERR_INFO_BUFFER_SMALL) {
        const uint16_t room = size ? static_cast<uint16_t>(*size) : 0;
        Token t{&room, KEL_DT_UINT16, VRAX_TOKID_BUFFER_SIZE};
        Report(cb, 0, KEL_ERR_INFO_BUFFER_SMALL, "GetInfo", nullptr, &t, 1);
    }
    return rc;
}

}  // extern "C"
