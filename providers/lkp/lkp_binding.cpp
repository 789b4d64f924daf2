// Binding the lookup data source: load the library named by the operand,
// resolve its eight entry points, initialise it, connect, describe columns.
#include <cstdlib>

#include "kel/common.h"
#include "lkp_state.h"

namespace kel::lkp {
namespace {

// Every report in this file names the Init function.
constexpr const char *kFunction = "Init";

struct EntryName {
    const char *name;
    const char *failText;
};
// The order here must match the slots array in BindDataSource, because entry i is stored through
// slot i.
constexpr EntryName kEntries[8] = {
    {"VRAXLDSEnvInit", "Error getting EnvInit procedure"},
    {"VRAXLDSConnect", "Error getting Connect procedure"},
    {"VRAXLDSDisconnect", "Error getting DisConnect procedure"},
    {"VRAXLDSGetColInfo", "Error getting GetColInfo procedure"},
    {"VRAXLDSGetData", "Error getting GetData procedure"},
    {"VRAXLDSCloseFetch", "Error getting CloseFetch procedure"},
    {"VRAXLDSGetInfo", "Error getting GetInfo procedure"},
    {"VRAXLDSEnvTerm", "Error getting EnvTerm procedure"},
};

// A failed description names the column the data source marked (or the
// first of the list), so the message says which name is wrong.
void ReportDescribe(ControlBlock *cb, int32_t code, const LookupColumn *list, const char *text) {
    // Defaults to the head of the list and is replaced by the first column with a nonzero status.
    const LookupColumn *named = list;
    for (const LookupColumn *c = list; c; c = c->next)
        if (c->status != 0) {
            named = c;
            break;
        }
    // A chosen column without a lookup column descriptor is reported without a name token.
    if (named && named->lookupColumn)
        Report(cb, 0, code, kFunction, text,
               {{named->lookupColumn->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
    else
        Report(cb, 0, code, kFunction, text);
}

}  // namespace

int32_t BindDataSource(ControlBlock *cb, InitBlock *ib, LkpState *b) {
    // On load failure the library handle is cleared, so ReleaseDataSource does not try to free it.
    if (int32_t rc = VRAXOS_LoadLibrary(b->libraryName, &b->library)) {
        b->library = nullptr;
        Report(cb, 0, rc, kFunction, "Error loading LDS library",
               {{b->libraryName, KEL_DT_CHARZ, VRAX_TOKID_LIB_NAME}});
        return rc;
    }
    void **slots[8] = {reinterpret_cast<void **>(&b->lds.envInit),
                       reinterpret_cast<void **>(&b->lds.connect),
                       reinterpret_cast<void **>(&b->lds.disconnect),
                       reinterpret_cast<void **>(&b->lds.getColInfo),
                       reinterpret_cast<void **>(&b->lds.getData),
                       reinterpret_cast<void **>(&b->lds.closeFetch),
                       reinterpret_cast<void **>(&b->lds.getInfo),
                       reinterpret_cast<void **>(&b->lds.envTerm)};
    for (int i = 0; i < 8; ++i) {
        // Resolution stops at the first missing entry point. The library stays loaded, and
        // ReleaseDataSource frees it.
        if (int32_t rc = VRAXOS_ResolveEntry(b->library, kEntries[i].name, slots[i])) {
            Report(cb, 0, rc, kFunction, kEntries[i].failText,
                   {{kEntries[i].name, KEL_DT_CHARZ, VRAX_TOKID_PROC_NAME}});
            return rc;
        }
    }
    if (int32_t rc = b->lds.envInit()) {
        Report(cb, 0, rc, kFunction, "Error initializing LDS");
        return rc;
    }
    // envReady and connected are set only after each step succeeds, so ReleaseDataSource undoes
    // only the steps that were done.
    b->envReady = 1;
    if (int32_t rc = b->lds.connect(cb, &b->handle, ib->operands, ib->operandCount)) {
        Report(cb, 0, rc, kFunction, "Error connecting LDS Library");
        return rc;
    }
    b->connected = 1;
    // Search columns are described only when neither IsHash nor IsRandom holds; replace columns
    // are always described.
    if (!IsHash(b) && !IsRandom(cb)) {
        if (int32_t rc = b->lds.getColInfo(b->handle, b->search, b->searchCount, ib->operands,
                                           ib->operandCount)) {
            ReportDescribe(cb, rc, b->search, "Error getting search col info");
            return rc;
        }
    }
    if (int32_t rc = b->lds.getColInfo(b->handle, b->replace, b->replaceCount, ib->operands,
                                       ib->operandCount)) {
        ReportDescribe(cb, rc, b->replace, "Error getting replace col info");
        return rc;
    }
    return 0;
}

void ReleaseDataSource(LkpState *b) {
    // Teardown runs in reverse order of setup. The flags and handle are then cleared, so a second
    // call does nothing.
    if (b->connected) b->lds.disconnect(b->handle);
    if (b->envReady) b->lds.envTerm();
    if (b->library) VRAXOS_FreeLibrary(b->library);
    b->connected = b->envReady = 0;
    b->library = nullptr;
}

}  // namespace kel::lkp
