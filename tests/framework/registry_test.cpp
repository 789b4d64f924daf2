// Provider libraries shared by instances, reuse on one thread, libraries
// named by the host, missing entry points and failing Terminate.
#include <barrier>

#include "fw_test_util.h"

using namespace kelhost;
using namespace fwtest;

namespace {

TEST_F(FrameworkTest, SameThreadWithoutReuseGetsItsInstanceBackWith53) {
    Init init;
    ValidRequest(init);
    Instance first(kTst, init, 0);
    ASSERT_EQ(first.rc(), 0);
    SvcToken token = 0;
    EXPECT_EQ(Provider_Init(&token, kTst, init.block(), 0), KEL_ERR_INSTANCE_EXISTS);
    EXPECT_EQ(token, first.token());

    Instance second(kTst, init, 1);  // with reuse: a new instance on the same library
    ASSERT_EQ(second.rc(), 0);
    EXPECT_NE(second.token(), first.token());
    EXPECT_EQ(Snapshot(second.token()).initCalls, 2);
}

TEST_F(FrameworkTest, LibraryIsSharedAcrossThreadsAndUnloadedWithItsLastInstance) {
    Init init;
    ValidRequest(init);
    SvcToken tokens[2] = {0, 0};
    int32_t rcs[2] = {-1, -1};
    // Without reuse: each thread owns no instance yet, so both succeed. Both
    // threads live until both are done, so their ids differ.
    std::barrier done(2);
    InitBlock *block = init.block();
    std::thread a([&] { rcs[0] = Provider_Init(&tokens[0], kTst, block, 0); done.arrive_and_wait(); });
    std::thread b([&] { rcs[1] = Provider_Init(&tokens[1], kTst, block, 0); done.arrive_and_wait(); });
    a.join();
    b.join();
    ASSERT_EQ(rcs[0], 0);
    ASSERT_EQ(rcs[1], 0);
    // Loaded once: the two Init calls counted 1 and 2, in either order.
    EXPECT_EQ(Snapshot(tokens[0]).initCalls + Snapshot(tokens[1]).initCalls, 3);
    EXPECT_EQ(Snapshot(tokens[1]).liveInstances, 2);

    EXPECT_EQ(Provider_Term(tokens[0]), 0);
    EXPECT_TRUE(Loaded(kTst));
    EXPECT_EQ(Snapshot(tokens[1]).liveInstances, 1);
    EXPECT_EQ(Provider_Term(tokens[1]), 0);
    EXPECT_FALSE(Loaded(kTst));
    EXPECT_EQ(Provider_Term(tokens[1]), KEL_ERR_TOKEN_UNKNOWN);
}

TEST_F(FrameworkTest, ThreadsStartServeAndEndInstancesAtTheSameTime) {
    // Registry and thread-block locks under contention; every thread keeps
    // one instance open so that the library stays shared most of the time.
    constexpr int kThreads = 4, kRounds = 40;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Init init;  // one request per thread: block() rewrites its InitBlock
            ValidRequest(init);
            init.ops.add(TST_OPR_SERVICE_ERROR, 4100);
            Instance own(t % 2 ? kTst : kTstNoInfo, init);
            failures[t] += own.rc() != 0;
            for (int r = 0; r < kRounds; ++r) {
                SvcToken token = 0;
                if (Provider_Init(&token, kTst, init.block(), 1) != 0) { ++failures[t]; continue; }
                RowSetBuilder rows({{4, 4}});
                rows.row({Value::chars("ab")});
                failures[t] += Provider_Service(token, VRAX_METHOD_DEFAULT, 0, rows.get()) != 0;
                failures[t] += ReadErrors(token).size() != 1;
                failures[t] += Provider_Term(token) != 0;
                failures[t] += FailInitNoSwitch() != KEL_ERR_NO_SWITCH;
                failures[t] += ReadErrors(0).size() != 1;
            }
        });
    }
    for (std::thread &t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
    EXPECT_FALSE(Loaded(kTst));
    EXPECT_EQ(fw_->term(), 0);
}

TEST_F(FrameworkTest, RegistryStaysWalkableAfterRemovals) {
    Init init;
    ValidRequest(init);
    {
        Instance a(kTst, init), b(kTstNoInfo, init);
        ASSERT_EQ(a.rc(), 0);
        ASSERT_EQ(b.rc(), 0);
        // Remove the only instance of the last library, then register again.
        EXPECT_EQ(b.term(), 0);
        Instance c(kTstNoInfo, init);
        ASSERT_EQ(c.rc(), 0);
        EXPECT_EQ(Provider_GetInfo(c.token(), TST_INFO_SNAPSHOT, nullptr, nullptr), KEL_ERR_NO_GETINFO);
        EXPECT_EQ(Snapshot(a.token()).initCalls, 1);
        // The first library leaves; the second's chain is untouched.
        EXPECT_EQ(a.term(), 0);
        EXPECT_FALSE(Loaded(kTst));
        EXPECT_TRUE(Loaded(kTstNoInfo));
        Instance d(kTst, init);
        ASSERT_EQ(d.rc(), 0);
        EXPECT_EQ(Snapshot(d.token()).initCalls, 1);  // loaded afresh
    }
    EXPECT_FALSE(Loaded(kTst));
    EXPECT_FALSE(Loaded(kTstNoInfo));
    EXPECT_EQ(fw_->term(), 0);
}

