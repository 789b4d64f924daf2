// Dates held as text: the six textual date types, formats as users write
// them, the century pivot, destination types and formats, and values that
// do not hold a valid date.
#include "age_test_util.h"

namespace agetest {
namespace {

// One row of the format table. Amounts are operand id and value pairs added to the instance after
// the format operands.
struct FormatCase {
    const char *name;
    const char *sourceFormat;
    const char *destFormat;  // null: none given
    std::vector<std::pair<uint16_t, int32_t>> amounts;
    const char *in;
    const char *out;
};

class AgeFormatCases : public AgeTest, public ::testing::WithParamInterface<FormatCase> {};

// Each case uses a fresh instance over a 40-character terminated column with the default capacity
// of 100. With no destination format the result is written in the source format. For example,
// "31-jan-2023" plus one month reads a lower-case month name and writes "28-FEB-2023".
TEST_P(AgeFormatCases, AgesTheTextInTheDestinationFormat) {
    const FormatCase &c = GetParam();
    Column(KEL_DT_DATE_CHARZ, 40);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, c.sourceFormat);
    if (c.destFormat) init.ops.add(VRAX_OPR_DEST_FORMAT, c.destFormat);
    // Operands go in table order, so a pivot pair is added before the day pair that follows it.
    for (const auto &[id, value] : c.amounts) init.ops.add(id, value);
    Out r = RunOne(Value::charz(c.in));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(Text(r.bytes), c.out);
}

// Short ids for the amount and pivot operands used in the table below.
constexpr uint16_t M = VRAX_OPR_AGE_MONTHS, Y = VRAX_OPR_AGE_YEARS, D = VRAX_OPR_AGE_DAYS,
                   P = VRAX_OPR_AGE_PIVOT;

// Month steps clip to the month's last day, so 31 January becomes 28 February. The pivot rule
// follows from the cases: with pivot 20, "19" becomes 2019 and "30" becomes 1930, and by default
// "30" becomes 2030 and "75" becomes 1975. A four-digit year 0075 with pivot 50 is pivoted the
// same way. In the format, "%%" is a literal percent, trailing input blanks are dropped, one-digit
// fields are written back as two digits, and "pm" is written "PM".
INSTANTIATE_TEST_SUITE_P(
    Formats, AgeFormatCases,
    ::testing::Values(
        FormatCase{"DefaultFormatFromEmptyOperand", "", nullptr, {{M, 1}},
                   "31/01/2023 10:20:30:000001", "28/02/2023 10:20:30:000001"},
        FormatCase{"IsoDate", "%YYYY-%MM-%DD", nullptr, {{Y, 1}}, "2024-02-29", "2025-02-28"},
        FormatCase{"IsoTimestamp", "%YYYY-%MM-%DD %HH24:%MI:%SS.%FFFFFF", nullptr, {{D, 1}},
                   "2023-12-31 23:59:59.999999", "2024-01-01 23:59:59.999999"},
        FormatCase{"IsoTimestampWithT", "%YYYY-%MM-%DDT%HH24:%MI:%SS", nullptr, {{D, -1}},
                   "2024-03-01T06:07:08", "2024-02-29T06:07:08"},
        FormatCase{"OneDigitFieldsAreRead", "%DD.%MM.%YYYY", nullptr, {{D, 1}}, "1.2.2023",
                   "02.02.2023"},
        FormatCase{"IntoAnotherFormat", "%YYYY-%MM-%DD", "%DD/%MM/%YYYY", {{M, 1}}, "2023-01-31",
                   "28/02/2023"},
        FormatCase{"MonthNames", "%DD-%MON-%YYYY", nullptr, {{M, 1}}, "31-jan-2023",
                   "28-FEB-2023"},
        FormatCase{"MonthNamesAcrossYears", "%DD %MON %YYYY", nullptr, {{M, -2}}, "15 Feb 2023",
                   "15 DEC 2022"},
        FormatCase{"TwelveHourMidnight", "%MM/%DD/%YYYY %HH:%MI %AM", nullptr, {{D, 1}},
                   "01/31/2023 12:05 AM", "02/01/2023 12:05 AM"},
        FormatCase{"TwelveHourAfternoon", "%MM/%DD/%YYYY %HH:%MI %PM", nullptr, {{D, 1}},
                   "01/31/2023 03:30 pm", "02/01/2023 03:30 PM"},
        FormatCase{"TwelveHourIntoTwentyFour", "%MM/%DD/%YYYY %HH:%MI %AM",
                   "%YYYY-%MM-%DD %HH24:%MI", {{D, 1}}, "01/31/2023 12:05 PM", "2023-02-01 12:05"},
        FormatCase{"TwoDigitYearsPivotDefault", "%DD/%MM/%YY", "%YYYY-%MM-%DD", {{D, 1}},
                   "15/06/30", "2030-06-16"},
        FormatCase{"TwoDigitYearsPivotDefaultOld", "%DD/%MM/%YY", "%YYYY-%MM-%DD", {{D, 1}},
                   "15/06/75", "1975-06-16"},
        FormatCase{"TwoDigitYearsPivotGiven", "%DD/%MM/%YY", "%YYYY-%MM-%DD", {{P, 20}, {D, 1}},
                   "15/06/30", "1930-06-16"},
        FormatCase{"TwoDigitYearsPivotGivenNew", "%DD/%MM/%YY", "%YYYY-%MM-%DD", {{P, 20}, {D, 1}},
                   "15/06/19", "2019-06-16"},
        FormatCase{"FourDigitEarlyYearTakesPivot", "%YYYY-%MM-%DD", nullptr, {{P, 50}, {D, 1}},
                   "0075-06-15", "1975-06-16"},
        FormatCase{"PercentLiteral", "%YYYY%%%MM%%%DD", nullptr, {{D, 1}}, "2023%01%31",
                   "2023%02%01"},
        FormatCase{"TrailingSpacesIgnored", "%YYYY-%MM-%DD", nullptr, {{D, 1}}, "2023-01-31   ",
                   "2023-02-01"}),
    [](const auto &info) { return std::string(info.param.name); });

// The six textual date types, each read and written in its own layout.
struct TypeCase {
    const char *name;
    int16_t type;
    // Builds the source value in the type's own layout: terminated, fixed or length-prefixed.
    Value (*make)(const std::string &);
    // True for UTF-16 text, decoded by Text in wide mode.
    bool wide;
    int32_t headerBytes;  // length prefix of varying types
    const char *expected; // fixed types are padded to the column length (12)
};

class AgeTextTypes : public AgeTest, public ::testing::WithParamInterface<TypeCase> {};

// Column length 12 with a default capacity of 100. "2023-01-31" plus one month gives the
// 10-character "2023-02-28". Fixed types pad it to 12 with two spaces, and varying types put a
// 2-byte length before the body.
TEST_P(AgeTextTypes, ReadsAndWritesTheLayout) {
    const TypeCase &c = GetParam();
    Column(c.type, 12);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, "%YYYY-%MM-%DD").add(VRAX_OPR_AGE_MONTHS, 1);
    Out r = RunOne(c.make("2023-01-31"));
    ASSERT_EQ(r.status, 0);
    // Drops the length prefix so that only the text is compared.
    std::vector<uint8_t> body(r.bytes.begin() + c.headerBytes, r.bytes.end());
    EXPECT_EQ(Text(body, c.wide), c.expected);
    if (c.headerBytes) {
        // memcpy reads the prefix in host order without an unaligned access. It counts bytes, not
        // characters: 10 for narrow text and 20 for wide.
        uint16_t prefix = 0;
        std::memcpy(&prefix, r.bytes.data(), 2);
        EXPECT_EQ(prefix, body.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AgeTextTypes,
    ::testing::Values(
        TypeCase{"NarrowTerminated", KEL_DT_DATE_CHARZ, Value::charz, false, 0, "2023-02-28"},
        TypeCase{"WideTerminated", KEL_DT_DATE_WCHARZ, Value::wcharz, true, 0, "2023-02-28"},
        TypeCase{"NarrowFixed", KEL_DT_DATE_CHAR, Value::chars, false, 0, "2023-02-28  "},
        TypeCase{"NarrowVarying", KEL_DT_DATE_VARCHAR, Value::varchar, false, 2, "2023-02-28"},
        TypeCase{"WideFixed", KEL_DT_DATE_WCHAR, Value::wchars, true, 0, "2023-02-28  "},
        TypeCase{"WideVarying", KEL_DT_DATE_WVARCHAR, Value::wvarchar, true, 2, "2023-02-28"}),
    [](const auto &info) { return std::string(info.param.name); });

// Four trailing pad spaces are accepted on input, and the aged date is padded back to the full 14
// characters.
TEST_F(AgeTest, PaddedFixedSourceIsRead) {
    Column(KEL_DT_DATE_CHAR, 14);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, "%YYYY-%MM-%DD").add(VRAX_OPR_AGE_DAYS, 1);
    Out r = RunOne(Value::chars("2023-01-31    "));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Text(r.bytes), "2023-02-01    ");
}

