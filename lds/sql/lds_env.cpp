// Process-wide state of the data source: the connection list and its lock.
//
// Every lookup instance calls VRAXLDSEnvInit once at its start and
// VRAXLDSEnvTerm once at its end. The calls are counted, so the list lock
// is created by the first VRAXLDSEnvInit and destroyed by the last
// VRAXLDSEnvTerm only: one instance ending never pulls the lock away from
// another that still uses the library. When the last reference ends while
// connections are still open, VRAXLDSEnvTerm answers 6157 and keeps the lock
// for them (a later Disconnect must still be safe).
#include <mutex>

#include "VRAXOS.h"
#include "lds_state.h"

namespace lds {
namespace {

std::mutex g_envGuard;        // guards the reference count and the lock's life
int g_references = 0;
VRAXMutex g_listLock = nullptr;
LdsConnection *g_head = nullptr;

}  // namespace

bool LibraryReady() {
    std::lock_guard<std::mutex> guard(g_envGuard);
    return g_listLock != nullptr;
}

int32_t LockList() {
    if (!g_listLock) return KEL_LDS_ERR_NOT_INITIALISED;
    return VRAXOS_Lock(&g_listLock, 0);
}

void UnlockList() { VRAXOS_Unlock(&g_listLock); }

int32_t FindConnection(int32_t handle, LdsConnection **out) {
    *out = nullptr;
    if (!g_listLock) return KEL_LDS_ERR_NO_CONNECTIONS;
    if (int32_t rc = LockList()) return rc;
    int32_t result = KEL_LDS_ERR_UNKNOWN_HANDLE;
    if (!g_head) result = KEL_LDS_ERR_NO_CONNECTIONS;
    for (LdsConnection *c = g_head; c; c = c->next) {
        if (c->handle == handle) {
            *out = c;
            result = 0;
            break;
        }
    }
    UnlockList();
    return result;
}

int32_t AddConnection(LdsConnection *connection) {
    if (int32_t rc = LockList()) return rc;
    LdsConnection *last = g_head;
    while (last && last->next) last = last->next;
    connection->handle = last ? last->handle + 1 : static_cast<int32_t>(0x10000000);
    connection->prev = last;
    connection->next = nullptr;
    if (last) last->next = connection;
    else g_head = connection;
    UnlockList();
    return 0;
}

void RemoveConnection(LdsConnection *connection) {
    if (connection->prev) connection->prev->next = connection->next;
    else g_head = connection->next;
    if (connection->next) connection->next->prev = connection->prev;
    connection->prev = connection->next = nullptr;
}

}  // namespace lds

using namespace lds;

extern "C" {

KEL_EXPORT int32_t VRAXLDSEnvInit(void) {
    std::lock_guard<std::mutex> guard(g_envGuard);
    if (!g_listLock) {
        if (int32_t rc = VRAXOS_CreateMutex(&g_listLock)) {
            g_listLock = nullptr;
            return rc;
        }
    }
    ++g_references;
    return 0;
}

KEL_EXPORT int32_t VRAXLDSEnvTerm(void) {
    std::lock_guard<std::mutex> guard(g_envGuard);
    if (g_references > 0) --g_references;
    if (g_references > 0 || !g_listLock) return 0;
    if (g_head) return KEL_LDS_ERR_CONNECTIONS_OPEN;
    int32_t rc = VRAXOS_DestroyMutex(&g_listLock);
    g_listLock = nullptr;
    return rc;
}

KEL_EXPORT int32_t VRAXLDSGetInfo(void) { return -1; }

}  // extern "C"
