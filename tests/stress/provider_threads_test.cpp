// Every provider on several threads at once, each thread with instances of
// its own: the results agree with a single thread's, and the
// ThreadSanitizer build sees no race.
#include <thread>
#include <vector>

#include "stress_util.h"

class ProviderThreads : public ::testing::TestWithParam<std::string> {};

TEST_P(ProviderThreads, InstancesOnSeveralThreadsAgreeWithOne) {
    ASSERT_EQ(stress::SharedFramework().rc(), 0);
    std::string expected = stress::MaskSampleOnce(GetParam());
    ASSERT_FALSE(expected.empty());
    constexpr int kThreads = 4, kRounds = 25;
    std::vector<std::vector<std::string>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) results[t].push_back(stress::MaskSampleOnce(GetParam()));
        });
    for (std::thread &t : threads) t.join();
    for (const auto &r : results)
        for (const std::string &masked : r) EXPECT_EQ(masked, expected);
}

INSTANTIATE_TEST_SUITE_P(EveryProvider, ProviderThreads, ::testing::ValuesIn(kelsetup::ProviderNames()),
                         [](const auto &info) { return info.param; });