// The provider reads at most 1024 characters of a text: a padded fixed
// column of exactly that length is aged, a longer one is refused.
class AgePaddedLength : public AgeTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(AgePaddedLength, LongestPaddedSourceIsReadLongerOnesRefused) {
    // The length serves as both the column length and the destination capacity, so the padded
    // output fits exactly.
    const int32_t length = GetParam();
    Column(KEL_DT_DATE_CHAR, length, length);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, "%YYYY-%MM-%DD").add(VRAX_OPR_AGE_DAYS, 1);
    std::string in = "2023-01-31";
    // Pads "2023-01-31" with spaces to the full length. This needs a length of at least 10, and
    // all parameters are far above that.
    in.append(static_cast<size_t>(length) - in.size(), ' ');
    Out r = RunOne(Value::chars(in));
    // Lengths 1023 and 1024 are read and aged with their padding kept, while 1025 exceeds the
    // limit and fails conversion.
    if (length <= 1024) {
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(Text(r.bytes), "2023-02-01" + std::string(static_cast<size_t>(length) - 10, ' '));
    } else {
        EXPECT_EQ(r.status, KEL_AGE_ERR_SOURCE_CONVERT);
    }
}

// Just below, at and just above the 1024-character limit.
INSTANTIATE_TEST_SUITE_P(Lengths, AgePaddedLength, ::testing::Values(1023, 1024, 1025));

