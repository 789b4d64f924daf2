// Error entries and trace records of a provider: one routine for all, so
// that no provider can trace a source value.
#include "VRAXTrace.h"
#include "kel/kit.h"

namespace kel::kit {

void Report(ControlBlock *cb, int32_t row, int32_t code, const char *function, const char *text,
            Tokens tokens, int32_t msgType, int32_t tracedCode) {
    if (cb == nullptr) return;
    if (AddError(cb, row, code, static_cast<int16_t>(tokens.size())) == 0) {
        for (const Token &t : tokens) AddToken(cb, t.value, t.dataType, t.id, t.length);
    }
    if (msgType != VRAX_TRACE_ALWAYS && (cb->traceFlags & msgType) == 0) return;
    if (VRAXTrace_IsOpen() == 0) return;
    int16_t kept = 0;
    for (const Token &t : tokens) kept += !(t.source || t.id == VRAX_TOKID_SRCDATA);
    VRAXTraceHandle handle = nullptr;
    VRAXTrace_Begin(row, msgType, tracedCode != 0 ? tracedCode : code, cb->svcToken, kept,
                    kProvider.component, function, text != nullptr ? text : "", &handle);
    if (handle == nullptr) return;
    for (const Token &t : tokens) {
        if (t.source || t.id == VRAX_TOKID_SRCDATA) continue;
        VRAXTrace_AddToken(handle, t.value, t.dataType, t.id, t.length);
    }
    VRAXTrace_Write(handle);
}

}  // namespace kel::kit
