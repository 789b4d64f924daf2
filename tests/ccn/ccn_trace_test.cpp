// Refusals of the credit card provider reach the trace file, card numbers
// never do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ccn_test_util.h"

using namespace ccntest;
using kelhost::Value;

namespace {

TEST(CcnTrace, RefusalsAreTracedWithoutTheCardNumber) {
    // The process id keeps the file name apart between concurrent runs.
    const std::string path =
        ::testing::TempDir() + "ccn_trace_" + std::to_string(getpid()) + ".txt";
    const std::string badCheck = "4111111111111112", badDigit = "4111x11111111111";
    {
        // The framework and the instance live in this inner scope, so both are destroyed before
        // the file is read below.
        kelhost::Framework framework(path);
        ASSERT_EQ(framework.rc(), 0);
        auto init = MakeInit({});
        init->ops.add(VRAX_OPR_TRACE_FLAGS, VRAX_TRACE_ERROR | VRAX_TRACE_WARNING |
                                                VRAX_TRACE_INFO | VRAX_TRACE_ALWAYS);
        kelhost::Instance inst("CCN", *init);
        ASSERT_EQ(inst.rc(), 0);
        kelhost::RowSetBuilder rows(Layout());
        // One row per refusal: a wrong check digit, a non-digit and only spaces; each is expected
        // to leave its own message in the trace.
        rows.row({Id(1), Value::charz(badCheck)})
            .row({Id(2), Value::charz(badDigit)})
            .row({Id(3), Value::charz("   ")});
        ASSERT_EQ(inst.service(rows.get()), 0);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string trace = text.str();
    // The file is removed before the checks, so a failing expectation leaves no file behind.
    std::remove(path.c_str());
    EXPECT_NE(trace.find("CCN_SRVPRV"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Invalid check digit for input credit card"), std::string::npos);
    EXPECT_NE(trace.find("Invalid Source Data"), std::string::npos);
    EXPECT_NE(trace.find("Source is all Spaces"), std::string::npos);
    // The source text of either refused card must appear nowhere, not even inside a message.
    EXPECT_EQ(trace.find(badCheck), std::string::npos) << trace;
    EXPECT_EQ(trace.find(badDigit), std::string::npos) << trace;
}

}  // namespace
