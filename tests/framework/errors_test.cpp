// Error lists read back by the host: thread lists of failed initialisations,
// instance lists, the delivered entry layout and its size, discarding.
#include "fw_test_util.h"

using namespace kelhost;
using namespace fwtest;

namespace {

// The source column "nosuch" matches no defined column, so Provider_Init fails and creates no
// instance. Its entry is therefore read through token 0, which is the calling thread's own list.
TEST_F(FrameworkTest, FailedInitErrorsAreReadWithTokenZeroOnce) {
    Init init;
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLNAME, "nosuch");
    init.cols.add(KEL_DT_CHAR, 4, "A");
    SvcToken token = 0;
    ASSERT_EQ(Provider_Init(&token, kTst, init.block(), 1), KEL_ERR_COLUMN_NOT_FOUND);

    int16_t count = -1;
    int32_t largest = 0;
    ASSERT_EQ(Provider_GetErrorCount(0, &count, &largest), 0);
    EXPECT_EQ(count, 1);
    // The buffer is sized from the reported largest entry, and that size must cover the entry
    // header, its token slots and their texts.
    std::vector<unsigned char> buffer(largest);
    ASSERT_EQ(Provider_GetError(0, buffer.data()), 0);
    const auto *e = reinterpret_cast<const ErrorEntry *>(buffer.data());
    EXPECT_EQ(e->code, KEL_ERR_COLUMN_NOT_FOUND);
    EXPECT_EQ(e->row, 0);
    // A delivered entry stands alone, so its next pointer is null rather than linking into the
    // list.
    EXPECT_EQ(e->next, nullptr);
    ASSERT_EQ(e->tokenCount, 1);
    EXPECT_EQ(e->tokens[0].id, VRAX_TOKID_COLNAME);
    // "nosuch" was given but "NOSUCH" is delivered, so the column name comes back upper-cased.
    EXPECT_EQ(W(e->tokens[0].text), "NOSUCH");
    // GetError removes the entry it delivers, so each entry can be read only once and the count
    // drops from 1 to 0.
    ASSERT_EQ(Provider_GetErrorCount(0, &count, &largest), 0);
    EXPECT_EQ(count, 0);

    // An empty list delivers nothing and leaves the buffer alone.
    std::vector<unsigned char> untouched(64, 0xAB);
    EXPECT_EQ(Provider_GetError(0, untouched.data()), KEL_ERR_NO_ERROR_ENTRY);
    // Every byte starts as 0xAB, so any write to the buffer would show up in this comparison.
    EXPECT_EQ(untouched, std::vector<unsigned char>(64, 0xAB));
}

// Token 0 lists are per thread. GetErrorCount answers -1 when the calling thread has no block,
// even after another thread has failed an Init.
TEST_F(FrameworkTest, ThreadListsBelongToTheirThreadAndLastFailure) {
    int16_t count = 0;
    int32_t largest = 0;
    EXPECT_EQ(Provider_GetErrorCount(0, &count, &largest), -1);  // no block yet
    // The failure happens on a separate thread, and the main thread must not see that thread's
    // list.
    std::thread other([] { EXPECT_EQ(FailInitNoSwitch(), KEL_ERR_NO_SWITCH); });
    other.join();
    EXPECT_EQ(Provider_GetErrorCount(0, &count, &largest), -1);  // the other thread's list

    EXPECT_EQ(FailInitNoSwitch(), KEL_ERR_NO_SWITCH);
    EXPECT_EQ(FailInitNoSwitch(), KEL_ERR_NO_SWITCH);  // the earlier list is dropped
    // Only the second failure's entry remains, so the count is 1, not 2.
    ASSERT_EQ(Provider_GetErrorCount(0, &count, &largest), 0);
    EXPECT_EQ(count, 1);
    std::vector<Err> errs = ReadErrors(0);
    ASSERT_EQ(errs.size(), 1u);
    // A no-switch failure carries no tokens.
    EXPECT_TRUE(errs[0].tokens.empty());

    // A successful start removes the thread's block.
    Init init;
    ValidRequest(init);
    // Passing 0 requests no reuse, so a second Init on this thread with the same library is
    // refused below.
    Instance inst(kTst, init, 0);
    ASSERT_EQ(inst.rc(), 0);
    EXPECT_EQ(Provider_GetErrorCount(0, &count, &largest), -1);
    // Refused with 53: a block without list.
    SvcToken token = 0;
    EXPECT_EQ(Provider_Init(&token, kTst, init.block(), 0), KEL_ERR_INSTANCE_EXISTS);
    // The refusal leaves a thread block that has no list, which is reported as
    // KEL_ERR_NO_ERRORLIST rather than -1.
    EXPECT_EQ(Provider_GetErrorCount(0, &count, &largest), KEL_ERR_NO_ERRORLIST);
}

TEST_F(FrameworkTest, ErrorExportsCheckTheirArguments) {
    int16_t count = 0;
    int32_t largest = 0;
    unsigned char buffer[64];
    kel_utf16 src[KEL_MSG_SOURCE_UNITS], msg[KEL_MSG_MESSAGE_UNITS], det[KEL_MSG_DETAIL_UNITS];
    // 0x10000005 lies inside the token range but no instance holds it, so the answer is "unknown"
    // and not "out of range".
    EXPECT_EQ(Provider_GetErrorCount(0x10000005u, &count, &largest), KEL_ERR_TOKEN_UNKNOWN);
    EXPECT_EQ(Provider_GetError(0x10000005u, buffer), KEL_ERR_TOKEN_UNKNOWN);
    EXPECT_EQ(Provider_GetErrorCount(0, nullptr, &largest), KEL_ERR_NULL_ARGUMENT);
    EXPECT_EQ(Provider_GetErrorCount(0, &count, nullptr), KEL_ERR_NULL_ARGUMENT);
    EXPECT_EQ(Provider_GetError(0, nullptr), KEL_ERR_NULL_ARGUMENT);
    EXPECT_EQ(Provider_GetFormattedErrorMsg(nullptr, nullptr, src, msg, det), KEL_ERR_NULL_ARGUMENT);
    ErrorEntry e{};
    // The entry itself is valid here, but a null message buffer is still refused.
    EXPECT_EQ(Provider_GetFormattedErrorMsg(&e, nullptr, src, nullptr, det), KEL_ERR_NULL_ARGUMENT);
}

