// The six entry points of the column transform provider (libKELCOLPrvLib).
#include <cstdlib>
#include <cstring>

#include "col_state.h"
#include "col_tables.h"
#include "kel/common.h"

using namespace kel::col;

namespace {

// True for the type codes from KEL_DT_INT64 to KEL_DT_UINT32 and from KEL_DT_DOUBLE to
// KEL_DT_UINT8, which relies on those codes being numbered in runs, and for KEL_DT_DECIMAL.
bool IsNumericSourceType(int16_t t) {
    return (t >= KEL_DT_INT64 && t <= KEL_DT_UINT32) || t == KEL_DT_DECIMAL ||
           (t >= KEL_DT_DOUBLE && t <= KEL_DT_UINT8);
}

// Reports only when there is a control block to report into; the code is returned either way.
int32_t RefuseNoState(ControlBlock *cb, const char *function) {
    if (cb) Report(cb, 0, KEL_COL_ERR_NO_STATE, function, "Provider control block is Null");
    return KEL_COL_ERR_NO_STATE;
}

}  // namespace

extern "C" {

KEL_EXPORT int32_t Init(ControlBlock *cb, InitBlock *ib) {
    // With no control block there is nothing to hang the state on or report into.
    if (!cb) return KEL_COL_ERR_ALLOC;
    auto *st = static_cast<ColState *>(calloc(1, sizeof(ColState)));
    if (!st) {
        Report(cb, 0, KEL_COL_ERR_ALLOC, "Init", "Mem Alloc failed for Provider Control Block");
        return KEL_COL_ERR_ALLOC;
    }
    // Attached before the operands are read; a refusal below frees and detaches it, so the control
    // block never points at freed state.
    cb->provider = st;
    // Seed operands mix into this start value, so instances with no seed operand build identical
    // tables.
    st->seed = kFixedSeed;
    // A null init block is read as one without operands, so ProcessOperands still runs its final
    // check that a mask operand was given.
    InitBlock none{};
    const int32_t rc = ProcessOperands(cb, ib ? ib : &none, st);
    if (rc != 0) {
        // The framework never calls Terminate after a refused Init: release
        // everything made so far here.
        FreeState(st);
        cb->provider = nullptr;
        return rc;
    }
    // A numeric source column that chose neither numeric text nor binary is treated as numeric
    // text; a missing source column reads as type 0.
    const int16_t type = cb->sourceColumn ? cb->sourceColumn->dataType : 0;
    if (IsNumericSourceType(type) && !(st->flags & (VRAX_COL_FLAG_NUMTEXT | VRAX_COL_FLAG_BINARY)))
        st->flags |= VRAX_COL_FLAG_NUMTEXT;
    // Runs only after every operand, since it derives all tables from the finished seed.
    RunKeySchedule(st);
    return 0;
}

KEL_EXPORT int32_t Service(uint16_t method, ControlBlock *cb, RowSet *rowSet) {
    if (method != VRAX_METHOD_MASK && method != VRAX_METHOD_DEFAULT) {
        if (cb) {
            Token t{&method, KEL_DT_UINT16, VRAX_TOKID_METHOD};
            Report(cb, 0, KEL_COL_ERR_METHOD, "Service", nullptr, &t, 1);
        }
        return KEL_COL_ERR_METHOD;
    }
    // A null control block, or one whose state was never made or already released, is refused.
    ColState *st = cb ? static_cast<ColState *>(cb->provider) : nullptr;
    if (!st) return RefuseNoState(cb, "Service");
    return ServiceRows(cb, st, rowSet);
}

KEL_EXPORT int32_t Terminate(ControlBlock *cb) {
    ColState *st = cb ? static_cast<ColState *>(cb->provider) : nullptr;
    if (!st) return RefuseNoState(cb, "Terminate");
    FreeState(st);
    // Cleared so a second Terminate is refused rather than freeing twice.
    cb->provider = nullptr;
    return 0;
}

KEL_EXPORT int32_t GetDetails(DetailsRecord *details) {
    kel::FillDetails(details, "Column Transform", "Masking library for unstructured data");
    return 0;
}

KEL_EXPORT int32_t GetErrorMsg(void) { return -1; }

// Both requests answer the source column index; the state is not needed.
KEL_EXPORT int32_t GetInfo(ControlBlock *cb, uint16_t request, void *buffer, uint32_t *size) {
    if (request != VRAX_INFO_SOURCE_COLS && request != VRAX_INFO_TARGET_COL) {
        if (cb) {
            Token t{&request, KEL_DT_UINT16, VRAX_TOKID_INFO_REQUEST};
            Report(cb, 0, KEL_ERR_INFO_UNSUPPORTED, "GetInfo", "Unsupported Info request", &t, 1);
        }
        return KEL_ERR_INFO_UNSUPPORTED;
    }
    // With no control block the answer is -1.
    const int16_t index = cb ? cb->sourceIndex : -1;
    return kel::AnswerInfo(&index, sizeof index, buffer, size);
}

}  // extern "C"
