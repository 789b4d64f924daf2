// Framework start and end, token numbering and the argument checks of the
// instance exports.
#include "fw_test_util.h"

using namespace kelhost;
using namespace fwtest;

namespace {

// This test uses plain TEST without the fixture, so the framework is never started. Every export
// must refuse with KEL_ERR_NOT_INITIALISED even when its other arguments are null or empty.
TEST(FrameworkState, EveryExportRefusesAFrameworkNeverStarted) {
    SvcToken token = 0;
    int16_t count = 0;
    int32_t size = 0;
    unsigned char buffer[64];
    ErrorEntry entry{};
    kel_utf16 src[KEL_MSG_SOURCE_UNITS], msg[KEL_MSG_MESSAGE_UNITS], det[KEL_MSG_DETAIL_UNITS];
    Init init;
    ValidRequest(init);
    RowSet rows{};
    EXPECT_EQ(Provider_FrmwTerm(), KEL_ERR_NOT_INITIALISED);
    EXPECT_EQ(Provider_Init(&token, kTst, init.block(), 1), KEL_ERR_NOT_INITIALISED);
    // KEL_TOKEN_FIRST is a well-formed token, so the refusal comes from the framework's state and
    // not from the token check.
    EXPECT_EQ(Provider_Service(KEL_TOKEN_FIRST, VRAX_METHOD_DEFAULT, 0, &rows), KEL_ERR_NOT_INITIALISED);
    EXPECT_EQ(Provider_Term(KEL_TOKEN_FIRST), KEL_ERR_NOT_INITIALISED);
    EXPECT_EQ(Provider_GetInfo(KEL_TOKEN_FIRST, 0, nullptr, nullptr), KEL_ERR_NOT_INITIALISED);
    EXPECT_EQ(Provider_Enumerate(nullptr, &count), KEL_ERR_NOT_INITIALISED);
    EXPECT_EQ(Provider_GetErrorCount(0, &count, &size), KEL_ERR_NOT_INITIALISED);
    EXPECT_EQ(Provider_GetError(0, buffer), KEL_ERR_NOT_INITIALISED);
    EXPECT_EQ(Provider_GetFormattedErrorMsg(&entry, nullptr, src, msg, det), KEL_ERR_NOT_INITIALISED);
    EXPECT_EQ(Provider_TermErrors(KEL_TOKEN_FIRST), KEL_ERR_NOT_INITIALISED);
}

TEST(FrameworkState, EndedFrameworkIsRefusedAndCanStartAgain) {
    {
        // The framework ends when this object leaves its scope. The Init that follows shows it is
        // then refused.
        Framework fw;
        ASSERT_EQ(fw.rc(), 0);
    }
    SvcToken token = 0;
    Init init;
    ValidRequest(init);
    EXPECT_EQ(Provider_Init(&token, kTst, init.block(), 1), KEL_ERR_NOT_INITIALISED);
    Framework again;
    ASSERT_EQ(again.rc(), 0);
    Instance inst(kTst, init);
    EXPECT_EQ(inst.rc(), 0);
    // The new start issues KEL_TOKEN_FIRST again, so token numbering does not carry over from the
    // previous start.
    EXPECT_EQ(inst.token(), KEL_TOKEN_FIRST);  // numbering starts over
}

TEST(FrameworkState, SecondStartIsRefused) {
    Framework fw;
    ASSERT_EQ(fw.rc(), 0);
    Operands ops;
    ops.add(VRAX_OPR_MSG_DIR, LibDir());
    // A second start is refused while the fixture's framework is running, and the framework stays
    // started.
    EXPECT_EQ(Provider_FrmwInit(ops.data(), ops.count()), KEL_ERR_ALREADY_INITIALISED);
}

TEST(FrameworkState, MissingCatalogueFailsTheStartAndLeavesItNotStarted) {
    Operands ops;
    ops.add(VRAX_OPR_MSG_DIR, "/nonexistent-kel-folder/");
    // The folder holds no catalogue, so the start fails. FrmwTerm then shows the framework was not
    // left half-started.
    EXPECT_EQ(Provider_FrmwInit(ops.data(), ops.count()), KEL_ERR_CATALOGUE_LOAD);
    EXPECT_EQ(Provider_FrmwTerm(), KEL_ERR_NOT_INITIALISED);
    Framework fw;  // everything was released: a proper start works
    EXPECT_EQ(fw.rc(), 0);
}

TEST_F(FrameworkTest, TokensCountFromTheFirstAndAreCheckedForRange) {
    Init init;
    ValidRequest(init);
    Instance a(kTst, init), b(kTst, init);
    ASSERT_EQ(a.rc(), 0);
    ASSERT_EQ(b.rc(), 0);
    // Tokens begin at 0x10000001 and count up by one for each instance.
    EXPECT_EQ(a.token(), 0x10000001u);
    EXPECT_EQ(b.token(), 0x10000002u);

    RowSetBuilder rows({{10, 10}});
    rows.row({Value::chars("x")});
    EXPECT_EQ(Provider_Service(0x10000000u, VRAX_METHOD_DEFAULT, 0, rows.get()), KEL_ERR_TOKEN_UNKNOWN);
    // 0x10000000 is in range but was never issued, while 0x0FFFFFFF lies below the range. The two
    // cases therefore get different codes.
    EXPECT_EQ(Provider_Service(0x0FFFFFFFu, VRAX_METHOD_DEFAULT, 0, rows.get()), KEL_ERR_TOKEN_RANGE);
    // A valid token with a null row set gets its own error code.
    EXPECT_EQ(Provider_Service(a.token(), VRAX_METHOD_DEFAULT, 0, nullptr), KEL_ERR_ROWSET_NULL);
    EXPECT_EQ(Provider_Service(a.token(), VRAX_METHOD_DEFAULT, 0, rows.get()), 0);
    EXPECT_EQ(Provider_Term(0x0FFFFFFFu), KEL_ERR_TOKEN_RANGE);
    EXPECT_EQ(Provider_Term(0x10000000u), KEL_ERR_TOKEN_UNKNOWN);
    EXPECT_EQ(Provider_GetInfo(5, TST_INFO_SNAPSHOT, nullptr, nullptr), KEL_ERR_TOKEN_RANGE);
    EXPECT_EQ(Provider_GetInfo(0x10000009u, TST_INFO_SNAPSHOT, nullptr, nullptr), KEL_ERR_TOKEN_UNKNOWN);
    EXPECT_EQ(Provider_TermErrors(5), KEL_ERR_TOKEN_RANGE);
    EXPECT_EQ(Provider_TermErrors(0x10000009u), KEL_ERR_TOKEN_UNKNOWN);
}

TEST_F(FrameworkTest, InitArgumentChecks) {
    Init init;
    ValidRequest(init);
    // Starting the token at 77 makes it visible whether Provider_Init clears it.
    SvcToken token = 77;
    // Each null pointer gets its own code. The checks run in this order: token destination, then
    // provider name, then init block.
    EXPECT_EQ(Provider_Init(nullptr, kTst, init.block(), 1), KEL_ERR_TOKEN_DEST_NULL);
    EXPECT_EQ(Provider_Init(&token, nullptr, init.block(), 1), KEL_ERR_PROVIDER_NAME_NULL);
    EXPECT_EQ(token, 0u);  // cleared before the name check
    EXPECT_EQ(Provider_Init(&token, kTst, nullptr, 1), KEL_ERR_INITBLOCK_NULL);
}

TEST_F(FrameworkTest, EndRefusedWhileAnInstanceLivesAndFrameworkStaysUsable) {
    Init init;
    ValidRequest(init);
    Instance inst(kTst, init);
    ASSERT_EQ(inst.rc(), 0);
    // Ending the framework is refused while an instance is registered, and the instance keeps
    // working, as its snapshot shows.
    EXPECT_EQ(Provider_FrmwTerm(), KEL_ERR_INSTANCES_REGISTERED);
    EXPECT_EQ(Snapshot(inst.token()).initCalls, 1);
    EXPECT_EQ(inst.term(), 0);
    // The framework can be ended explicitly once its last instance has ended.
    EXPECT_EQ(fw_->term(), 0);
}

TEST(FrameworkState, EndReleasesErrorListsOfFailedInits) {
    // Run under the leak checker: the thread's pending list goes with the end.
    Framework fw;
    ASSERT_EQ(fw.rc(), 0);
    EXPECT_EQ(FailInitNoSwitch(), KEL_ERR_NO_SWITCH);
    // The thread's pending list from the failed Init must be released by this end.
    EXPECT_EQ(fw.term(), 0);
}

TEST(FrameworkState, TraceFileReceivesFrameworkRecords) {
    std::string path = testing::TempDir() + "kel_fw_trace.txt";
    // Removing any old file first ensures the records found come from this run only.
    std::remove(path.c_str());
    {
        // The trace path given to the framework receives its records. The instance adds error and
        // info tracing.
        Framework fw(path);
        ASSERT_EQ(fw.rc(), 0);
        Init init;
        ValidRequest(init);
        init.ops.add(VRAX_OPR_TRACE_FLAGS, VRAX_TRACE_ERROR | VRAX_TRACE_INFO);
        Instance inst(kTst, init);
        EXPECT_EQ(inst.rc(), 0);
    }
    FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, f)) text.append(buf, n);
    std::fclose(f);
    EXPECT_NE(text.find("VRAXMGR"), std::string::npos);
    EXPECT_NE(text.find("Control Block Created"), std::string::npos);
    EXPECT_NE(text.find("Service Provider Initialized"), std::string::npos);
}

}  // namespace
