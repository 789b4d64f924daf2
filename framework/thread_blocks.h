// Per-thread blocks: for each host thread, the error list of a Provider_Init
// call that has not produced a token yet, so the host can read why it failed
// (token 0). A (key, thread) pair occurs at most once. Guarded by the
// thread-block lock, never held together with the registry lock.
#pragma once

#include <cstdint>

#include "VRAXOS.h"
#include "kel_provider.h"

namespace kelfw {

// The only key the framework uses: the error list of a pending Provider_Init.
inline constexpr int16_t kThBlkInitErrors = 1;

int32_t InitThBlk();
// Destroys the lock; 1569 when blocks remain.
int32_t TermThBlk();
// 0 (new block) or 1570 (the calling thread has one): *slot is its error-list slot.
int32_t AddThBlk(int16_t key, ErrorList ***slot);
// 0 and the calling thread's error list for key, or -1 when it has no block.
int32_t GetThBlk(int16_t key, ErrorList **list);
// Unlinks and frees the calling thread's block (not the list it names); 0 or -1.
int32_t DeleteThBlk(int16_t key);
// Without lock (Provider_FrmwTerm only): the first block, or -1 when none.
int32_t GetNextBlk(int16_t *key, VRAXThreadId *threadId, ErrorList **list);
int32_t DeleteBlk(int16_t key, VRAXThreadId threadId);

}  // namespace kelfw
