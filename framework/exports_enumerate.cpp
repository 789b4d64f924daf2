// Provider_Enumerate: details of the built-in providers, in table order.
#include <algorithm>

#include "framework_state.h"
#include "kel/common.h"
#include "provider_names.h"
#include "registry.h"

using namespace kelfw;

namespace {

// Calls the provider's GetDetails on the record: from a registered instance,
// or from the library loaded for the call. False when the library or its
// GetDetails is missing (the record is not used then).
bool FillDetails(int index, DetailsRecord *record) {
    const char *name = BuiltinName(index);
    ProviderNode *node = FindNodeByPrv(name);
    if (node && node->first) return node->first->controlBlock->entries->GetDetails(record), true;

    VRAXLibHandle library = nullptr;
    if (VRAXOS_LoadLibrary(GetLibName(name).c_str(), &library) != 0) return false;
    KELGetDetailsFn getDetails = nullptr;
    bool found = VRAXOS_ResolveEntry(library, "GetDetails", reinterpret_cast<void **>(&getDetails)) == 0 &&
                 getDetails;
    if (found) getDetails(record);
    VRAXOS_FreeLibrary(library);
    return found;
}

}  // namespace

// The number of records filled is not reported: a filled record carries the
// eye-catcher "ZQRT" (see kel_provider.h).
extern "C" KEL_EXPORT int32_t Provider_Enumerate(DetailsRecord *records, int16_t *count) {
    if (!Initialised()) return KEL_ERR_NOT_INITIALISED;
    if (!count) return KEL_ERR_ENUMERATE_ARGS;
    if (!records) {
        *count = kBuiltinCount;
        return 0;
    }
    if (*count <= 0) return KEL_ERR_ENUMERATE_ARGS;

    // Held so that no Provider_Term unloads a registered library while its
    // GetDetails runs.
    ScopedLock lock(&State().frameworkLock);
    if (lock.rc() != 0) return lock.rc();
    const int tries = std::min<int>(*count, kBuiltinCount);
    DetailsRecord *record = records;
    int used = 0;
    for (int i = 0; i < tries; ++i) {
        if (!FillDetails(i, record)) continue;
        // Never step past the caller's last record.
        if (++used < *count) record = kel::NextInChain(record);
    }
    return 0;
}
