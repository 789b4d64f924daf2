// Thread identity: the POSIX thread handle, carried in 64 bits.
#include <pthread.h>

#include <cstring>

#include "VRAXOS.h"

namespace {

static_assert(sizeof(pthread_t) <= sizeof(VRAXThreadId), "pthread_t must fit a VRAXThreadId");

// Zeroing first keeps the bytes beyond a narrower pthread_t at 0, so the same thread always yields
// the same id.
VRAXThreadId ToId(pthread_t thread) {
    VRAXThreadId id = 0;
    std::memcpy(&id, &thread, sizeof thread);
    return id;
}

pthread_t FromId(VRAXThreadId id) {
    pthread_t thread;
    std::memcpy(&thread, &id, sizeof thread);
    return thread;
}

}  // namespace

extern "C" {

VRAXOS_API VRAXThreadId VRAXOS_CurrentThreadId(void) {
    return ToId(pthread_self());
}

// Compared with pthread_equal rather than ==, because pthread_t may be opaque; FromId copies back
// only the pthread_t bytes.
VRAXOS_API int32_t VRAXOS_ThreadIdsEqual(VRAXThreadId a, VRAXThreadId b) {
    return pthread_equal(FromId(a), FromId(b)) ? 1 : 0;
}

}  // extern "C"
