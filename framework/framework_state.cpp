/*
 * Holds the single process-wide FrameworkState and issues service tokens by incrementing its
 * counter.
 */
#include "framework_state.h"

namespace kelfw {

FrameworkState &State() {
    static FrameworkState state;
    return state;
}

uint32_t GetSvcToken() {
    FrameworkState &s = State();
    s.tokenCounter += 1;
    return s.tokenCounter;
}

}  // namespace kelfw
