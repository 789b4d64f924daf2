// Instances on several threads at once: each has its own connection, while
// the data source's process-wide state is shared and counted.
#include <thread>

#include "lkp_fixture.h"

using kelhost::Instance;

class LkpThreadsTest : public LkpTest {};
LKP_BACKENDS(LkpThreadsTest);

TEST_P(LkpThreadsTest, InstancesComeAndGoOnSeveralThreads) {
    MakeNames(20);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, and joining before the check orders those writes
    // before the read.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t, &good] {
            for (int round = 0; round < 3; ++round) {
                kelhost::Init init;
                // Odd threads use hash lookups and even threads plain ones, so both kinds run at
                // the same time.
                Configure(init, VRAX_METHOD_MASK, t % 2 ? LKP_FLAG_HASH : 0);
                if (t % 2) init.ops.add(VRAX_OPR_LKP_SEQ_COLNAME, "seq");
                Instance inst("LKP", init);
                // Any failure returns early, which leaves that thread's count below 3.
                if (inst.rc() != 0) return;
                auto rows = Rows({"S" + std::to_string(t + 1), "S7"});
                if (inst.service(rows.get()) != 0 || rows.rowDef(0).failed || rows.rowDef(1).failed) return;
                // Only plain threads check the exact name. Hashed results depend on the hash, so
                // for them only success is checked.
                if (t % 2 == 0 && rows.resultText(0, 1) != "First" + std::to_string(t + 1)) return;
                ++good[t];
            }
        });
    }
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(good, (std::vector<int>{3, 3, 3, 3}));
}
