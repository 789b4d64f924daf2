// Error entries and trace records of the credit card provider.
#include "ccn_internal.h"

namespace ccn {

void Report(ControlBlock *cb, int32_t row, int32_t code, int32_t msgType, const char *function,
            const char *traceText, std::initializer_list<Token> tokens) {
    if (cb == nullptr) return;
    if (kel::AddError(cb, row, code, static_cast<int16_t>(tokens.size())) == 0) {
        for (const Token &t : tokens) kel::AddToken(cb, t.value, t.dataType, t.tokenId, 0);
    }
    kel::TraceTok traced[4];
    int16_t n = 0;
    for (const Token &t : tokens) {
        if (t.tokenId == VRAX_TOKID_SRCDATA || n == 4) continue;  // never trace card numbers
        traced[n++] = {t.value, t.dataType, t.tokenId};
    }
    kel::TraceRecord(cb, row, msgType, code, kComponent, function,
                     traceText != nullptr ? traceText : "", traced, n);
}

}  // namespace ccn
