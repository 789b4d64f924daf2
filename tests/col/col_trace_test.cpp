// Trace records of the column transform: component, texts, and no source
// values.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "col_test_util.h"

namespace {

TEST(ColTrace, RowRecordsNameTheProviderAndLeaveSourcesOut) {
    // The process id in the file name keeps test processes that run at the same time from sharing
    // one trace file.
    const std::string path = "/tmp/col_trace_test_" + std::to_string(getpid()) + ".csv";
    {
        // The framework and the rule exist only in this block, so the file is read after both are
        // gone.
        kelhost::Framework framework(path);
        ASSERT_EQ(framework.rc(), 0);
        // The destination of only 4 bytes is what refuses the third value.
        coltest::Rule rule(KEL_DT_CHARZ, 40, 4);
        rule.mask().op(VRAX_OPR_TRACE_FLAGS, VRAX_TRACE_ERROR | VRAX_TRACE_INFO);
        ASSERT_EQ(rule.start(), 0);
        // A null value, an empty value and a twelve-character value; the first two give the two
        // messages searched for below.
        rule.run({kelhost::Value::null(), kelhost::Value::charz(""),
                  kelhost::Value::charz("SecretValue7")});
    }
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    const std::string trace = all.str();
    unlink(path.c_str());
    EXPECT_NE(trace.find("COL_SRVPRV"), std::string::npos);
    EXPECT_NE(trace.find("Source buffer is Null"), std::string::npos);
    EXPECT_NE(trace.find("Zero Length or Zero source value"), std::string::npos);
    EXPECT_NE(trace.find("5643"), std::string::npos);  // the third value does not fit 4 bytes
    // The third value must not appear anywhere in the trace, even though its row was refused.
    EXPECT_EQ(trace.find("SecretValue7"), std::string::npos);
}

}  // namespace
