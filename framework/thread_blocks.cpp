/*
 * Keeps a singly linked list of blocks, one per (key, thread), each holding an error-list pointer.
 * AddThBlk appends at the tail, Find walks from the head, and Unlink splices a block out and frees
 * it. The locked functions act only on the calling thread's block, while GetNextBlk and DeleteBlk
 * take no lock and accept any thread. InitThBlk must create the lock before any locked call.
 */
#include "thread_blocks.h"

#include <cstdlib>

#include "framework_state.h"

namespace kelfw {
namespace {

struct ThBlk {
    int16_t key;
    VRAXThreadId threadId;
    ErrorList *errors;
    ThBlk *next;
};

struct ThBlkTable {
    int16_t count = 0;
    ThBlk *first = nullptr;
    ThBlk *last = nullptr;
    // Null until InitThBlk creates it, and again after TermThBlk.
    VRAXMutex lock = nullptr;
};

ThBlkTable &Table() {
    static ThBlkTable table;
    return table;
}

// Finds the block of (key, thread) and the block before it.
ThBlk *Find(int16_t key, VRAXThreadId threadId, ThBlk **before) {
    // Returns the first match from the head; callers must hold the lock or run alone.
    ThBlk *prev = nullptr;
    for (ThBlk *b = Table().first; b; prev = b, b = b->next) {
        if (b->key == key && VRAXOS_ThreadIdsEqual(b->threadId, threadId)) {
            if (before) *before = prev;
            return b;
        }
    }
    return nullptr;
}

void Unlink(ThBlk *block, ThBlk *before) {
    ThBlkTable &t = Table();
    if (before) before->next = block->next;
    else t.first = block->next;
    // Removing the tail makes before the new tail, which is null when the list empties.
    if (t.last == block) t.last = before;
    t.count -= 1;
    // Only the block is freed; the ErrorList it points to stays with its owner.
    std::free(block);
}

}  // namespace

int32_t InitThBlk() {
    ThBlkTable &t = Table();
    t.count = 0;
    t.first = t.last = nullptr;
    return VRAXOS_CreateMutex(&t.lock);
}

int32_t TermThBlk() {
    ThBlkTable &t = Table();
    // The lock is destroyed even when blocks remain, so the remaining count is reported
    // afterwards.
    int32_t rc = VRAXOS_DestroyMutex(&t.lock);
    t.lock = nullptr;
    if (rc != 0) return rc;
    return t.count > 0 ? KEL_ERR_THBLK_REMAIN : 0;
}

int32_t AddThBlk(int16_t key, ErrorList ***slot) {
    ThBlkTable &t = Table();
    ScopedLock lock(&t.lock);
    if (lock.rc() != 0) return lock.rc();
    VRAXThreadId self = VRAXOS_CurrentThreadId();
    // An existing block still hands out its slot, so the caller can reuse its list.
    if (ThBlk *b = Find(key, self, nullptr)) {
        *slot = &b->errors;
        return KEL_ERR_THBLK_EXISTS;
    }
    // calloc leaves errors and next null, so the new tail ends the list.
    auto *b = static_cast<ThBlk *>(std::calloc(1, sizeof(ThBlk)));
    if (!b) return KEL_ERR_THBLK_ALLOC;
    b->key = key;
    b->threadId = self;
    if (t.last) t.last->next = b;
    else t.first = b;
    t.last = b;
    t.count += 1;
    *slot = &b->errors;
    return 0;
}

int32_t GetThBlk(int16_t key, ErrorList **list) {
    ThBlkTable &t = Table();
    ScopedLock lock(&t.lock);
    if (lock.rc() != 0) return lock.rc();
    ThBlk *b = Find(key, VRAXOS_CurrentThreadId(), nullptr);
    if (!b) return -1;
    *list = b->errors;
    return 0;
}

int32_t DeleteThBlk(int16_t key) {
    ThBlkTable &t = Table();
    ScopedLock lock(&t.lock);
    if (lock.rc() != 0) return lock.rc();
    ThBlk *before = nullptr;
    ThBlk *b = Find(key, VRAXOS_CurrentThreadId(), &before);
    if (!b) return -1;
    Unlink(b, before);
    return 0;
}

int32_t GetNextBlk(int16_t *key, VRAXThreadId *threadId, ErrorList **list) {
    // Always the head; callers advance by removing it with DeleteBlk.
    ThBlk *b = Table().first;
    if (!b) return -1;
    *key = b->key;
    *threadId = b->threadId;
    *list = b->errors;
    return 0;
}

int32_t DeleteBlk(int16_t key, VRAXThreadId threadId) {
    ThBlk *before = nullptr;
    ThBlk *b = Find(key, threadId, &before);
    if (!b) return -1;
    Unlink(b, before);
    return 0;
}

}  // namespace kelfw
