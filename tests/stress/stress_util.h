// Shared by the stress tests: the framework for the whole program, the
// lookup table, and one instance serving one row of a provider's sample.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "provider_setups.h"

namespace stress {

inline kelhost::Framework &SharedFramework() {
    static kelhost::Framework framework;
    return framework;
}

inline const kelsetup::LookupPlace &SharedLookup() {
    static lkptest::TempDir folder;
    static const kelsetup::LookupPlace place = kelsetup::MakeLookupTable(folder.path);
    return place;
}

// Starts an instance of `provider` in its usual setting, masks its sample
// value, ends the instance. Returns the masked value, or "" with a test
// failure.
inline std::string MaskSampleOnce(const std::string &provider) {
    kelsetup::ProviderSetup setup = kelsetup::Setup(provider);
    kelhost::Init init;
    kelsetup::ConfigureUsual(init, provider, SharedLookup());
    kelhost::Instance instance(provider.c_str(), init);
    if (instance.rc() != 0) {
        auto errors = instance.errors();
        ADD_FAILURE() << provider << ": Provider_Init returned " << instance.rc()
                      << (errors.empty() ? "" : ": " + errors[0].message);
        return "";
    }
    constexpr int32_t room = kelsetup::kTextLength * 2 + 2;
    kelhost::RowSetBuilder rows({{room, room}, {room, room}, {room, room}, {4, 4}});
    rows.row({kelhost::Value::charz(setup.sample), kelhost::Value::charz("Smith"), kelhost::Value::charz("x"),
              kelhost::Value::of(int32_t{0})});
    int32_t rc = instance.service(rows.get());
    EXPECT_EQ(rc, 0) << provider;
    int target = provider == "HASH" ? 3 : provider == "LKP" ? 2 : 0;
    std::string out = target == 3 ? std::to_string(*reinterpret_cast<const int32_t *>(rows.result(0, 3).data()))
                                   : rows.resultText(0, static_cast<size_t>(target));
    auto errors = instance.errors();
    EXPECT_TRUE(errors.empty()) << provider << ": " << (errors.empty() ? "" : errors[0].message);
    return out;
}

}  // namespace stress
