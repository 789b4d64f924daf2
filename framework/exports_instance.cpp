// Provider_Init, Provider_Service, Provider_GetInfo and Provider_Term: the
// life of one service instance on a provider library.
#include <cstdlib>
#include <cstring>
#include <string>

#include "control_block.h"
#include "error_report.h"
#include "framework_state.h"
#include "kel/common.h"
#include "provider_names.h"
#include "registry.h"
#include "thread_blocks.h"

using namespace kelfw;

namespace {

constexpr const char *kInit = "Provider_Init";
constexpr const char *kTerm = "Provider_Term";
constexpr const char *kGetInfo = "Provider_GetInfo";

kel::TraceTok NarrowTok(const char *text, int32_t id) { return {text, KEL_DT_CHARZ, id}; }

// One Provider_Init call from the ControlBlock on.
struct InitCall {
    const char *providerName = nullptr;
    InitBlock *initBlock = nullptr;
    ErrorList **threadSlot = nullptr;   // error-list slot of the calling thread's block
    VRAXThreadId threadId = 0;
    ProviderNode *registered = nullptr; // the library's node when already loaded
    ControlBlock *cb = nullptr;
    VRAXLibHandle library = nullptr;
    // True only when LoadProvider opened the library in this call; CleanUp unloads the library
    // only then, so a library shared with already registered instances stays loaded.
    bool loadedHere = false;
    // Filled by LoadProvider even for a registered library, because ResolveEntries and CleanUp
    // name it in their trace tokens.
    std::string libName;
};

int32_t AttachErrorList(InitCall &call) {
    // The one list is stored both in the thread's slot, where the host can read it after a failed
    // call, and in the ControlBlock, which keeps it after success.
    auto *list = static_cast<ErrorList *>(std::calloc(1, sizeof(ErrorList)));
    if (!list) return KEL_ERR_ALLOC_ERRORLIST;
    *call.threadSlot = list;
    call.cb->errors = list;
    return 0;
}

void ReadTraceFlags(InitCall &call) {
    InitBlock *ib = call.initBlock;
    Operand *op = ib->operands;
    // The loop stops early on a null chain and steps on only while another operand remains, so
    // NextInChain is never called past the last of operandCount operands; a later trace-flags
    // operand overrides an earlier one, and only the low 16 bits are kept (0x12345 becomes
    // 0x2345).
    for (int16_t i = 0; op && i < ib->operandCount; ++i) {
        if (op->id == VRAX_OPR_TRACE_FLAGS) call.cb->traceFlags = static_cast<int16_t>(op->value & 0xFFFF);
        if (i + 1 < ib->operandCount) op = kel::NextInChain(op);
    }
    TraceInfo(call.cb, kInit, "Control Block Created");
}

// Loads the library unless it is registered already. Library names come
// from the short-name table or are the caller's name itself; the OS service
// refuses names holding a path separator, so no path is ever built from it.
int32_t LoadProvider(InitCall &call) {
    bool custom = false;
    call.libName = LibraryFileName(call.providerName, &custom);
    // A registered library is reused as it is: customLibrary keeps its zero from calloc and
    // loadedHere stays false, so a later failure never unloads it.
    if (call.registered) {
        call.library = call.registered->library;
        return 0;
    }
    call.cb->customLibrary = custom ? 1 : 0;
    kel::TraceTok tok = NarrowTok(call.libName.c_str(), VRAX_TOKID_LIB_NAME);
    // A failed load returns at once; CreateInstance then calls CleanUp with loadFailed set, which
    // skips the unload.
    if (int32_t rc = VRAXOS_LoadLibrary(call.libName.c_str(), &call.library))
        return ReportError(call.cb, rc, kInit, "Loading Service Provider Failed", &tok, 1);
    call.loadedHere = true;
    TraceInfo(call.cb, kInit, "Library Loaded", &tok, 1);
    return 0;
}

int32_t ResolveEntries(InitCall &call) {
    // The table is attached to the ControlBlock before any lookup, so a failed lookup leaves it
    // reachable from the block that CleanUp releases.
    auto *table = static_cast<EntryTable *>(std::calloc(1, sizeof(EntryTable)));
    if (!table) return KEL_ERR_ALLOC;
    call.cb->entries = table;
    struct Required {
        const char *name;
        void **slot;
    } required[] = {
        {"Init", reinterpret_cast<void **>(&table->Init)},
        {"Service", reinterpret_cast<void **>(&table->Service)},
        {"Terminate", reinterpret_cast<void **>(&table->Terminate)},
        {"GetDetails", reinterpret_cast<void **>(&table->GetDetails)},
        {"GetErrorMsg", reinterpret_cast<void **>(&table->GetErrorMsg)},
    };
    // Each of the five required entries must resolve; the first failure reports both the procedure
    // and library names and stops, leaving the later slots null.
    for (const Required &r : required) {
        if (int32_t rc = VRAXOS_ResolveEntry(call.library, r.name, r.slot)) {
            kel::TraceTok toks[] = {NarrowTok(r.name, VRAX_TOKID_PROC_NAME),
                                    NarrowTok(call.libName.c_str(), VRAX_TOKID_LIB_NAME)};
            return ReportError(call.cb, rc, kInit, "Resolving Procedure Failed", toks, 2);
        }
    }
    // GetInfo is optional: on failure its slot is forced to null, which Provider_GetInfo tests
    // before calling it.
    if (VRAXOS_ResolveEntry(call.library, "GetInfo", reinterpret_cast<void **>(&table->GetInfo)) != 0) {
        table->GetInfo = nullptr;
        TraceInfo(call.cb, kInit, "Procedure GetInfo Not Found");
    }
    return 0;
}

int32_t StartProvider(InitCall &call) {
    kel::TraceTok tok = NarrowTok(call.providerName, VRAX_TOKID_PROVIDER);
    TraceInfo(call.cb, kInit, "Intializing Service Provider", &tok, 1);
    // A failing provider Init returns its own code unchanged, with no report from the framework.
    if (int32_t rc = call.cb->entries->Init(call.cb, call.initBlock)) return rc;
    TraceInfo(call.cb, kInit, "Service Provider Initialized", &tok, 1);
    return 0;
}

int32_t Register(InitCall &call, uint32_t *token) {
    *token = GetSvcToken();
    int32_t rc = AddNode(call.cb, call.threadId, *token, call.providerName, call.library,
                         call.registered);
    if (rc == 0) return 0;
    kel::TraceTok tok = NarrowTok(call.providerName, VRAX_TOKID_PROVIDER);
    ReportError(call.cb, rc, kInit, "Proc AddNode Failed", &tok, 1);
    // The provider's Init succeeded: let it release its own state, which no
    // later Provider_Term could reach.
    call.cb->entries->Terminate(call.cb);
    return rc;
}

// Releases everything of a failed call except the error list, which stays
// in the thread block for the host to read with token 0.
void CleanUp(InitCall &call, int32_t code, bool loadFailed) {
    // After a failed load nothing is loaded and the provider holds no state, so only the
    // ControlBlock is released and no error-clean record is written.
    if (!loadFailed) {
        kel::TraceRecord(call.cb, 0, VRAX_TRACE_ERROR, code, kComponent, kInit, "On Error Clean");
        if (call.loadedHere) {
            if (int32_t rc = VRAXOS_FreeLibrary(call.library)) {
                kel::TraceTok tok = NarrowTok(call.libName.c_str(), VRAX_TOKID_LIB_NAME);
                ReportError(call.cb, rc, kInit, "Unloading Service Provider Failed", &tok, 1);
            }
        }
    }
    ReleaseControlBlock(call.cb);
}

int32_t CreateInstance(InitCall &call, SvcToken *token) {
    // The zeroed allocation starts every pointer in the block as null and every flag as 0.
    call.cb = static_cast<ControlBlock *>(std::calloc(1, sizeof(ControlBlock)));
    if (!call.cb) return KEL_ERR_ALLOC;
    call.cb->sourceIndex = -1;

    // The steps run in a fixed order, each only after the previous one succeeded: error list,
    // trace flags, library, entry points, ControlBlock fields, provider Init, registration. A
    // failed error-list allocation skips the rest and reaches CleanUp with loadFailed false.
    int32_t rc = AttachErrorList(call);
    if (rc == 0) {
        ReadTraceFlags(call);
        rc = LoadProvider(call);
        if (rc != 0) {
            CleanUp(call, rc, true);
            return rc;
        }
    }
    uint32_t issued = 0;
    if (rc == 0) rc = ResolveEntries(call);
    if (rc == 0) rc = FillControlBlock(call.initBlock, call.cb);
    if (rc == 0) rc = StartProvider(call);
    if (rc == 0) rc = Register(call, &issued);
    if (rc != 0) {
        CleanUp(call, rc, false);
        return rc;
    }
    *token = issued;
    DeleteThBlk(kThBlkInitErrors);  // the error list now belongs to the ControlBlock
    TraceInfo(call.cb, kInit, "Leaving Function");
    call.cb->svcToken = issued;
    return 0;
}

}  // namespace

