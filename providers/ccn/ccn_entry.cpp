// Entry points of the credit card provider other than Service: instance
// set-up and release, the details record and information requests.
#include <cstdlib>
#include <cstring>

#include "ccn_internal.h"

using namespace ccn;

namespace {

// Frees the issuer copy and the block, and destroys the lock only when the caller says it was
// created. Since calloc leaves issuers null, freeing it before the table is allocated does
// nothing.
void ReleaseBlock(CcnControlBlock *block, bool lockCreated) {
    std::free(block->issuers);
    if (lockCreated) VRAXOS_DestroyMutex(&block->lock);
    std::free(block);
}

// Reads this provider's operand. 0, or the code recorded.
int32_t ReadOperands(ControlBlock *cb, const InitBlock *init, CcnControlBlock *block) {
    // Without an init block or operands the flags keep calloc's zero, so neither RANDOM nor
    // ISSUER6 is set.
    if (init == nullptr || init->operands == nullptr) return 0;
    Operand *op = init->operands;
    for (int16_t i = 0; i < init->operandCount; ++i) {
        // The first operand is init->operands itself, and each later one is reached through
        // NextInChain, for operandCount operands in all.
        if (i > 0) op = kel::NextInChain(op);
        if (op->id != VRAX_OPR_CCN_FLAGS) continue;
        // Only the low 16 bits of the value are compared. Any value other than the two known flags
        // stops the scan with CCN_ERR_FLAGS.
        const int16_t value = static_cast<int16_t>(op->value & 0xFFFF);
        if (value != VRAX_FLAG_CCN_RANDOM && value != VRAX_FLAG_CCN_ISSUER6) {
            Report(cb, 0, CCN_ERR_FLAGS, VRAX_TRACE_ERROR, "Init", "Flags Error",
                   {{&value, KEL_DT_INT16, VRAX_TOKID_FLAG}});
            return CCN_ERR_FLAGS;
        }
        block->flags = value;  // a later operand with the same id wins
    }
    return 0;
}

}  // namespace

extern "C" KEL_EXPORT int32_t Init(ControlBlock *cb, InitBlock *init) {
    if (cb == nullptr) return CCN_ERR_NO_BLOCK;
    // calloc zeroes flags and leaves issuers null, which ReleaseBlock relies on in the early
    // failures.
    auto *block = static_cast<CcnControlBlock *>(std::calloc(1, sizeof(CcnControlBlock)));
    if (block == nullptr) {
        Report(cb, 0, CCN_ERR_ALLOC_BLOCK, VRAX_TRACE_ERROR, "Init",
               "Mem Alloc failed for Provider Control Block");
        return CCN_ERR_ALLOC_BLOCK;
    }
    // The random method lets an instance open without a source column, but
    // this provider always works on one column: refuse such an instance here
    // rather than fail on every row later.
    if (cb->sourceColumn == nullptr || cb->sourceIndex < 0) {
        Report(cb, 0, CCN_ERR_NO_SOURCE_COLUMN, VRAX_TRACE_ERROR, "Init",
               "No source column for the credit card numbers");
        ReleaseBlock(block, false);
        return CCN_ERR_NO_SOURCE_COLUMN;
    }
    // The column is checked before the operands are read. If either fails, the block is freed
    // without touching a lock and the recorded code is returned.
    int32_t rc = CheckColumn(cb, cb->sourceColumn);
    if (rc == 0) rc = ReadOperands(cb, init, block);
    if (rc != 0) {
        ReleaseBlock(block, false);
        return rc;
    }
    // Each instance gets its own copy of the table, since the masking and generation routines
    // advance its counters.
    block->issuers = static_cast<IssuerPrefix *>(std::malloc(sizeof kIssuerTable));
    if (block->issuers == nullptr) {
        Report(cb, 0, CCN_ERR_ALLOC_TABLE, VRAX_TRACE_ERROR, "Init",
               "Mem Alloc failed for Prefix Table");
        ReleaseBlock(block, false);
        return CCN_ERR_ALLOC_TABLE;
    }
    std::memcpy(block->issuers, kIssuerTable, sizeof kIssuerTable);
    // The lock is created last, so every failure above needs no mutex destroy.
    rc = VRAXOS_CreateMutex(&block->lock);
    if (rc != 0) {
        Report(cb, 0, rc, VRAX_TRACE_ERROR, "Init", "Lock creation failed");
        ReleaseBlock(block, false);
        return rc;
    }
    // The block is published only after every step succeeded; on any failure cb->provider is left
    // as it was.
    cb->provider = block;
    return 0;
}

// A null control block or a missing provider returns 0, so Terminate on a released instance
// succeeds.
extern "C" KEL_EXPORT int32_t Terminate(ControlBlock *cb) {
    if (cb == nullptr || cb->provider == nullptr) return 0;
    auto *block = static_cast<CcnControlBlock *>(cb->provider);
    std::free(block->issuers);
    // The pointer is nulled before the mutex is destroyed, so a retry after a failed destroy frees
    // nothing twice.
    block->issuers = nullptr;
    const int32_t rc = VRAXOS_DestroyMutex(&block->lock);
    if (rc != 0) return rc;  // the block stays; a later call may retry
    std::free(block);
    cb->provider = nullptr;
    return 0;
}

extern "C" KEL_EXPORT int32_t GetDetails(DetailsRecord *record) {
    kel::FillDetails(record, "Credit Card", "Masking library for credit card numbers");
    return 0;
}

// Always returns -1; this provider supplies no message text.
extern "C" KEL_EXPORT int32_t GetErrorMsg(void) { return -1; }

extern "C" KEL_EXPORT int32_t GetInfo(ControlBlock *cb, uint16_t request, void *buffer,
                                      uint32_t *size) {
    if (cb == nullptr) return CCN_ERR_NO_BLOCK;
    if (cb->provider == nullptr) {
        Report(cb, 0, CCN_ERR_NO_BLOCK, VRAX_TRACE_ERROR, "GetInfo",
               "Mem Alloc failed for Provider Control Block");
        return CCN_ERR_NO_BLOCK;
    }
    // Only the source-columns and target-column requests are accepted, and both get the same
    // answer: the source column index.
    if (request != VRAX_INFO_SOURCE_COLS && request != VRAX_INFO_TARGET_COL) {
        const int16_t value = static_cast<int16_t>(request);
        Report(cb, 0, KEL_ERR_INFO_UNSUPPORTED, VRAX_TRACE_ERROR, "GetInfo",
               "Unsupported Info request", {{&value, KEL_DT_INT16, VRAX_TOKID_INFO_REQUEST}});
        return KEL_ERR_INFO_UNSUPPORTED;
    }
    const int16_t index = cb->sourceIndex;
    // Hands the two-byte index and its size, with the caller's buffer and size, to AnswerInfo.
    return kel::AnswerInfo(&index, sizeof index, buffer, size);
}
