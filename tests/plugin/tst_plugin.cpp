// Test-only provider plug-in. Variants (compile definitions):
//   TST_NO_GETINFO     the optional GetInfo entry is absent
//   TST_NO_GETERRORMSG a required entry (GetErrorMsg) is absent
#include <cstdlib>
#include <cstring>

#include "kel/common.h"
#include "tst_plugin.h"

namespace {

// Only Init calls that succeed count; g_live rises in Init and falls only when Terminate succeeds,
// and GetInfo reports it as liveInstances.
int32_t g_initCalls = 0;  // since this library was loaded
int32_t g_live = 0;

// Per-instance state, zero-filled by calloc so that an operand not given means no failure; it sits
// in cb->provider from a successful Init until a successful Terminate.
struct TstState {
    int32_t failTerminate;
    int32_t serviceError;
    TstSnapshot snapshot;
};

void CopyName(const kel_utf16 *from, kel_utf16 *to) { kel::CopyW(from, to, TST_NAME_UNITS); }

void TakeSnapshot(const ControlBlock *cb, TstSnapshot &s) {
    s.separateDest = cb->separateDest;
    s.customLibrary = cb->customLibrary;
    s.flags = cb->flags;
    s.method = cb->method;
    s.traceFlags = cb->traceFlags;
    s.sourceCount = cb->sourceCount;
    s.switchKind = cb->switchKind;
    s.switchValue = cb->switchValue;
    s.hasSwitchText = cb->switchText != nullptr;
    if (cb->switchText) CopyName(cb->switchText, s.switchText);
    s.errorLimit = cb->errorLimit;
    s.sourceIsColumnCopy = 1;
    // The first source lives in the ControlBlock, later ones in sourceList.
    int16_t index = cb->sourceIndex;
    const ColumnDesc *column = cb->sourceColumn;
    const SourceRef *ref = cb->sourceList;
    for (int i = 0; i < cb->sourceCount; ++i) {
        if (i < TST_MAX_COLUMNS) s.sourceIndexes[i] = index;
        const ColumnDesc *c = cb->columns;
        for (int k = 0; c && k < index; ++k) c = c->next;
        if (c != column) s.sourceIsColumnCopy = 0;
        // The walk stops early when sourceList runs out before sourceCount sources are seen.
        if (!ref) break;
        index = ref->index;
        column = ref->column;
        ref = ref->next;
    }
    int16_t n = 0;
    for (const ColumnDesc *c = cb->columns; c; c = c->next, ++n) {
        // Every column is counted, but names and convert flags are kept only for the first
        // TST_MAX_COLUMNS, so columnCount can exceed the stored entries.
        if (n >= TST_MAX_COLUMNS) continue;
        s.hasConvert[n] = c->convert != nullptr;
        CopyName(c->name, s.columnNames[n]);
    }
    s.columnCount = n;
}

}  // namespace

extern "C" {

KEL_EXPORT int32_t Init(ControlBlock *cb, InitBlock *ib) {
    int32_t failInit = 0;
    auto *state = static_cast<TstState *>(std::calloc(1, sizeof(TstState)));
    // 1 is returned when allocation fails, before any operand is read.
    if (!state) return 1;
    Operand *op = ib->operands;
    // A later operand with the same id overrides an earlier one; NextInChain is called only when
    // another operand follows, so the last link is never followed.
    for (int16_t i = 0; i < ib->operandCount; ++i) {
        if (op->id == TST_OPR_FAIL_INIT) failInit = op->value;
        if (op->id == TST_OPR_FAIL_TERMINATE) state->failTerminate = op->value;
        if (op->id == TST_OPR_SERVICE_ERROR) state->serviceError = op->value;
        if (i + 1 < ib->operandCount) op = kel::NextInChain(op);
    }
    // The state is freed and cb->provider is left unset, so no instance exists; the counters stay
    // unchanged and the operand value becomes the return code.
    if (failInit != 0) {
        std::free(state);
        kel::AddError(cb, 0, failInit, 1);
        kel::AddToken(cb, "TSTCOL", KEL_DT_CHARZ, VRAX_TOKID_COLNAME, 0);
        return failInit;
    }
    ++g_initCalls;
    ++g_live;
    TakeSnapshot(cb, state->snapshot);
    // initCalls includes this call: the third successful Init since load records 3.
    state->snapshot.initCalls = g_initCalls;
    cb->provider = state;
    return 0;
}

KEL_EXPORT int32_t Service(uint16_t method, ControlBlock *cb, RowSet *rows) {
    auto *state = static_cast<TstState *>(cb->provider);
    // 4 is returned when no state exists, as in Terminate and GetInfo.
    if (!state) return 4;
    RowDefine *row = rows->rows;
    for (int32_t r = 0; r < rows->rowCount && row; ++r) {
        rows->currentRow = r;
        // Rows already marked processed are skipped, so a second Service call adds no repeated
        // errors.
        if (!row->processed) {
            row->processed = 1;
            if (state->serviceError != 0) {
                row->failed = 1;
                // The row number is 1-based, and currentRow has already been set to this row.
                kel::AddError(cb, r + 1, state->serviceError, 2);
                kel::AddToken(cb, &cb->sourceIndex, KEL_DT_INT16, VRAX_TOKID_COLINDEX, 0);
                // A negative sourceIndex skips the data token, as does a row with no source bytes.
                ColumnValue *v = cb->sourceIndex >= 0 ? kel::ValueAt(row, cb->sourceIndex) : nullptr;
                if (v && v->srcData)
                    kel::AddToken(cb, v->srcData, KEL_DT_CHAR, VRAX_TOKID_SRCDATA, v->srcLength);
            }
        }
        if (r + 1 < rows->rowCount) row = kel::NextInChain(row);
    }
    return 0;
}

KEL_EXPORT int32_t Terminate(ControlBlock *cb) {
    auto *state = static_cast<TstState *>(cb->provider);
    if (!state) return 4;
    if (state->failTerminate != 0) {
        int32_t rc = state->failTerminate;
        // Clearing the value makes only the first Terminate fail; the state stays allocated and
        // g_live unchanged, so the instance is still live until a later Terminate succeeds.
        state->failTerminate = 0;
        return rc;
    }
    std::free(state);
    cb->provider = nullptr;
    --g_live;
    return 0;
}

KEL_EXPORT int32_t GetDetails(DetailsRecord *d) {
    kel::FillDetails(d, "Test", "Test provider of the framework tests");
    return 0;
}

#ifndef TST_NO_GETERRORMSG
KEL_EXPORT int32_t GetErrorMsg(void) { return 0; }
#endif

#ifndef TST_NO_GETINFO
KEL_EXPORT int32_t GetInfo(ControlBlock *cb, uint16_t request, void *buffer, uint32_t *size) {
    auto *state = static_cast<TstState *>(cb->provider);
    if (!state) return 4;
    if (request != TST_INFO_SNAPSHOT) return KEL_ERR_INFO_UNSUPPORTED;
    // liveInstances is refreshed on every call; the other fields keep the values set at Init.
    state->snapshot.liveInstances = g_live;
    return kel::AnswerInfo(&state->snapshot, sizeof(TstSnapshot), buffer, size);
}
#endif

}  // extern "C"