extern "C" KEL_EXPORT int32_t Provider_Init(SvcToken *token, const char *providerName,
                                            InitBlock *initBlock, uint8_t reuse) {
    if (!Initialised()) return KEL_ERR_NOT_INITIALISED;
    // The destination is checked and zeroed before anything else, so every later failure leaves 0
    // in it.
    if (!token) return KEL_ERR_TOKEN_DEST_NULL;
    *token = 0;
    if (!providerName) return KEL_ERR_PROVIDER_NAME_NULL;
    VRAXThreadId self = VRAXOS_CurrentThreadId();

    // The thread's errors of an earlier failed call are dropped now.
    ErrorList **slot = nullptr;
    // AddThBlk either creates the thread's slot or returns KEL_ERR_THBLK_EXISTS together with the
    // slot that already exists.
    int32_t rc = AddThBlk(kThBlkInitErrors, &slot);
    if (rc == KEL_ERR_THBLK_EXISTS) {
        kel::ReleaseErrorList(*slot, true);
        *slot = nullptr;
    } else if (rc != 0) {
        return rc;
    }

    // The framework lock is held until the call returns, across the lookup, provider Init and
    // registration, so GetSvcToken runs under it as it requires.
    ScopedLock lock(&State().frameworkLock);
    if (lock.rc() != 0) return lock.rc();

    InstanceNode *mine = nullptr;
    bool found = false;
    ProviderNode *registered = FindNodeByPrvID(providerName, self, &mine, &found);
    // With reuse 0, a thread that already holds an instance of this provider gets that instance's
    // token back with KEL_ERR_INSTANCE_EXISTS, even when initBlock is null. With reuse nonzero, a
    // further instance is created that shares the loaded library.
    if (registered && found && reuse == 0) {
        *token = mine->token;
        return KEL_ERR_INSTANCE_EXISTS;
    }
    if (!initBlock) return KEL_ERR_INITBLOCK_NULL;

    InitCall call;
    call.providerName = providerName;
    call.initBlock = initBlock;
    call.threadSlot = slot;
    call.threadId = self;
    call.registered = registered;
    return CreateInstance(call, token);
}

