// Refusals raised by the framework itself: one error record (row 0) in the
// instance's error list plus one error trace record with the same tokens.
#pragma once

#include <cstdint>

#include "kel/common.h"

namespace kelfw {

// Adds the error with its tokens to cb's list and writes the error trace
// record (component "VRAXMGR", the given function). Returns code.
int32_t ReportError(ControlBlock *cb, int32_t code, const char *function, const char *userText,
                    const kel::TraceTok *tokens = nullptr, int16_t n = 0);

// Information trace record of the framework.
void TraceInfo(const ControlBlock *cb, const char *function, const char *userText,
               const kel::TraceTok *tokens = nullptr, int16_t n = 0);

}  // namespace kelfw