TEST_F(FrameworkTest, HostNamedLibraryHasNoConvertBlocksUntilItIsRegistered) {
    Init init;
    ValidRequest(init);
    Instance first(kTst, init);
    ASSERT_EQ(first.rc(), 0);
    TstSnapshot s = Snapshot(first.token());
    EXPECT_EQ(s.customLibrary, 1);
    EXPECT_EQ(s.hasConvert[0], 0);
    // A later instance finds the library registered and is treated as a
    // table provider: customLibrary 0, columns with ConvertBlocks.
    Instance second(kTst, init);
    ASSERT_EQ(second.rc(), 0);
    s = Snapshot(second.token());
    EXPECT_EQ(s.customLibrary, 0);
    EXPECT_EQ(s.hasConvert[0], 1);
    EXPECT_EQ(s.hasConvert[2], 1);
}

TEST_F(FrameworkTest, NamesAgreeingInTenCharactersShareTheFirstLibrary) {
    Init init;
    ValidRequest(init);
    Instance first(kTst, init);
    ASSERT_EQ(first.rc(), 0);
    // "libKELTSTP" + anything: no such file, but the registered library is used.
    Instance second("libKELTSTPnotAFile", init);
    ASSERT_EQ(second.rc(), 0);
    EXPECT_EQ(Snapshot(second.token()).initCalls, 2);
}

TEST_F(FrameworkTest, MissingLibraryIsReportedWithItsName) {
    Init init;
    ValidRequest(init);
    SvcToken token = 0;
    int32_t rc = Provider_Init(&token, "libKELNoSuchPrvLib", init.block(), 1);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(token, 0u);
    std::vector<Err> errs = ReadErrors(0);
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, rc);
    EXPECT_EQ(errs[0].token(VRAX_TOKID_LIB_NAME), "libKELNoSuchPrvLib");
}

TEST_F(FrameworkTest, NameWithAPathIsRefusedByTheLoader) {
    Init init;
    ValidRequest(init);
    SvcToken token = 0;
    std::string path = LibDir() + kTst;
    EXPECT_NE(Provider_Init(&token, path.c_str(), init.block(), 1), 0);
    EXPECT_FALSE(Loaded(kTst));
}

TEST_F(FrameworkTest, BuiltInNamesInAnyCaseLoadTheLibraryOfTheTablesSpelling) {
    // The credit card plug-in is built with the framework tests; a load
    // failure would name the file built from the table's upper-case name.
    for (const char *name : {"ccn", "Ccn", "CCN", "cCn"}) {
        Init init;
        ValidRequest(init);
        SvcToken token = 0;
        int32_t rc = Provider_Init(&token, name, init.block(), 1);
        if (rc == 0) {
            EXPECT_TRUE(Loaded("libKELCCNPrvLib")) << name;
            EXPECT_EQ(Provider_Term(token), 0);
            continue;
        }
        std::vector<Err> errs = ReadErrors(0);
        for (const Err &e : errs) {
            if (e.hasToken(VRAX_TOKID_LIB_NAME)) {
                EXPECT_EQ(e.token(VRAX_TOKID_LIB_NAME), "libKELCCNPrvLib") << name;
            }
        }
        ADD_FAILURE() << name << ": Provider_Init returned " << rc;
    }
}

TEST_F(FrameworkTest, MissingRequiredEntryPointNamesEntryAndLibrary) {
    Init init;
    ValidRequest(init);
    SvcToken token = 0;
    EXPECT_NE(Provider_Init(&token, kTstBad, init.block(), 1), 0);
    std::vector<Err> errs = ReadErrors(0);
    ASSERT_EQ(errs.size(), 1u);
    ASSERT_EQ(errs[0].tokens.size(), 2u);
    EXPECT_EQ(errs[0].tokens[0].id, VRAX_TOKID_PROC_NAME);
    EXPECT_EQ(errs[0].tokens[0].text, "GetErrorMsg");
    EXPECT_EQ(errs[0].tokens[1].id, VRAX_TOKID_LIB_NAME);
    EXPECT_EQ(errs[0].tokens[1].text, kTstBad);
    EXPECT_FALSE(Loaded(kTstBad));  // unloaded again by the clean-up
}

