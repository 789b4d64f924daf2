// Recursive mutexes: the framework's locks may be taken again by their owner.
// The owner and the depth are kept here, over a plain mutex, so that every
// call is defined: POSIX leaves destroying a locked mutex undefined, and a
// held mutex must be refused without being touched.
#include <pthread.h>

#include <atomic>
#include <new>

#include "VRAXOS.h"

namespace {

struct OwnedMutex {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    std::atomic<pthread_t> owner{};
    std::atomic<bool> held{false};
    long depth = 0;  // changed only by the owner

    bool HeldByCaller() const {
        return held.load(std::memory_order_acquire) && pthread_equal(owner.load(std::memory_order_relaxed), pthread_self());
    }
};

OwnedMutex *Get(VRAXMutex *handle) {
    return handle == nullptr ? nullptr : static_cast<OwnedMutex *>(*handle);
}

}  // namespace

extern "C" {

VRAXOS_API int32_t VRAXOS_CreateMutex(VRAXMutex *handle) {
    if (handle == nullptr) return VRAXOS_ERR_ARGS;
    auto *m = new (std::nothrow) OwnedMutex;
    if (m == nullptr) return VRAXOS_ERR_MUTEX_CREATE;
    if (pthread_mutex_init(&m->mutex, nullptr) != 0) {
        delete m;
        return VRAXOS_ERR_MUTEX_CREATE;
    }
    *handle = m;
    return 0;
}

// reserved: always 0 (a blocking lock).
VRAXOS_API int32_t VRAXOS_Lock(VRAXMutex *handle, int32_t reserved) {
    OwnedMutex *m = Get(handle);
    if (m == nullptr) return VRAXOS_ERR_ARGS;
    // Only the owner can see itself as the owner, so this test needs no lock.
    if (m->HeldByCaller()) {
        ++m->depth;
        return 0;
    }
    if (pthread_mutex_lock(&m->mutex) != 0) return VRAXOS_ERR_MUTEX_LOCK;
    m->owner.store(pthread_self(), std::memory_order_relaxed);
    m->held.store(true, std::memory_order_release);
    m->depth = 1;
    return 0;
}

// An unlock by a thread that does not hold the mutex changes nothing.
VRAXOS_API void VRAXOS_Unlock(VRAXMutex *handle) {
    OwnedMutex *m = Get(handle);
    if (m == nullptr || !m->HeldByCaller()) return;
    if (--m->depth > 0) return;
    m->held.store(false, std::memory_order_release);
    pthread_mutex_unlock(&m->mutex);
}

// Destroying a handle that holds no mutex is a no-op; a mutex held by any
// thread is refused and stays usable.
VRAXOS_API int32_t VRAXOS_DestroyMutex(VRAXMutex *handle) {
    if (handle == nullptr) return VRAXOS_ERR_ARGS;
    OwnedMutex *m = Get(handle);
    if (m == nullptr) return 0;
    if (m->HeldByCaller() || pthread_mutex_trylock(&m->mutex) != 0) return VRAXOS_ERR_MUTEX_DESTROY;
    pthread_mutex_unlock(&m->mutex);
    if (pthread_mutex_destroy(&m->mutex) != 0) return VRAXOS_ERR_MUTEX_DESTROY;
    delete m;
    *handle = nullptr;
    return 0;
}

}  // extern "C"
