#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace kelmask {

namespace {

// Set by the handler on whichever thread the signal reaches and read by every
// worker: a lock-free atomic, which a handler may store to.
std::atomic<int> g_interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int) { g_interrupted.store(1, std::memory_order_relaxed); }

}  // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return g_interrupted.load(std::memory_order_relaxed) != 0; }

}  // namespace kelmask
