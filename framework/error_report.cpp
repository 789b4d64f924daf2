/*
 * Records framework refusals in an instance's error list and writes trace records tagged with the
 * framework component.
 */
#include "error_report.h"

#include "framework_state.h"

namespace kelfw {

int32_t ReportError(ControlBlock *cb, int32_t code, const char *function, const char *userText,
                    const kel::TraceTok *tokens, int16_t n) {
    // Tokens are attached only when the entry was added; the trace record is written and code
    // returned either way.
    if (kel::AddError(cb, 0, code, n) == 0) {
        for (int16_t i = 0; i < n; ++i)
            kel::AddToken(cb, tokens[i].value, tokens[i].dataType, tokens[i].tokenId, 0);
    }
    kel::TraceRecord(cb, 0, VRAX_TRACE_ERROR, code, kComponent, function, userText, tokens, n);
    return code;
}

void TraceInfo(const ControlBlock *cb, const char *function, const char *userText,
               const kel::TraceTok *tokens, int16_t n) {
    kel::TraceRecord(cb, 0, VRAX_TRACE_INFO, 0, kComponent, function, userText, tokens, n);
}

}  // namespace kelfw
