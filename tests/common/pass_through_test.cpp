/*
 * Tests kel::PassThrough, which copies a value's source bytes to its destination and sets a status
 * chosen by the source column's type group. The fixture fills the buffers with 'S' and 'D', so the
 * copied extent can be seen. row.failed starts at 1 so that its reset to 0 shows.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kel/common.h"

namespace {

struct PassThroughFixture : ::testing::Test {
    void SetUp() override {
        std::memset(src, 'S', sizeof src);
        std::memset(dst, 'D', sizeof dst);
        column.dataType = KEL_DT_CHAR;
        cb.sourceColumn = &column;
        cb.separateDest = 1;
        value.srcData = src;
        value.dstData = dst;
        row.failed = 1;
    }
    char src[32];
    char dst[32];
    ColumnDesc column{};
    ControlBlock cb{};
    ColumnValue value{};
    RowDefine row{};
};

// The copy takes the shorter of the two lengths: 12 of 20 bytes here, then 8 of 10. dstLength
// becomes that count, and the next destination byte keeps its 'D'.
TEST_F(PassThroughFixture, CopiesTheShorterLengthIntoASeparateDestination) {
    value.srcLength = 12;
    value.dstLength = 20;
    EXPECT_EQ(kel::PassThrough(&cb, &value, &row), 74);
    EXPECT_EQ(value.dstLength, 12);
    EXPECT_EQ(std::memcmp(dst, src, 12), 0);
    EXPECT_EQ(dst[12], 'D');
    EXPECT_EQ(row.failed, 0);

    value.srcLength = 10;
    value.dstLength = 8;
    std::memset(dst, 'D', sizeof dst);
    kel::PassThrough(&cb, &value, &row);
    EXPECT_EQ(value.dstLength, 8);
    EXPECT_EQ(dst[7], 'S');
    EXPECT_EQ(dst[8], 'D');
}

// With separateDest 0, nothing is copied and dstLength stays as it was. Only the status is set.
TEST_F(PassThroughFixture, InPlaceOnlySetsTheStatus) {
    cb.separateDest = 0;
    value.srcLength = 12;
    value.dstLength = 20;
    EXPECT_EQ(kel::PassThrough(&cb, &value, &row), 74);
    EXPECT_EQ(value.dstLength, 20);
    EXPECT_EQ(dst[0], 'D');
    EXPECT_EQ(value.status, 74);
}

// A negative source length or a missing destination buffer sets dstLength to 0. A null control
// block or value returns -1. A null row still gets the text status 74.
TEST_F(PassThroughFixture, MissingBuffersOrNegativeLengthsCopyNothing) {
    value.srcLength = -5;
    value.dstLength = 20;
    kel::PassThrough(&cb, &value, &row);
    EXPECT_EQ(value.dstLength, 0);
    value.srcLength = 5;
    value.dstLength = 20;
    value.dstData = nullptr;
    kel::PassThrough(&cb, &value, &row);
    EXPECT_EQ(value.dstLength, 0);
    EXPECT_EQ(kel::PassThrough(nullptr, &value, &row), -1);
    EXPECT_EQ(kel::PassThrough(&cb, nullptr, &row), -1);
    EXPECT_EQ(kel::PassThrough(&cb, &value, nullptr), 74);
}

// The return code always equals the status stored in the value. Text codes give 74; INT32, DECIMAL
// and NUMERIC give 75; dates, timestamps and the undefined code 11 give 255.
TEST_F(PassThroughFixture, StatusFollowsTheSourceColumnGroup) {
    const struct {
        int16_t type;
        int32_t status;
    } cases[] = {{KEL_DT_WCHARZ, 74}, {KEL_DT_DATE_WVARCHAR, 74}, {KEL_DT_INT32, 75},
                 {KEL_DT_DECIMAL, 75}, {KEL_DT_NUMERIC, 75}, {KEL_DT_DATE, 255},
                 {KEL_DT_TIMESTAMP, 255}, {11, 255}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        column.dataType = c.type;
        EXPECT_EQ(kel::PassThrough(&cb, &value, &row), c.status);
        EXPECT_EQ(value.status, c.status);
    }
    // With no source column the status is 255.
    cb.sourceColumn = nullptr;
    EXPECT_EQ(kel::PassThrough(&cb, &value, &row), 255);
}

}  // namespace