// With no source format a native timestamp is written in the default text layout. 123456000
// nanoseconds appear as the six fraction digits 123456, and 31 January plus a month clips to 28
// February.
TEST_F(AgeTest, NativeTimestampIntoTextUsesTheDefaultFormat) {
    Column(KEL_DT_TIMESTAMP);
    init.ops.add(VRAX_OPR_AGE_MONTHS, 1).add(VRAX_OPR_DEST_DATATYPE, KEL_DT_DATE_CHARZ);
    Out r = RunOne(Value::of(Stamp{2023, 1, 31, 13, 45, 59, 123456000}));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Text(r.bytes), "28/02/2023 13:45:59:123456");
}

// Changing only the text type keeps the source format. Twenty-two bytes are a 2-byte prefix plus
// 10 UTF-16 units of 2 bytes each, and 29.02.2024 plus a year clips to 28.02.2025.
TEST_F(AgeTest, TextIntoAnotherTextTypeKeepsTheSourceFormat) {
    Column(KEL_DT_DATE_CHARZ, 20);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, "%DD.%MM.%YYYY")
        .add(VRAX_OPR_AGE_YEARS, 1)
        .add(VRAX_OPR_DEST_DATATYPE, KEL_DT_DATE_WVARCHAR);
    Out r = RunOne(Value::charz("29.02.2024"));
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.bytes.size(), 22u);
    EXPECT_EQ(Text({r.bytes.begin() + 2, r.bytes.end()}, true), "28.02.2025");
}

