// Error entries and trace records of the date aging provider.
#include "age_state.h"
#include "kel/common.h"

namespace kel::age {

void Report(ControlBlock *cb, int32_t row, int32_t code, const char *function, const char *text,
            const Token *tokens, int16_t count, int32_t msgType) {
    if (cb == nullptr) return;
    if (AddError(cb, row, code, count) == 0) {
        for (int16_t i = 0; i < count; ++i)
            AddToken(cb, tokens[i].value, tokens[i].dataType, tokens[i].id, tokens[i].length);
    }
    TraceTok traced[4];
    int16_t n = 0;
    for (int16_t i = 0; i < count && n < 4; ++i) {
        if (tokens[i].sourceValue) continue;  // source values never reach the trace
        traced[n++] = {tokens[i].value, tokens[i].dataType, tokens[i].id};
    }
    TraceRecord(cb, row, msgType, code, kComponent, function, text ? text : "", traced, n);
}

}  // namespace kel::age
