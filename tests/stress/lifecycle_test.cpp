// Thousands of Init, Service and Term cycles per provider. Each cycle loads
// and unloads the provider's library (its only instance ends), and the
// lookup provider its data source too; under LeakSanitizer anything a cycle
// leaves behind is reported after each provider.
#include <dlfcn.h>

#include "stress_util.h"

#if defined(__SANITIZE_ADDRESS__)
#define KEL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEL_LEAK_CHECK 1
#endif
#endif
#ifdef KEL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

// unixODBC's configuration reader keeps what it parsed for the life of the
// process; it is kept loaded so the suppression can name it.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions() {
    return "leak:libodbcinst.so\n";
}
namespace {
const void *const g_keepOdbcinst = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
}  // namespace

class Lifecycle : public ::testing::TestWithParam<std::string> {};

TEST_P(Lifecycle, InitServiceTermCyclesLeaveNothingBehind) {
    ASSERT_EQ(stress::SharedFramework().rc(), 0);
    std::string first = stress::MaskSampleOnce(GetParam());
    ASSERT_FALSE(first.empty());
    for (int cycle = 1; cycle < KEL_LIFECYCLES; ++cycle) {
        std::string masked = stress::MaskSampleOnce(GetParam());
        ASSERT_EQ(masked, first) << "cycle " << cycle;
    }
#ifdef KEL_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks after " << KEL_LIFECYCLES << " cycles";
#endif
}

INSTANTIATE_TEST_SUITE_P(EveryProvider, Lifecycle, ::testing::ValuesIn(kelsetup::ProviderNames()),
                         [](const auto &info) { return info.param; });