TEST_F(FrameworkTest, ProviderWithoutGetInfoStartsAndGetInfoAnswers62) {
    Init init;
    ValidRequest(init);
    Instance inst(kTstNoInfo, init);
    ASSERT_EQ(inst.rc(), 0);
    uint32_t size = 0;
    EXPECT_EQ(Provider_GetInfo(inst.token(), VRAX_INFO_SOURCE_COLS, nullptr, &size), KEL_ERR_NO_GETINFO);
    std::vector<Err> errs = ReadErrors(inst.token());
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, KEL_ERR_NO_GETINFO);
    EXPECT_EQ(errs[0].token(VRAX_TOKID_PROVIDER), std::string(kTstNoInfo).substr(0, 10));
}

TEST_F(FrameworkTest, FailingTerminateKeepsTheInstance) {
    Init init;
    ValidRequest(init);
    init.ops.add(TST_OPR_FAIL_TERMINATE, 4242);
    SvcToken token = 0;
    ASSERT_EQ(Provider_Init(&token, kTst, init.block(), 1), 0);
    EXPECT_EQ(Provider_Term(token), 4242);
    EXPECT_EQ(Snapshot(token).liveInstances, 1);  // still registered and usable
    EXPECT_EQ(Provider_Term(token), 0);
    EXPECT_FALSE(Loaded(kTst));
}

TEST_F(FrameworkTest, FailingProviderInitLeavesNothingRegisteredAndUnloads) {
    Init init;
    ValidRequest(init);
    init.ops.add(TST_OPR_FAIL_INIT, 4711);
    SvcToken token = 0;
    EXPECT_EQ(Provider_Init(&token, kTst, init.block(), 1), 4711);
    EXPECT_EQ(token, 0u);
    EXPECT_FALSE(Loaded(kTst));
    std::vector<Err> errs = ReadErrors(0);
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].token(VRAX_TOKID_COLNAME), "TSTCOL");
    EXPECT_EQ(fw_->term(), 0);  // nothing registered
}

TEST_F(FrameworkTest, EnumerateWithoutRecordsReportsSevenAndChecksItsCount) {
    int16_t count = 0;
    EXPECT_EQ(Provider_Enumerate(nullptr, &count), 0);
    EXPECT_EQ(count, 7);
    DetailsRecord rec[1] = {};
    EXPECT_EQ(Provider_Enumerate(rec, nullptr), KEL_ERR_ENUMERATE_ARGS);
    count = 0;
    EXPECT_EQ(Provider_Enumerate(rec, &count), KEL_ERR_ENUMERATE_ARGS);
    count = -1;
    EXPECT_EQ(Provider_Enumerate(rec, &count), KEL_ERR_ENUMERATE_ARGS);
}

// The built-in plug-ins present in the library folder, in table order.
int PresentBuiltIns(int upTo) {
    static const char *names[] = {"NID", "EML", "CCN", "COL", "HASH", "AGE", "LKP"};
    int n = 0;
    for (int i = 0; i < upTo && i < 7; ++i) {
        std::string file = LibDir() + "libKEL" + names[i] + "PrvLib.so";
        if (FILE *f = std::fopen(file.c_str(), "rb")) {
            std::fclose(f);
            ++n;
        }
    }
    return n;
}

TEST_F(FrameworkTest, EnumerateFillsOneRecordPerPresentLibraryAndNoMore) {
    for (int16_t asked : {3, 7, 10}) {
        SCOPED_TRACE(asked);
        std::vector<DetailsRecord> recs(12);
        for (DetailsRecord &r : recs) std::memset(&r, 0, sizeof r);
        int16_t count = asked;
        ASSERT_EQ(Provider_Enumerate(recs.data(), &count), 0);
        EXPECT_EQ(count, asked);  // not changed
        int filled = 0;
        for (const DetailsRecord &r : recs) filled += std::memcmp(r.eyeCatcher, "ZQRT", 4) == 0;
        EXPECT_EQ(filled, PresentBuiltIns(asked));
        // Missing libraries use no record: the filled ones come first.
        for (int i = 0; i < filled; ++i) EXPECT_EQ(std::memcmp(recs[i].eyeCatcher, "ZQRT", 4), 0);
    }
}

TEST_F(FrameworkTest, EnumerateFollowsExplicitNextLinks) {
    // Records scattered in reverse order through their next fields.
    std::vector<DetailsRecord> recs(8);
    for (DetailsRecord &r : recs) std::memset(&r, 0, sizeof r);
    for (int i = 7; i > 0; --i) recs[i].next = &recs[i - 1];
    int16_t count = 7;
    ASSERT_EQ(Provider_Enumerate(&recs[7], &count), 0);
    int filled = PresentBuiltIns(7);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(std::memcmp(recs[i].eyeCatcher, "ZQRT", 4) == 0, i > 7 - filled) << i;
}

}  // namespace
