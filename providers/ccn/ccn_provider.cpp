// The credit card provider as the kit sees it: its descriptor, instance
// set-up and release.
#include <cstdlib>
#include <cstring>

#include "ccn_state.h"
#include "kel/operands.h"

namespace kel::ccn {
namespace {

// The provider's only operand, declared to the kit as a flag; ReadOperands checks its value.
constexpr kit::OperandSpec kOperands[] = {
    {VRAX_OPR_CCN_FLAGS, kit::OperandKind::Flag, "VRAX_OPR_CCN_FLAGS"},
};

// Frees the issuer copy (null after calloc, so freeing it early does nothing) and the state. The
// lock is destroyed only when the caller says it was created.
void ReleaseState(CcnState *state, bool lockCreated) {
    std::free(state->issuers);
    if (lockCreated) VRAXOS_DestroyMutex(&state->lock);
    std::free(state);
}

// Reads this provider's operand. 0, or the code recorded.
int32_t ReadOperands(ControlBlock *cb, const InitBlock *ib, CcnState *state) {
    for (const Operand &op : Operands(ib)) {
        if (op.id != VRAX_OPR_CCN_FLAGS) continue;
        const int16_t value = Low16(op);
        // Only the RANDOM and ISSUER6 values are accepted. The first other value ends the scan
        // with CCN_ERR_FLAGS, and InitInstance then frees the state.
        if (value != VRAX_FLAG_CCN_RANDOM && value != VRAX_FLAG_CCN_ISSUER6) {
            Report(cb, 0, CCN_ERR_FLAGS, "Init", "Flags Error",
                   {{&value, KEL_DT_INT16, VRAX_TOKID_FLAG}});
            return CCN_ERR_FLAGS;
        }
        state->flags = value;  // a later operand with the same id wins
    }
    return 0;
}

// Builds an instance in this order: zeroed state, a required source column, the column binding,
// the operands, the text-column note, the counter table and then the lock. The state is published
// only after all of them succeed.
int32_t InitInstance(ControlBlock *cb, InitBlock *ib) {
    auto *state = static_cast<CcnState *>(std::calloc(1, sizeof(CcnState)));
    if (state == nullptr) {
        Report(cb, 0, CCN_ERR_ALLOC_BLOCK, "Init", "Mem Alloc failed for Provider Control Block");
        return CCN_ERR_ALLOC_BLOCK;
    }
    // The random method lets an instance open without a source column, but
    // this provider always works on one column: refuse such an instance here
    // rather than fail on every row later.
    if (cb->sourceColumn == nullptr || cb->sourceIndex < 0) {
        Report(cb, 0, CCN_ERR_NO_SOURCE_COLUMN, "Init",
               "No source column for the credit card numbers");
        ReleaseState(state, false);
        return CCN_ERR_NO_SOURCE_COLUMN;
    }
    int32_t rc = CheckColumn(cb, cb->sourceColumn);
    if (rc == 0) rc = ReadOperands(cb, ib, state);
    // Runs only when the binding and operands succeeded, because it reads the toWork pointer that
    // CheckColumn's set-up fills.
    if (rc == 0) NoteTextColumn(cb->sourceColumn, state);
    if (rc != 0) {
        ReleaseState(state, false);
        return rc;
    }
    // A per-instance copy of the table, because MaskCCN and RandomCCN advance its counters under
    // the instance lock.
    state->issuers = static_cast<IssuerPrefix *>(std::malloc(sizeof kIssuerTable));
    if (state->issuers == nullptr) {
        Report(cb, 0, CCN_ERR_ALLOC_TABLE, "Init", "Mem Alloc failed for Prefix Table");
        ReleaseState(state, false);
        return CCN_ERR_ALLOC_TABLE;
    }
    std::memcpy(state->issuers, kIssuerTable, sizeof kIssuerTable);
    // Created last, so none of the failures above has a mutex to destroy.
    rc = VRAXOS_CreateMutex(&state->lock);
    if (rc != 0) {
        Report(cb, 0, rc, "Init", "Lock creation failed");
        ReleaseState(state, false);
        return rc;
    }
    cb->provider = state;
    return 0;
}

// Casts the kit's opaque state back to CcnState and hands the row set to ServeRows.
int32_t Serve(ControlBlock *cb, void *state, uint16_t method, RowSet *rowSet) {
    return ServeRows(cb, static_cast<CcnState *>(state), method, rowSet);
}

// The issuer copy is freed and nulled first. If destroying the mutex fails, its code is returned
// with the state and cb->provider kept, so a later call can retry without a second free.
int32_t Release(ControlBlock *cb, void *opaque) {
    auto *state = static_cast<CcnState *>(opaque);
    std::free(state->issuers);
    state->issuers = nullptr;
    const int32_t rc = VRAXOS_DestroyMutex(&state->lock);
    if (rc != 0) return rc;  // the state stays; a later call may retry
    std::free(state);
    cb->provider = nullptr;
    return 0;
}

}  // namespace
}  // namespace kel::ccn

namespace kel::kit {

// One text shared by the Service and GetInfo no-state entries below.
constexpr const char *kNoBlockText = "Mem Alloc failed for Provider Control Block";

// Binds this provider to the kit. Init, serve and release point at the functions above, and the
// error codes and texts set here are the provider's own.
const Descriptor kProvider = {
    .shortName = "CCN",
    .component = "CCN_SRVPRV",
    .displayName = "Credit Card",
    .description = "Masking library for credit card numbers",
    .operands = ccn::kOperands,
    .operandCount = std::size(ccn::kOperands),
    .allocCode = CCN_ERR_ALLOC_BLOCK,
    .internalCode = CCN_ERR_MASK_FAILED,
    .initNullCode = CCN_ERR_NO_BLOCK,
    .initNeedsInitBlock = false,
    .nullBlockCode = CCN_ERR_NO_BLOCK,
    .serviceNoState = {CCN_ERR_NO_BLOCK, "Service", kNoBlockText},
    .terminateNoState = {0, nullptr, nullptr},
    .infoNoState = {CCN_ERR_NO_BLOCK, "GetInfo", kNoBlockText},
    .service = {.function = "Service",
                .emptyCode = CCN_ERR_ROWSET_EMPTY,
                .emptyText = nullptr,
                .fewValuesCode = CCN_ERR_COLINDEX,
                .fewValuesText = nullptr,
                .methodCode = CCN_ERR_METHOD,
                .methodText = nullptr,
                .defaultIsMask = false,
                .randomAllowed = true,
                .methodFirst = false,
                .methodTokenType = KEL_DT_INT16},
    .info = {.function = "GetInfo",
             .unsupportedText = "Unsupported Info request",
             .requestTokenType = KEL_DT_INT16,
             .reportSmallBuffer = false,
             .needsState = true},
    .init = ccn::InitInstance,
    .checkRows = nullptr,
    .serve = ccn::Serve,
    .release = ccn::Release,
    .answer = nullptr,
};

}  // namespace kel::kit
