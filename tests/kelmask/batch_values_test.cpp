// A batch reads the values rules touch, and writes their results, through
// short cuts for the common forms (plain text, "YYYY-MM-DD", a valid native
// date): each must give exactly what EncodeValue and DecodeValue give, the
// same bytes or the same error, for awkward values too.
#include <gtest/gtest.h>

#include <cstring>

#include "km_test_util.h"
#include "row_batch.h"
#include "text_util.h"

using namespace kelmask;

namespace {

using kmtest::Column;

// `text` read into a batch as a column a rule touches, against EncodeValue.
void ExpectReadAsEncoded(const ColumnInfo &column, const std::string &text) {
    const std::vector<ColumnInfo> columns{column};
    RowBatch batch(columns);
    const FieldRow fields{std::string_view(text)};
    const std::vector<uint8_t> touched{0};
    std::vector<ValueProblem> problems;
    batch.Add(7, fields, &problems, &touched, IsPlainAscii(text));
    NativeValue native;
    std::string error;
    const bool ok = EncodeValue(column.type, text, &native, &error);
    const BatchValue &v = batch.Row(0).values[0];
    SCOPED_TRACE("'" + text + "' as " + ColumnTypeName(column.type));
    ASSERT_EQ(!v.null, ok) << (problems.empty() ? "" : problems[0].message);
    if (!ok) {
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].message, error);
        EXPECT_TRUE(batch.Row(0).failed);
        return;
    }
    EXPECT_TRUE(problems.empty());
    EXPECT_FALSE(v.asRead);
    ASSERT_EQ(v.length, native.length);
    // The native bytes and, for text, its terminator.
    const size_t bytes = IsCharzText(column.type.code) ? native.bytes.size() : static_cast<size_t>(native.length);
    EXPECT_EQ(std::memcmp(v.data, native.bytes.data(), bytes), 0);
}

}  // namespace

TEST(BatchValues, TouchedValuesAreReadAsEncodeValueReadsThem) {
    const ColumnInfo date = Column(KEL_DT_DATE, 0);
    for (const char *text : {"2024-02-29", "2023-02-29", "0001-01-01", "9999-12-31", "0000-06-15", "2024-13-01",
                             "2024-00-10", "2024-04-31", " 2024-04-30", "2024-04-30\t", "2024-4-30", "2024/04/30",
                             "20240430", "2024-04-30 10:00:00", "+024-04-30", "-024-04-30", "２０24-04-30", "x"})
        ExpectReadAsEncoded(date, text);
    const std::string nul("ab\0c", 4);
    for (const ColumnInfo &text : {Column(KEL_DT_CHARZ, 4), Column(KEL_DT_DATE_CHARZ, 10)}) {
        for (const std::string &value : {std::string("abcd"), std::string("abcde"), std::string(""), nul,
                                         std::string("\xc3\xa9t\xc3\xa9"), std::string("\xc3\xa9t\xc3\xa9s"),
                                         std::string("\xc3(ab"), std::string(11, 'd'), std::string(50, 'd'),
                                         std::string(51, 'd')})
            ExpectReadAsEncoded(text, value);
    }
}

TEST(BatchValues, ResultDatesAreWrittenAsDecodeValueWritesThem) {
    const std::vector<ColumnInfo> columns{Column(KEL_DT_DATE, 0)};
    struct Case {
        int16_t year;
        uint16_t month, day;
        int32_t length;    // as a provider reports it
        const char *text;  // what is written, or null when the result is no date
    };
    const Case cases[] = {{2024, 2, 29, 12, "2024-02-29"}, {1, 1, 1, 6, "0001-01-01"}, {9999, 12, 31, 12, "9999-12-31"},
                          {1970, 10, 9, 12, "1970-10-09"}, {2023, 2, 29, 12, nullptr}, {0, 1, 1, 12, nullptr},
                          {10000, 1, 1, 12, nullptr},      {2024, 13, 1, 12, nullptr}, {2024, 1, 0, 12, nullptr},
                          {-5, 1, 1, 12, nullptr},         {2024, 1, 1, 5, nullptr},   {2024, 1, 1, 0, nullptr},
                          // Around the days every month has (1 to 28) and those the calendar decides.
                          {2023, 2, 28, 12, "2023-02-28"}, {1900, 2, 29, 12, nullptr}, {2000, 2, 29, 12, "2000-02-29"},
                          {2024, 4, 30, 12, "2024-04-30"}, {2024, 4, 31, 12, nullptr}, {2024, 12, 31, 6, "2024-12-31"},
                          {2024, 1, 32, 12, nullptr},      {2024, 0, 15, 12, nullptr}, {-1, 1, 1, 12, nullptr}};
    for (const Case &c : cases) {
        RowBatch batch(columns);
        std::vector<ValueProblem> problems;
        batch.Add(3, TextRow{std::string("2000-01-01")}, &problems);
        ASSERT_TRUE(problems.empty());
        uint8_t native[12] = {};
        const KELDate d{c.year, c.month, c.day};
        std::memcpy(native, &d, sizeof d);
        BatchValue &v = batch.Row(0).values[0];
        v.data = native;
        v.length = c.length;
        std::string expected, error;
        const bool ok = DecodeValue(columns[0].type, native, c.length, &expected, &error);
        FieldRow out;
        batch.View(0, nullptr, &out, &problems);
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day) + " in " +
                     std::to_string(c.length) + " bytes");
        ASSERT_EQ(ok, c.text != nullptr);
        ASSERT_EQ(out[0].has_value(), ok);
        if (ok) {
            EXPECT_EQ(expected, c.text);
            EXPECT_EQ(std::string(*out[0]), expected);
            EXPECT_TRUE(problems.empty());
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0].message, error);
        }
    }
}