// A day back from 1 March 2024 lands on the leap day. The six fraction digits 000042 become 42000
// nanoseconds in the native timestamp.
TEST_F(AgeTest, TextIntoTimestampKeepsTimeAndFraction) {
    Column(KEL_DT_DATE_WCHARZ, 40);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, "%YYYY-%MM-%DD %HH24:%MI:%SS.%FFFFFF")
        .add(VRAX_OPR_AGE_DAYS, -1)
        .add(VRAX_OPR_DEST_DATATYPE, KEL_DT_TIMESTAMP);
    Out r = RunOne(Value::wcharz("2024-03-01 07:08:09.000042"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(As<Stamp>(r.bytes), (Stamp{2024, 2, 29, 7, 8, 9, 42000}));
}

// A format without separators reads "20230131", and a month later is clipped to 28 February as a
// native date.
TEST_F(AgeTest, TextIntoDate) {
    Column(KEL_DT_DATE_VARCHAR, 20);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, "%YYYY%MM%DD")
        .add(VRAX_OPR_AGE_MONTHS, 1)
        .add(VRAX_OPR_DEST_DATATYPE, KEL_DT_DATE);
    Out r = RunOne(Value::varchar("20230131"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(As<Date>(r.bytes), (Date{2023, 2, 28}));
}

// Values that hold no valid date fail their row with the conversion
// service's code and the value itself as token, never with a moved date.
struct BadCase {
    const char *name;
    const char *in;
    // Expected both as the row status and as the code of its single error.
    int32_t code;
};

class AgeBadText : public AgeTest, public ::testing::WithParamInterface<BadCase> {};

// Every case fails only its row: nothing is written, so dstLength keeps the capacity of 40.
// Exactly one error is recorded, at one-based row 1.
TEST_P(AgeBadText, FailsTheRowWithTheValue) {
    const BadCase &c = GetParam();
    Column(KEL_DT_DATE_CHARZ, 40, 40);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, "%YYYY-%MM-%DD %HH:%MI:%SS %AM").add(VRAX_OPR_AGE_DAYS, 1);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    kelhost::RowSetBuilder b(layout);
    b.row({Value::of<int32_t>(1), Value::charz(c.in)});
    ASSERT_EQ(inst->service(b.get()), 0);
    EXPECT_EQ(b.value(0, 1).status, c.code);
    EXPECT_EQ(b.rowDef(0).failed, 1);
    EXPECT_EQ(b.value(0, 1).dstLength, 40) << "nothing written";
    std::vector<kelhost::Err> errors = inst->errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, c.code);
    EXPECT_EQ(errors[0].row, 1);
    // A value that does not match the format's shape carries no tokens. A value that parses but
    // holds an out-of-range field names the source and quotes the value, both in its tokens and in
    // its message.
    if (c.code == KEL_AGE_ERR_SOURCE_CONVERT) {
        EXPECT_TRUE(errors[0].tokens.empty());
    } else {
        EXPECT_EQ(errors[0].token(VRAX_TOKID_SRCDST), "Source");
        EXPECT_EQ(errors[0].token(VRAX_TOKID_TIMESTAMP), c.in);
        EXPECT_NE(errors[0].message.find(std::string("Source date/time value ") + c.in),
                  std::string::npos)
            << errors[0].message;
    }
}

// The numbered codes are those the conversion service gives for fields out of range, and 30
// February and 29 February 2023 share one of them. Hours 13 and 0 are out of range on a 12-hour
// clock. Shape mismatches give SOURCE_CONVERT: a wrong separator, a missing meridiem, trailing
// text, letters, or a two-digit year where %YYYY is written.
INSTANTIATE_TEST_SUITE_P(
    Values, AgeBadText,
    ::testing::Values(BadCase{"YearZero", "0000-01-01 01:00:00 AM", 54},
                      BadCase{"Month13", "2023-13-01 01:00:00 AM", 55},
                      BadCase{"February30", "2023-02-30 01:00:00 AM", 56},
                      BadCase{"February29NonLeap", "2023-02-29 01:00:00 AM", 56},
                      BadCase{"Hour13On12HourClock", "2023-01-01 13:00:00 PM", 57},
                      BadCase{"Hour0On12HourClock", "2023-01-01 00:00:00 AM", 57},
                      BadCase{"Minute60", "2023-01-01 01:60:00 AM", 58},
                      BadCase{"Second60", "2023-01-01 01:00:60 AM", 59},
                      BadCase{"WrongSeparator", "2023/01/01 01:00:00 AM", KEL_AGE_ERR_SOURCE_CONVERT},
                      BadCase{"NoMeridiem", "2023-01-01 01:00:00", KEL_AGE_ERR_SOURCE_CONVERT},
                      BadCase{"TwoDigitYear", "23-01-01 01:00:00 AM", KEL_AGE_ERR_SOURCE_CONVERT},
                      BadCase{"TrailingText", "2023-01-01 01:00:00 AMX", KEL_AGE_ERR_SOURCE_CONVERT},
                      BadCase{"Letters", "yesterday", KEL_AGE_ERR_SOURCE_CONVERT}),
    [](const auto &info) { return std::string(info.param.name); });

