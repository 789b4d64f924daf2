// The six entry points of the lookup provider (libKELLKPPrvLib).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kel/common.h"
#include "lkp_state.h"

using namespace lkp;

namespace {

// With no buffer, only the needed size in bytes is written, so a caller can ask for the size
// first. For example, three replacement columns need 6 bytes. If the buffer is too small, the
// function fails and leaves size unchanged.
int32_t Answer(const std::vector<int16_t> &indexes, void *buffer, uint32_t *size) {
    uint32_t bytes = static_cast<uint32_t>(indexes.size() * sizeof(int16_t));
    if (!size) return KEL_ERR_INFO_BUFFER_SMALL;
    if (!buffer) {
        *size = bytes;
        return 0;
    }
    if (*size < bytes) return KEL_ERR_INFO_BUFFER_SMALL;
    if (bytes) std::memcpy(buffer, indexes.data(), bytes);
    *size = bytes;
    return 0;
}

std::vector<int16_t> Indexes(const LookupColumn *list) {
    std::vector<int16_t> out;
    // Each column adds its valueIndex in list order, narrowed to 16 bits.
    for (; list; list = list->next) out.push_back(static_cast<int16_t>(list->valueIndex));
    return out;
}

}  // namespace

extern "C" {

KEL_EXPORT int32_t Init(ControlBlock *cb, InitBlock *ib) {
    // With a null block there is nowhere to report, so only a code is returned.
    if (!cb || !ib) return KEL_LKP_ERR_ALLOC_BLOCK;
    return InitInstance(cb, ib);
}

KEL_EXPORT int32_t Service(uint16_t method, ControlBlock *cb, RowSet *rowSet) {
    if (!cb) return KEL_LKP_ERR_NO_STATE;
    auto *b = static_cast<LookupControlBlock *>(cb->provider);
    if (!b) {
        Report(cb, 0, KEL_LKP_ERR_NO_STATE, "Service", "Could not find Lookup Control block");
        return KEL_LKP_ERR_NO_STATE;
    }
    return ServiceRows(cb, b, method, rowSet);
}

KEL_EXPORT int32_t Terminate(ControlBlock *cb) {
    if (!cb) return KEL_LKP_ERR_NO_STATE;
    auto *b = static_cast<LookupControlBlock *>(cb->provider);
    if (!b) {
        Report(cb, 0, KEL_LKP_ERR_NO_STATE, "Terminate", "Could not find lookup control block");
        return KEL_LKP_ERR_NO_STATE;
    }
    int32_t result = 0;
    // closeFetch is called only while the data source is connected.
    if (b->connected && b->lds.closeFetch(b->handle) != 0) {
        // Reported, but the instance is still released in full: nothing of
        // it (connection, cache file) may outlive Terminate.
        Report(cb, 0, KEL_LKP_ERR_CLOSE_FETCH, "Terminate", nullptr);
        result = KEL_LKP_ERR_CLOSE_FETCH;
    }
    FreeBlock(b);
    // The block is cleared after freeing, so a later Service or GetInfo call fails with
    // KEL_LKP_ERR_NO_STATE.
    cb->provider = nullptr;
    return result;
}

KEL_EXPORT int32_t GetDetails(DetailsRecord *details) {
    // A null record is not an error, and nothing is written.
    if (!details) return 0;
    std::memcpy(details->eyeCatcher, "ZQRT", 4);
    details->field1 = 0;
    details->field2 = 1;
    details->field3 = 1;
    details->field5 = 0;
    details->field6 = 1;
    kel::AsciiToW("Lookup", details->displayName, KEL_DETAILS_NAME_UNITS);
    kel::AsciiToW("Lookup service provider for masking generic fields like Names, Addresses etc.",
                  details->description, KEL_DETAILS_DESC_UNITS);
    return 0;
}

// This entry point always returns -1.
KEL_EXPORT int32_t GetErrorMsg(void) { return -1; }

KEL_EXPORT int32_t GetInfo(ControlBlock *cb, uint16_t request, void *buffer, uint32_t *size) {
    if (!cb) return KEL_LKP_ERR_NO_STATE;
    auto *b = static_cast<LookupControlBlock *>(cb->provider);
    if (!b) {
        Report(cb, 0, KEL_LKP_ERR_NO_STATE, "GetInfo", "Could not find lookup control block");
        return KEL_LKP_ERR_NO_STATE;
    }
    switch (request) {
    // Search indexes come first from the source column and then from the other source columns; in
    // random mode the answer is empty.
    case VRAX_INFO_SOURCE_COLS: return Answer(Indexes(b->search), buffer, size);
    case VRAX_INFO_TARGET_COL: return Answer(Indexes(b->replace), buffer, size);
    default:
        Report(cb, 0, KEL_ERR_INFO_UNSUPPORTED, "GetInfo", "Requested Info not supported",
               {{&request, KEL_DT_UINT16, VRAX_TOKID_INFO_REQUEST}});
        return KEL_ERR_INFO_UNSUPPORTED;
    }
}

}  // extern "C"
