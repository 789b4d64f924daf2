// Process-wide state of the framework library: the initialised flag, the
// token counter, the framework and message locks, the catalogue path and the
// language. Created by Provider_FrmwInit, released by Provider_FrmwTerm.
#pragma once

#include <atomic>
#include <cstdint>

#include "VRAXOS.h"
#include "kel_provider.h"

namespace kelfw {

// Component id of every trace record the framework writes.
inline constexpr const char *kComponent = "VRAXMGR";

struct FrameworkState {
    // The framework keeps an explicit state so that every export can refuse
    // a framework that was never initialised or was ended (code 76).
    std::atomic<bool> initialised{false};
    uint32_t tokenCounter = 0;     // last issued SvcToken; changed under frameworkLock
    VRAXMutex frameworkLock = nullptr;
    VRAXMutex messageLock = nullptr;
    kel_utf16 *cataloguePath = nullptr;
    int32_t language = 0;
};

FrameworkState &State();

inline bool Initialised() { return State().initialised.load(); }

// Next SvcToken (call under the framework lock).
uint32_t GetSvcToken();

// Holds an OS mutex for a scope; rc() is the lock result (0 = held).
class ScopedLock {
public:
    explicit ScopedLock(VRAXMutex *mutex) : mutex_(mutex), rc_(VRAXOS_Lock(mutex, 0)) {}
    ~ScopedLock() {
        if (rc_ == 0) VRAXOS_Unlock(mutex_);
    }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;
    int32_t rc() const { return rc_; }

private:
    VRAXMutex *mutex_;
    int32_t rc_;
};

}  // namespace kelfw
