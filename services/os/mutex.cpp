// Recursive mutexes: the framework's locks may be taken again by their owner.
#include <pthread.h>

#include <cstdlib>

#include "VRAXOS.h"

extern "C" {

VRAXOS_API int32_t VRAXOS_CreateMutex(VRAXMutex *handle) {
    if (handle == nullptr) return VRAXOS_ERR_ARGS;
    auto *mutex = static_cast<pthread_mutex_t *>(std::calloc(1, sizeof(pthread_mutex_t)));
    if (mutex == nullptr) return VRAXOS_ERR_MUTEX_CREATE;
    pthread_mutexattr_t attr;
    bool ok = pthread_mutexattr_init(&attr) == 0;
    if (ok) {
        ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
             pthread_mutex_init(mutex, &attr) == 0;
        pthread_mutexattr_destroy(&attr);
    }
    if (!ok) {
        std::free(mutex);
        return VRAXOS_ERR_MUTEX_CREATE;
    }
    *handle = mutex;
    return 0;
}

// reserved: always 0 (a blocking lock).
VRAXOS_API int32_t VRAXOS_Lock(VRAXMutex *handle, int32_t reserved) {
    if (handle == nullptr || *handle == nullptr) return VRAXOS_ERR_ARGS;
    return pthread_mutex_lock(static_cast<pthread_mutex_t *>(*handle)) == 0
               ? 0
               : VRAXOS_ERR_MUTEX_LOCK;
}

VRAXOS_API void VRAXOS_Unlock(VRAXMutex *handle) {
    if (handle == nullptr || *handle == nullptr) return;
    pthread_mutex_unlock(static_cast<pthread_mutex_t *>(*handle));
}

// Destroying a handle that holds no mutex is a no-op; a mutex still locked
// is refused and stays usable.
VRAXOS_API int32_t VRAXOS_DestroyMutex(VRAXMutex *handle) {
    if (handle == nullptr) return VRAXOS_ERR_ARGS;
    if (*handle == nullptr) return 0;
    auto *mutex = static_cast<pthread_mutex_t *>(*handle);
    if (pthread_mutex_destroy(mutex) != 0) return VRAXOS_ERR_MUTEX_DESTROY;
    std::free(mutex);
    *handle = nullptr;
    return 0;
}

}  // extern "C"
