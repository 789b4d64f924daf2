// Shared pieces of the framework tests: the test plug-in's names, a valid
// request for it, its ControlBlock snapshot, and whether a library is
// loaded in the process.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "kel_host.h"
#include "tst_plugin.h"

namespace fwtest {

// Loaded under the caller's exact name (no built-in table entry).
inline constexpr const char *kTst = "libKELTSTPrvLib";
inline constexpr const char *kTstNoInfo = "libKELTSTNoInfoPrvLib";
inline constexpr const char *kTstBad = "libKELTSTBadPrvLib";

// A request the framework accepts: switch literal "X", source column 0,
// columns A (CHAR 10), B (INT32), C (WCHARZ 20).
inline void ValidRequest(kelhost::Init &init) {
    init.ops.add(VRAX_OPR_SWITCH_LITERAL, "X").add(VRAX_OPR_SOURCE_COLINDEX, 0);
    init.cols.add(KEL_DT_CHAR, 10, "A").add(KEL_DT_INT32, 4, "B").add(KEL_DT_WCHARZ, 20, "C");
}

// One Provider_Init refused for want of a switch (code 7, no tokens).
inline int32_t FailInitNoSwitch() {
    kelhost::Init init;
    init.ops.add(VRAX_OPR_SOURCE_COLINDEX, 0);
    init.cols.add(KEL_DT_CHAR, 4, "A");
    SvcToken token = 0;
    return Provider_Init(&token, kTst, init.block(), 1);
}

inline TstSnapshot Snapshot(SvcToken token) {
    TstSnapshot s{};
    uint32_t size = sizeof s;
    EXPECT_EQ(Provider_GetInfo(token, TST_INFO_SNAPSHOT, &s, &size), 0);
    return s;
}

// True while the process has the library (in the framework's folder) loaded.
inline bool Loaded(const char *name) {
    std::string path = kelhost::LibDir() + name + ".so";
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return false;
    dlclose(h);
    return true;
}

inline std::string W(const kel_utf16 *text) { return kelhost::utf8(text); }

}  // namespace fwtest