extern "C" KEL_EXPORT int32_t Provider_Service(SvcToken token, uint16_t method, int32_t reserved,
                                               RowSet *rowSet) {
    if (!Initialised()) return KEL_ERR_NOT_INITIALISED;
    // Tokens are issued from KEL_TOKEN_BASE + 1 upward, so no value below the base can name an
    // instance.
    if (token < KEL_TOKEN_BASE) return KEL_ERR_TOKEN_RANGE;
    if (!rowSet) return KEL_ERR_ROWSET_NULL;
    ControlBlock *cb = FindControlBlock(token);
    if (!cb) return KEL_ERR_TOKEN_UNKNOWN;
    return cb->entries->Service(method, cb, rowSet);
}

extern "C" KEL_EXPORT int32_t Provider_GetInfo(SvcToken token, uint16_t request, void *buffer,
                                               uint32_t *size) {
    if (!Initialised()) return KEL_ERR_NOT_INITIALISED;
    if (token < KEL_TOKEN_BASE) return KEL_ERR_TOKEN_RANGE;
    ProviderNode *provider = nullptr;
    ControlBlock *cb = FindControlBlock(token, &provider);
    if (!cb) return KEL_ERR_TOKEN_UNKNOWN;
    // The provider's GetInfo is used when it resolved; otherwise KEL_ERR_NO_GETINFO is reported,
    // naming the provider by its registry short name.
    if (cb->entries->GetInfo) return cb->entries->GetInfo(cb, request, buffer, size);
    kel::TraceTok tok = NarrowTok(provider->shortName, VRAX_TOKID_PROVIDER);
    return ReportError(cb, KEL_ERR_NO_GETINFO, kGetInfo, "Procedure GetInfo Not Found", &tok, 1);
}

