/*
 * Keeps the registry of loaded provider libraries as a singly linked list of ProviderNodes, each
 * owning a singly linked list of InstanceNodes keyed by service token. AddNode appends an instance
 * and, when no existing node is passed, first creates and appends its provider node. RemoveNode
 * unlinks an instance, and its provider too when that was the last instance, and returns both for
 * DeleteNode to free. Lookups and changes take the registry's own mutex, and the list keeps both
 * first and last so that appends need no walk.
 */
#include "registry.h"

#include <cstdlib>
#include <cstring>

#include "framework_state.h"
#include "kel/common.h"

namespace kelfw {
namespace {

struct Registry {
    ProviderNode *first = nullptr;
    ProviderNode *last = nullptr;
    VRAXMutex lock = nullptr;
};

Registry &Roots() {
    static Registry registry;
    return registry;
}

}  // namespace

int32_t InitList() {
    Registry &r = Roots();
    r.first = r.last = nullptr;
    return VRAXOS_CreateMutex(&r.lock);
}

int32_t TerminateList() {
    Registry &r = Roots();
    // While any provider remains, the mutex is kept and KEL_ERR_INSTANCES_REGISTERED is returned.
    if (r.first) return KEL_ERR_INSTANCES_REGISTERED;
    int32_t rc = VRAXOS_DestroyMutex(&r.lock);
    r.lock = nullptr;
    return rc;
}

int32_t AddNode(ControlBlock *cb, VRAXThreadId threadId, uint32_t token, const char *shortName,
                VRAXLibHandle library, ProviderNode *existing) {
    if (!cb) return KEL_ERR_REG_NO_CONTROLBLOCK;
    if (!shortName) return KEL_ERR_REG_NO_NAME;
    Registry &r = Roots();
    ScopedLock lock(&r.lock);
    if (lock.rc() != 0) return lock.rc();

    ProviderNode *node = existing;
    bool created = false;
    // Without an existing node a new one is built from the library handle and at most
    // kShortNameChars bytes of the name.
    if (!node) {
        node = static_cast<ProviderNode *>(std::calloc(1, sizeof(ProviderNode)));
        if (!node) return KEL_ERR_REG_ALLOC_PROVIDER;
        node->library = library;
        std::strncpy(node->shortName, shortName, kShortNameChars);
        created = true;
    }
    auto *inst = static_cast<InstanceNode *>(std::calloc(1, sizeof(InstanceNode)));
    if (!inst) {
        // A new node is not linked yet, so freeing it leaves the registry unchanged; an existing
        // node is left as it was.
        if (created) std::free(node);
        return KEL_ERR_REG_ALLOC_INSTANCE;
    }
    inst->threadId = threadId;
    inst->token = token;
    inst->controlBlock = cb;

    // Only a newly created node is appended to the provider list; instances always go to the tail
    // of their provider's list, and instanceCount counts them.
    if (created) {
        if (r.last) r.last->next = node;
        else r.first = node;
        r.last = node;
    }
    InstanceNode **tail = &node->first;
    while (*tail) tail = &(*tail)->next;
    *tail = inst;
    node->instanceCount += 1;
    return 0;
}

InstanceNode *FindNode(uint32_t token, NodeLocation *where) {
    Registry &r = Roots();
    ScopedLock lock(&r.lock);
    if (lock.rc() != 0 || !r.first) return nullptr;
    ProviderNode *prevProvider = nullptr;
    // The predecessors are tracked so that RemoveNode can unlink the instance and provider without
    // a second walk.
    for (ProviderNode *p = r.first; p; prevProvider = p, p = p->next) {
        InstanceNode *prevInstance = nullptr;
        for (InstanceNode *i = p->first; i; prevInstance = i, i = i->next) {
            if (i->token != token) continue;
            if (where) {
                where->instance = i;
                where->provider = p;
                where->providerBefore = prevProvider;
                where->instanceBefore = prevInstance;
            }
            return i;
        }
    }
    return nullptr;
}

ProviderNode *FindNodeByPrv(const char *shortName) {
    Registry &r = Roots();
    if (!shortName) return nullptr;
    ScopedLock lock(&r.lock);
    if (lock.rc() != 0 || !r.first) return nullptr;
    for (ProviderNode *p = r.first; p; p = p->next)
        if (kel::CompareNoCase(p->shortName, shortName, kShortNameChars) == 0) return p;
    return nullptr;
}

// Takes no lock of its own; FindNodeByPrvID calls it while holding the registry lock.
InstanceNode *FindNodeByThreadID(VRAXThreadId threadId, ProviderNode *provider) {
    if (!provider) return nullptr;
    for (InstanceNode *i = provider->first; i; i = i->next)
        if (VRAXOS_ThreadIdsEqual(i->threadId, threadId)) return i;
    return nullptr;
}

ProviderNode *FindNodeByPrvID(const char *shortName, VRAXThreadId threadId,
                              InstanceNode **instance, bool *found) {
    *instance = nullptr;
    *found = false;
    Registry &r = Roots();
    ScopedLock lock(&r.lock);
    if (lock.rc() != 0) return nullptr;
    // The registry lock is held across both lookups, so the provider found stays listed while its
    // instances are searched.
    ProviderNode *p = FindNodeByPrv(shortName);
    if (p) {
        *instance = FindNodeByThreadID(threadId, p);
        *found = *instance != nullptr;
    }
    return p;
}

InstanceNode *RemoveNode(uint32_t token, ProviderNode **provider) {
    *provider = nullptr;
    Registry &r = Roots();
    ScopedLock lock(&r.lock);
    if (lock.rc() != 0) return nullptr;
    NodeLocation at;
    if (!FindNode(token, &at)) return nullptr;

    InstanceNode *inst = at.instance;
    ProviderNode *node = at.provider;
    if (at.instanceBefore) at.instanceBefore->next = inst->next;
    else node->first = inst->next;
    inst->next = nullptr;
    node->instanceCount -= 1;

    if (!node->first) {
        // Last instance: the library leaves the registry too.
        if (at.providerBefore) at.providerBefore->next = node->next;
        else r.first = node->next;
        // When the last provider goes, last moves to its predecessor, which is null once the list
        // is empty.
        if (r.last == node) r.last = at.providerBefore;
        node->next = nullptr;
    }
    *provider = node;
    return inst;
}

int32_t DeleteNode(InstanceNode *instance, ProviderNode *provider) {
    Registry &r = Roots();
    ScopedLock lock(&r.lock);
    if (lock.rc() != 0) return lock.rc();
    std::free(instance);
    // Freeing a null instance does nothing, which Provider_Term relies on to release only the
    // provider. The provider node is freed only at zero instances.
    if (provider && provider->instanceCount == 0) std::free(provider);
    return 0;
}

// Finds the instance by token and returns its ControlBlock, with the owning provider node through
// the optional out-parameter.
ControlBlock *FindControlBlock(uint32_t token, ProviderNode **provider) {
    NodeLocation at;
    if (!FindNode(token, &at)) return nullptr;
    if (provider) *provider = at.provider;
    return at.instance->controlBlock;
}

}  // namespace kelfw
