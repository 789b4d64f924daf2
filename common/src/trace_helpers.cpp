// Writing one trace record from any library: the record is begun only when
// the instance's trace flags select its message type (type 8 always).
#include "VRAXTrace.h"
#include "kel/common.h"

namespace kel {

void TraceRecordFlags(int16_t traceFlags, uint32_t token, int32_t row, int32_t msgType,
                      int32_t code, const char *component, const char *function,
                      const char *userText, const TraceTok *tokens, int16_t n) {
    if (msgType != VRAX_TRACE_ALWAYS && (traceFlags & msgType) == 0) return;
    if (VRAXTrace_IsOpen() == 0) return;
    if (tokens == nullptr || n < 0) n = 0;
    // The source value never goes into the trace.
    int16_t kept = 0;
    for (int16_t i = 0; i < n; ++i) kept += tokens[i].tokenId != VRAX_TOKID_SRCDATA;
    VRAXTraceHandle handle = nullptr;
    VRAXTrace_Begin(row, msgType, code, token, kept, component, function, userText, &handle);
    if (handle == nullptr) return;
    for (int16_t i = 0; i < n; ++i) {
        if (tokens[i].tokenId == VRAX_TOKID_SRCDATA) continue;
        VRAXTrace_AddToken(handle, tokens[i].value, tokens[i].dataType, tokens[i].tokenId, 0);
    }
    VRAXTrace_Write(handle);
}

void TraceRecord(const ControlBlock *cb, int32_t row, int32_t msgType, int32_t code,
                 const char *component, const char *function, const char *userText,
                 const TraceTok *tokens, int16_t n) {
    TraceRecordFlags(cb != nullptr ? cb->traceFlags : 0, cb != nullptr ? cb->svcToken : 0, row,
                     msgType, code, component, function, userText, tokens, n);
}

}  // namespace kel