extern "C" KEL_EXPORT int32_t Provider_Term(SvcToken token) {
    if (!Initialised()) return KEL_ERR_NOT_INITIALISED;
    if (token < KEL_TOKEN_BASE) return KEL_ERR_TOKEN_RANGE;
    // The framework lock covers the provider's Terminate, the unlinking and all releases, so no
    // Provider_Init can register against this provider node halfway through.
    ScopedLock lock(&State().frameworkLock);
    if (lock.rc() != 0) return lock.rc();
    NodeLocation at;
    if (!FindNode(token, &at)) return KEL_ERR_TOKEN_UNKNOWN;
    ControlBlock *cb = at.instance->controlBlock;

    // A failing Terminate leaves the instance registered and usable.
    if (int32_t rc = cb->entries->Terminate(cb)) return rc;

    // Read before the ControlBlock goes.
    const int16_t traceFlags = cb->traceFlags;
    // The name is copied to the stack so the trace token does not depend on the provider node,
    // which this call may free.
    char shortName[sizeof at.provider->shortName];
    std::memcpy(shortName, at.provider->shortName, sizeof shortName);
    kel::TraceTok tok = NarrowTok(shortName, VRAX_TOKID_PROVIDER);

    // Unlinked before its error list goes, so that a failed removal never
    // leaves a registered instance without error list.
    ProviderNode *provider = nullptr;
    InstanceNode *instance = RemoveNode(token, &provider);
    if (!instance) {
        kel::TraceRecordFlags(traceFlags, token, 0, VRAX_TRACE_ERROR, KEL_ERR_REMOVE_NODE,
                              kComponent, kTerm, "Removing Node", &tok, 1);
        return KEL_ERR_REMOVE_NODE;
    }
    // The error list, ControlBlock and instance node are released only after RemoveNode has
    // unlinked them, so no lookup can reach them any more.
    kel::ReleaseErrorList(cb->errors, true);
    cb->errors = nullptr;
    ReleaseControlBlock(cb);
    DeleteNode(instance, nullptr);

    int32_t rc = 0;
    // At a count of 0 no instance of the library is left, so it is unloaded; an unload failure is
    // traced and returned, but the node is freed anyway.
    if (provider->instanceCount == 0) {
        rc = VRAXOS_FreeLibrary(provider->library);
        if (rc != 0)
            kel::TraceRecordFlags(traceFlags, token, 0, VRAX_TRACE_ERROR, rc, kComponent, kTerm,
                                  "Unloading Service Provider", &tok, 1);
        // The node is already out of the registry: release it either way.
        DeleteNode(nullptr, provider);
    }
    return rc;
}