// Bytes that are not valid UTF-8 fail conversion even under the default format.
TEST_F(AgeTest, MalformedUtf8IsAConversionError) {
    Column(KEL_DT_DATE_CHARZ, 40);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, "").add(VRAX_OPR_AGE_DAYS, 1);
    Out r = RunOne(Value::charz("\xff\xfe"));
    EXPECT_EQ(r.status, KEL_AGE_ERR_SOURCE_CONVERT);
    EXPECT_EQ(r.failed, 1);
}

// Empty and all-blank text are both passed on without failing the row. The blank text is copied
// back unchanged, and each pass records an error entry, the second at one-based row 2.
TEST_F(AgeTest, EmptyAndBlankTextArePassedOn) {
    Column(KEL_DT_DATE_CHARZ, 40, 40);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, "").add(VRAX_OPR_AGE_DAYS, 1);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    std::vector<Out> r = Run(*inst, {Value::raw("", 0), Value::charz("   ")});
    for (const Out &o : r) {
        EXPECT_EQ(o.status, KEL_STATUS_PASSED_TEXT);
        EXPECT_EQ(o.failed, 0);
    }
    EXPECT_EQ(Text(r[1].bytes), "   ");
    std::vector<kelhost::Err> errors = inst->errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].code, KEL_STATUS_PASSED_TEXT);
    EXPECT_EQ(errors[1].row, 2);
}

// Blank text has no date to write into a timestamp, so the destination is left flagged null with
// length 0, and the row is not failed.
TEST_F(AgeTest, BlankTextIntoAnotherTypeLeavesANullDestination) {
    Column(KEL_DT_DATE_CHARZ, 40, 16);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, "")
        .add(VRAX_OPR_AGE_DAYS, 1)
        .add(VRAX_OPR_DEST_DATATYPE, KEL_DT_TIMESTAMP);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    kelhost::RowSetBuilder b(layout);
    b.row({Value::of<int32_t>(1), Value::charz("  ")});
    ASSERT_EQ(inst->service(b.get()), 0);
    EXPECT_EQ(b.value(0, 1).status, KEL_STATUS_PASSED_TEXT);
    EXPECT_EQ(b.value(0, 1).dstNull, 1);
    EXPECT_EQ(b.value(0, 1).dstLength, 0);
    EXPECT_EQ(b.rowDef(0).failed, 0);
}

// A capacity of 8 cannot hold the 10 characters of "2023-02-01", so the row fails with one error
// that carries the destination type as a number.
TEST_F(AgeTest, DestinationTooShortForTheFormatFails) {
    Column(KEL_DT_DATE_CHARZ, 40, 8);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, "%YYYY-%MM-%DD").add(VRAX_OPR_AGE_DAYS, 1);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    Out r = Run(*inst, {Value::charz("2023-01-31")})[0];
    EXPECT_EQ(r.status, KEL_AGE_ERR_WRITE_DEST);
    EXPECT_EQ(r.failed, 1);
    std::vector<kelhost::Err> errors = inst->errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].token(VRAX_TOKID_DST_DATATYPE), "17");
}

// Ten raw bytes without a terminator in a 10-character column. The aged text has the same length
// and is written over the source.
TEST_F(AgeTest, InPlaceTextOfTheSameLength) {
    init.separateDest = 0;
    Column(KEL_DT_DATE_CHARZ, 10);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, "%YYYY-%MM-%DD").add(VRAX_OPR_AGE_MONTHS, 1);
    Out r = RunOne(Value::raw("2023-01-31", 10));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), "2023-02-28");
}

// The destination format writes a day, a month name, a year and a time, which is longer than the
// 10-character source. The row fails and the source is kept; the last byte compared off is its
// terminator.
TEST_F(AgeTest, InPlaceTextLongerThanTheSourceFails) {
    init.separateDest = 0;
    Column(KEL_DT_DATE_CHARZ, 40);
    init.ops.add(VRAX_OPR_SOURCE_FORMAT, "%YYYY-%MM-%DD")
        .add(VRAX_OPR_DEST_FORMAT, "%DD %MON %YYYY %HH24:%MI")
        .add(VRAX_OPR_AGE_MONTHS, 1);
    Out r = RunOne(Value::charz("2023-01-31"));
    EXPECT_EQ(r.status, KEL_AGE_ERR_WRITE_DEST);
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end() - 1), "2023-01-31") << "source kept";
}

}  // namespace
}  // namespace agetest