// An instance whose Service adds one error per row: tokens COLINDEX and
// SRCDATA (the source bytes).
struct FailingService {
    Init init;
    std::unique_ptr<Instance> inst;
    // The service-error operand is added after ValidRequest and before the Instance is built,
    // because the request is read when the instance starts.
    explicit FailingService(int32_t code = 4100) {
        ValidRequest(init);
        init.ops.add(TST_OPR_SERVICE_ERROR, code);
        inst = std::make_unique<Instance>(kTst, init);
    }
    int32_t Serve(const std::vector<std::string> &sources) {
        RowSetBuilder rows({{0, 16}});
        for (const std::string &s : sources) rows.row({Value::chars(s)});
        // Service returns 0 even though it adds an error for each row; those errors go to the
        // instance's list, not to the return code.
        return inst->service(rows.get());
    }
};

// The 700-character source makes one entry much larger than the rest. A buffer of exactly the
// reported largest size is therefore a tight fit for that entry and roomy for the others.
TEST_F(FrameworkTest, ReportedLargestSizeHoldsEveryDeliveredEntry) {
    FailingService svc;
    ASSERT_EQ(svc.inst->rc(), 0);
    std::vector<std::string> sources = {"x", std::string(700, 'L'), "q", "yy"};
    ASSERT_EQ(svc.Serve(sources), 0);
    int16_t count = 0;
    int32_t largest = 0;
    ASSERT_EQ(Provider_GetErrorCount(svc.inst->token(), &count, &largest), 0);
    ASSERT_EQ(count, 4);
    for (size_t r = 0; r < sources.size(); ++r) {
        // Exactly the reported size on the heap: a write beyond it is caught
        // by the address sanitizer.
        auto buffer = std::make_unique<unsigned char[]>(static_cast<size_t>(largest));
        // Each GetError delivers the next entry in row order, and rows are numbered from 1.
        ASSERT_EQ(Provider_GetError(svc.inst->token(), buffer.get()), 0);
        const auto *e = reinterpret_cast<const ErrorEntry *>(buffer.get());
        EXPECT_EQ(e->code, 4100);
        EXPECT_EQ(e->row, static_cast<int32_t>(r + 1));
        ASSERT_EQ(e->tokenCount, 2);
        EXPECT_EQ(e->tokens[0].id, VRAX_TOKID_COLINDEX);
        // The text "0" is the source column index set by ValidRequest.
        EXPECT_EQ(W(e->tokens[0].text), "0");
        EXPECT_EQ(e->tokens[1].id, VRAX_TOKID_SRCDATA);
        EXPECT_EQ(W(e->tokens[1].text), sources[r]);
        // Texts follow the slots inside the buffer, in slot order.
        const auto *slotsEnd = reinterpret_cast<const unsigned char *>(&e->tokens[2]);
        const auto *t0 = reinterpret_cast<const unsigned char *>(e->tokens[0].text);
        const auto *t1 = reinterpret_cast<const unsigned char *>(e->tokens[1].text);
        EXPECT_EQ(t0, slotsEnd);
        EXPECT_GT(t1, t0);
        // The last text needs size+1 UTF-16 units of 2 bytes each, counting its terminator. For
        // the 700-character source that is 1402 bytes, and they must end inside the reported size.
        EXPECT_LE(t1 + 2 * (sources[r].size() + 1), buffer.get() + largest);
    }
    ASSERT_EQ(Provider_GetErrorCount(svc.inst->token(), &count, &largest), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(FrameworkTest, DiscardedErrorsAreCollectedAgainLater) {
    FailingService svc;
    ASSERT_EQ(svc.inst->rc(), 0);
    ASSERT_EQ(svc.Serve({"a", "b"}), 0);
    int16_t count = 0;
    int32_t largest = 0;
    ASSERT_EQ(Provider_GetErrorCount(svc.inst->token(), &count, &largest), 0);
    EXPECT_EQ(count, 2);
    // TermErrors empties the instance's list but keeps the instance collecting errors from later
    // Service calls.
    EXPECT_EQ(Provider_TermErrors(svc.inst->token()), 0);
    ASSERT_EQ(Provider_GetErrorCount(svc.inst->token(), &count, &largest), 0);
    EXPECT_EQ(count, 0);
    // An empty list reports a largest size of 0.
    EXPECT_EQ(largest, 0);
    ASSERT_EQ(svc.Serve({"c"}), 0);
    std::vector<Err> errs = svc.inst->errors();
    ASSERT_EQ(errs.size(), 1u);
    // Only the entry for "c" is present, because "a" and "b" were discarded.
    EXPECT_EQ(errs[0].token(VRAX_TOKID_SRCDATA), "c");
    // Emptied by GetError, the list takes new entries too.
    ASSERT_EQ(svc.Serve({"d"}), 0);
    // The entry for "c" has already been read, so the list holds only the one for "d".
    EXPECT_EQ(svc.inst->errors().size(), 1u);
}

}  // namespace
