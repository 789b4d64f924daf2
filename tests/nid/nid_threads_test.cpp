// Instances served by several threads at once: the shared US working tables
// and the random draws stay consistent.
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

#include "kel_host.h"
#include "nid_test_util.h"

using namespace nidtest;

// Adds nothing to FrameworkTest; it only groups the thread tests under their own suite name.
class NidThreads : public FrameworkTest {};

TEST_F(NidThreads, ParallelInstancesNeverHandOutOneUsNumberTwice) {
    // Each Job is written only by its own thread, because the lambda captures just that job, and
    // the main thread reads it only after every join, so the vector needs no lock.
    struct Job {
        std::string country;
        int32_t method;
        int32_t usFlags;
        std::vector<std::string> results;
        int failures = 0;
    };
    // Two US instances draw random numbers and two reissue numbers through the mask; the six other
    // instances run alongside, and only their failure counts and result counts are checked.
    std::vector<Job> jobs = {
        {"US", VRAX_METHOD_RANDOM, 0, {}},      {"US", VRAX_METHOD_RANDOM, 0, {}},
        {"US", VRAX_METHOD_MASK, VRAX_FLAG_US_REISSUE, {}},
        {"US", VRAX_METHOD_MASK, VRAX_FLAG_US_REISSUE, {}},
        {"CA", VRAX_METHOD_RANDOM, 0, {}},      {"UK", VRAX_METHOD_RANDOM, 0, {}},
        {"FR", VRAX_METHOD_RANDOM, 0, {}},      {"ES", VRAX_METHOD_RANDOM, 0, {}},
        {"IT", VRAX_METHOD_RANDOM, 0, {}},      {"IT", VRAX_METHOD_RANDOM, 0, {}},
    };
    // The working tables live as long as the library: every instance starts
    // before any is served, so no instance ends (unloading the library)
    // while another is still to come.
    std::latch started(static_cast<std::ptrdiff_t>(jobs.size()));
    std::vector<std::thread> threads;
    for (Job &job : jobs) {
        threads.emplace_back([&job, &started] {
            NidSetup s;
            s.country = job.country;
            s.method = job.method;
            s.params = {{VRAX_OPR_NID_US_FLAGS, job.usFlags}};
            auto init = MakeInit(s);
            kelhost::Instance inst("NID", *init);
            // Every thread arrives here, including one whose instance failed, before any row is
            // served; a thread returning before arriving would leave the others waiting on the
            // latch forever.
            started.arrive_and_wait();
            if (inst.rc() != 0) {
                ++job.failures;
                return;
            }
            // Ten sets of 200 rows give the 2000 results per job that are checked after the join.
            for (int set = 0; set < 10; ++set) {
                kelhost::RowSetBuilder rows(Layout());
                // Reissues of numbers of the run 010-034.
                for (int i = 0; i < 200; ++i) rows.row({Id(i), kelhost::Value::charz("020-90-1234")});
                if (inst.service(rows.get()) != 0) ++job.failures;
                for (int i = 0; i < 200; ++i) {
                    if (rows.value(i, 1).status != 0) ++job.failures;
                    // The result text is kept even when the row status is non-zero, so each job
                    // still holds 2000 entries and a failure shows up in the failure count
                    // instead.
                    job.results.push_back(rows.resultText(i, 1));
                }
            }
        });
    }
    for (auto &t : threads) t.join();
    std::set<std::string> random;
    std::set<std::string> reissued;
    for (const Job &job : jobs) {
        EXPECT_EQ(job.failures, 0) << job.country;
        EXPECT_EQ(job.results.size(), 2000u);
        for (const std::string &r : job.results) {
            // Only US results go into the sets, where duplicates collapse, so a set smaller than
            // its expected size means two rows received one number.
            if (job.country != "US") continue;
            (job.method == VRAX_METHOD_RANDOM ? random : reissued).insert(r);
        }
    }
    // Two jobs of each US method at 2000 results each give 4000 distinct values per set.
    EXPECT_EQ(random.size(), 4000u);
    EXPECT_EQ(reissued.size(), 4000u);
    for (const std::string &r : reissued) {
        // The first three characters are the area; reissues of source area 020 must stay within
        // areas 10 to 34.
        const int area = std::stoi(r.substr(0, 3));
        EXPECT_GE(area, 10);
        EXPECT_LE(area, 34);
    }
}
