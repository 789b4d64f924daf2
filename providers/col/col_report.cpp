// Error records and trace records of the column transform, and the release
// of an instance's state.
#include <cstdlib>

#include "col_state.h"
#include "kel/common.h"

namespace kel::col {

void Report(ControlBlock *cb, int32_t row, int32_t code, const char *function, const char *text,
            const Token *tokens, int16_t count, int32_t msgType, int32_t tracedCode) {
    if (AddError(cb, row, code, count) == 0) {
        for (int16_t i = 0; i < count; ++i)
            AddToken(cb, tokens[i].value, tokens[i].dataType, tokens[i].id, 0);
    }
    TraceTok traced[4];
    int16_t n = 0;
    for (int16_t i = 0; i < count && n < 4; ++i)
        traced[n++] = {tokens[i].value, tokens[i].dataType, tokens[i].id};
    TraceRecord(cb, row, msgType, tracedCode != 0 ? tracedCode : code, kComponent, function, text,
                traced, n);
}

void FreeState(ColState *st) {
    if (!st) return;
    free(st->workText);
    free(st->copyItems);
    free(st->literals);
    free(st);
}

}  // namespace kel::col
