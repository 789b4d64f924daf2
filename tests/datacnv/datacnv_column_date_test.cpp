// Textual date columns (17, 18, 25..28) <-> the 20-byte date-time record,
// by the column's compiled format or the default format.
#include "datacnv_support.h"

#include <gtest/gtest.h>

using namespace cnvtest;

namespace {

struct DateTextCase {
    int16_t type;
    int32_t length;
    const char *format;  // null: the ConvertBlock has no format
    Bytes value;
    VRAXDateTime record;
};

TEST(DataCnvColumnDate, RoundTripsThroughTheRecord) {
    const DateTextCase cases[] = {
        {KEL_DT_DATE_CHARZ, 30, nullptr, RawZ("2024-03-05-10.11.12.123456"),
         Record(2024, 3, 5, 10, 11, 12, 123456)},
        {KEL_DT_DATE_WCHARZ, 30, "%DD/%MM/%YYYY", WideZ(u"29/02/2024"), Record(2024, 2, 29)},
        {KEL_DT_DATE_CHAR, 14, "%DD-%MON-%YYYY", Raw("05-MAR-2024   "), Record(2024, 3, 5)},
        {KEL_DT_DATE_VARCHAR, 30, "%YYYYMMDD", Prefixed(Raw("2024MMDD")), Record(2024, 1, 1)},
        {KEL_DT_DATE_WCHAR, 10, "%HH:%MI %AM", Wide(u"01:05 PM  "), Record(0, 1, 1, 13, 5)},
        {KEL_DT_DATE_WVARCHAR, 30, "%YY-%MM-%DD", Prefixed(Wide(u"49-12-31")), Record(2049, 12, 31)},
    };
    for (const DateTextCase &c : cases) {
        int32_t count = 0;
        std::vector<VRAXFormatEntry> format;
        ConvertBlock block{};
        if (c.format) {
            format = Compile(c.format, &count);
            ASSERT_GT(count, 0) << c.format;
            block.format = format.data();
            block.formatCount = count;
        }
        ColumnDesc column = Column(c.type, c.length, 0, 0, &block);
        ASSERT_EQ(VRAXCnv_SetupWide(&column, &block), 0);
        int32_t srcLength = static_cast<int32_t>(c.value.size()), n = 0;
        Guarded record(20);
        ASSERT_EQ(block.toWork(c.value.data(), &srcLength, record.data(), 20, &n, &column), 0)
            << c.type;
        EXPECT_EQ(n, 20);
        VRAXDateTime r;
        std::memcpy(&r, record.data(), sizeof r);
        EXPECT_TRUE(SameRecord(r, c.record)) << c.type;
        EXPECT_TRUE(record.intact());
        Guarded out(static_cast<int32_t>(c.value.size()));
        int32_t zero = 0, written = 0;
        ASSERT_EQ(block.fromWork(&r, &zero, out.data(), out.size(), &written, &column), 0) << c.type;
        EXPECT_EQ(out.first(out.size()), c.value) << c.type;
        EXPECT_TRUE(out.intact());
    }
}

struct DateRefusal {
    int16_t type;
    Bytes value;
    int32_t dstSize;
    int32_t rc;
};

TEST(DataCnvColumnDate, ToRecordRefusals) {
    const DateRefusal cases[] = {
        {KEL_DT_DATE_CHARZ, RawZ("2023-02-29-10.11.12.000000"), 20, 56},
        {KEL_DT_DATE_CHARZ, RawZ("2024-02-29-24.00.00.000000"), 20, 57},
        {KEL_DT_DATE_CHARZ, RawZ("2024-02-29 10:11:12"), 20, -1},
        {KEL_DT_DATE_CHARZ, RawZ(""), 20, 30},
        {KEL_DT_DATE_CHAR, Raw("     "), 20, 30},
        {KEL_DT_DATE_CHARZ, RawZ("2024-03-05-10.11.12.123456"), 19, -1},
        {KEL_DT_DATE_WVARCHAR, Prefixed(Wide(u"")), 20, 30},
    };
    for (const DateRefusal &c : cases) {
        ColumnDesc column = Column(c.type, 30);
        Guarded out(c.dstSize);
        EXPECT_EQ(ToWorkWide(column, c.value, -2, out), c.rc) << "case " << (&c - cases);
        EXPECT_TRUE(out.intact());
    }
}

TEST(DataCnvColumnDate, FromRecordRefusals) {
    ColumnDesc column = Column(KEL_DT_DATE_CHARZ, 30);
    ConvertBlock block{};
    ASSERT_EQ(VRAXCnv_SetupWide(&column, &block), 0);
    VRAXDateTime bad = Record(2023, 2, 29);
    Guarded out(40);
    int32_t zero = 0, n = 0;
    EXPECT_EQ(block.fromWork(&bad, &zero, out.data(), out.size(), &n, &column), 56);
    VRAXDateTime good = Record(2024, 2, 29);
    Guarded small(25);  // 26 characters
    EXPECT_EQ(block.fromWork(&good, &zero, small.data(), small.size(), &n, &column), -1);
    EXPECT_TRUE(small.intact());
    ColumnDesc narrowColumn = Column(KEL_DT_DATE_CHARZ, 20);  // the column is too short
    EXPECT_EQ(block.fromWork(&good, &zero, out.data(), out.size(), &n, &narrowColumn), -1);
    int32_t shortRecord = 12;
    EXPECT_EQ(block.fromWork(&good, &shortRecord, out.data(), out.size(), &n, &column), -1);
    EXPECT_TRUE(out.intact());
}

}  // namespace
