// Registry of loaded provider libraries and their instances. A library is
// one ProviderNode, shared by all its instances (InstanceNodes); a token is
// turned back into its ControlBlock by a linear walk. Guarded by the
// registry lock, which its owner may take again (operations call each other
// while holding it).
#pragma once

#include <cstdint>

#include "VRAXOS.h"
#include "kel_provider.h"

namespace kelfw {

// Short names are kept and compared over at most this many characters.
inline constexpr int kShortNameChars = 10;

struct InstanceNode {
    VRAXThreadId threadId;
    uint32_t token;
    ControlBlock *controlBlock;
    InstanceNode *next;
};

struct ProviderNode {
    int16_t instanceCount;
    VRAXLibHandle library;
    char shortName[12];
    InstanceNode *first;
    ProviderNode *next;
};

// Result of FindNode: the instance and its neighbours.
struct NodeLocation {
    InstanceNode *instance = nullptr;
    ProviderNode *provider = nullptr;
    ProviderNode *providerBefore = nullptr;  // null for the first library
    InstanceNode *instanceBefore = nullptr;  // null for the library's first instance
};

int32_t InitList();
// 1545 while any library is registered (the registry lock is kept then).
int32_t TerminateList();
int32_t AddNode(ControlBlock *cb, VRAXThreadId threadId, uint32_t token, const char *shortName,
                VRAXLibHandle library, ProviderNode *existing);
InstanceNode *FindNode(uint32_t token, NodeLocation *where = nullptr);
ProviderNode *FindNodeByPrv(const char *shortName);
InstanceNode *FindNodeByThreadID(VRAXThreadId threadId, ProviderNode *provider);
ProviderNode *FindNodeByPrvID(const char *shortName, VRAXThreadId threadId,
                              InstanceNode **instance, bool *found);
InstanceNode *RemoveNode(uint32_t token, ProviderNode **provider);
int32_t DeleteNode(InstanceNode *instance, ProviderNode *provider);

// Looks the token up under the registry lock and delivers its ControlBlock
// and library node; null when not registered.
ControlBlock *FindControlBlock(uint32_t token, ProviderNode **provider = nullptr);

}  // namespace kelfw
