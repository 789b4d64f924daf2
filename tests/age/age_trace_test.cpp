// Refusals of the date aging provider reach the trace file; source values
// never do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "age_test_util.h"

namespace agetest {
namespace {

// Builds a fresh framework and instance that trace everything into path, using one source column
// at index 0 aged back a day. It serves the values, then returns the trace text and deletes the
// file.
std::string TraceOf(const std::string &path, int16_t sourceType,
                    const std::vector<Value> &values) {
    {
        kelhost::Framework framework(path);
        EXPECT_EQ(framework.rc(), 0);
        kelhost::Init init;
        init.cols.add(sourceType, 40, "D");
        init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0)
            .add(VRAX_OPR_SOURCE_COLINDEX, 0)
            .add(VRAX_OPR_AGE_DAYS, -1)
            .add(VRAX_OPR_SOURCE_FORMAT, "%YYYY-%MM-%DD %HH24:%MI")
            .add(VRAX_OPR_TRACE_FLAGS,
                 VRAX_TRACE_ERROR | VRAX_TRACE_WARNING | VRAX_TRACE_INFO | VRAX_TRACE_ALWAYS);
        kelhost::Instance inst("AGE", init);
        EXPECT_EQ(inst.rc(), 0);
        kelhost::RowSetBuilder rows({{0, 40}});
        for (const Value &v : values) rows.row({v});
        EXPECT_EQ(inst.service(rows.get()), 0);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Removing the file keeps repeated runs from reading an older trace.
    std::remove(path.c_str());
    return text.str();
}

// The process id in the name keeps parallel test processes from sharing a trace file.
std::string TracePath(const char *name) {
    return ::testing::TempDir() + "age_trace_" + name + std::to_string(getpid()) + ".txt";
}

TEST(AgeTrace, TextRefusalsAreTracedWithoutTheValue) {
    // An impossible day, a non-numeric hour, the year-1 date that a day back moves out of range,
    // and blank text. Together they raise the four messages checked below.
    const std::string trace =
        TraceOf(TracePath("text"), KEL_DT_DATE_CHARZ,
                {Value::charz("2023-02-30 10:41"), Value::charz("1999-12-31 xx:59"),
                 Value::charz("0001-01-01 00:00"), Value::charz("  ")});
    EXPECT_NE(trace.find("AGE_SRVPRV"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Invalid Source Value"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Conversion Error"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Invalid aged date/time value"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Source is Zero or Zero Length and has"), std::string::npos) << trace;
    // The refusals are traced, but the rejected source values must not appear in the trace.
    EXPECT_EQ(trace.find("2023-02-30"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("1999-12-31"), std::string::npos) << trace;
}

TEST(AgeTrace, InvalidTimestampIsTracedWithoutTheValue) {
    // Hour 25 makes this native timestamp invalid.
    Stamp bad{2021, 7, 13, 25, 0, 0, 0};
    const std::string trace = TraceOf(TracePath("native"), KEL_DT_TIMESTAMP, {Value::of(bad)});
    EXPECT_NE(trace.find("Invalid source date/time value"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("2021-07-13"), std::string::npos) << trace;
}

}  // namespace
}  // namespace agetest
