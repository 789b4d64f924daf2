// Starting a date aging instance: operand ranges, required options and
// formats, supported types; details and information requests.
#include "age_test_util.h"

namespace agetest {
namespace {

// One aging operand with its inclusive bounds, the code expected when a value lies one outside
// them, and the token id under which the refused value must come back.
struct RangeCase {
    const char *name;
    uint16_t id;
    int32_t low, high;
    int32_t code;
    int32_t tokenId;
};

// Fixture pairing AgeTest's helpers with a RangeCase parameter, so each operand runs as its own
// named test.
class AgeRanges : public AgeTest, public ::testing::WithParamInterface<RangeCase> {};

// Each bound itself must start cleanly, and each value one past a bound must fail with the case's
// code. For example, Years starts with -2500 and 1581 and fails with -2501 and 1582.
TEST_P(AgeRanges, AcceptsTheBoundsAndRefusesBeyond) {
    const RangeCase &c = GetParam();
    for (int32_t value : {c.low, c.high}) {
        kelhost::Init ok;
        ok.cols.add(KEL_DT_DATE, 0, "D");
        // The one-day aging is added before the operand under test, so an aging option is present
        // even when that operand is a set year or pivot. A start can then fail only because of the
        // value being probed.
        ok.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLINDEX, 0)
            .add(VRAX_OPR_AGE_DAYS, 1).add(c.id, value);
        kelhost::Instance inst("AGE", ok);
        EXPECT_EQ(inst.rc(), 0) << value;
    }
    // One step outside each end. Pivot probes -1 and 100, and SetYear probes 1581 and 4000.
    for (int32_t value : {c.low - 1, c.high + 1}) {
        kelhost::Init bad;
        bad.cols.add(KEL_DT_DATE, 0, "D");
        bad.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLINDEX, 0)
            .add(VRAX_OPR_AGE_DAYS, 1).add(c.id, value);
        kelhost::Instance inst("AGE", bad);
        EXPECT_EQ(inst.rc(), c.code) << value;
        // Only the last logged error is checked. The refused value must appear both as the token
        // under tokenId and inside the message text, written as its decimal string.
        std::vector<kelhost::Err> errors = inst.errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().code, c.code);
        EXPECT_EQ(errors.back().token(c.tokenId), std::to_string(value));
        EXPECT_NE(errors.back().message.find(std::to_string(value)), std::string::npos)
            << errors.back().message;
    }
}

// The lambda turns each case's name into the test's suffix. Years and SetYear both report under
// the year token, but with different codes and ranges.
INSTANTIATE_TEST_SUITE_P(
    Operands, AgeRanges,
    ::testing::Values(
        RangeCase{"Years", VRAX_OPR_AGE_YEARS, -2500, 1581, 6659, VRAX_TOKID_YEAR},
        RangeCase{"Months", VRAX_OPR_AGE_MONTHS, -30000, 30000, 6660, VRAX_TOKID_MONTH},
        RangeCase{"Days", VRAX_OPR_AGE_DAYS, -99999, 99999, 6661, VRAX_TOKID_DAY},
        RangeCase{"Weeks", VRAX_OPR_AGE_WEEKS, -30000, 30000, 6662, VRAX_TOKID_WEEK},
        RangeCase{"SetYear", VRAX_OPR_AGE_SET_YEAR, 1582, 3999, 6663, VRAX_TOKID_YEAR},
        RangeCase{"Pivot", VRAX_OPR_AGE_PIVOT, 0, 99, 6664, VRAX_TOKID_CENTURY}),
    [](const auto &info) { return std::string(info.param.name); });

// Zero day and year amounts do not count as aging, and a pivot alone does not count either, so
// starting is refused with KEL_AGE_ERR_NO_OPTION.
TEST_F(AgeTest, ZeroAmountsAreNoAgingOption) {
    Column(KEL_DT_DATE);
    init.ops.add(VRAX_OPR_AGE_DAYS, 0).add(VRAX_OPR_AGE_YEARS, 0).add(VRAX_OPR_AGE_PIVOT, 50);
    std::vector<kelhost::Err> errors;
    EXPECT_EQ(StartRc(&errors), KEL_AGE_ERR_NO_OPTION);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().code, KEL_AGE_ERR_NO_OPTION);
}

// Both rows go through one started instance. The second row crosses February: 25 + 10 = 35, and 35
// - 28 = 7, giving March 7.
TEST_F(AgeTest, TenDaysMoveEveryDate) {
    Column(KEL_DT_DATE);
    init.ops.add(VRAX_OPR_AGE_DAYS, 10);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    std::vector<Out> r = Run(*inst, {Value::of(Date{2023, 1, 1}), Value::of(Date{2023, 2, 25})});
    EXPECT_EQ(As<Date>(r[0].bytes), (Date{2023, 1, 11}));
    EXPECT_EQ(As<Date>(r[1].bytes), (Date{2023, 3, 7}));
}

// Set year replaces only the year and keeps month and day. The expected result shows it suffices
// as the only option, unlike a pivot.
TEST_F(AgeTest, SetYearAloneIsAnOption) {
    Column(KEL_DT_DATE);
    init.ops.add(VRAX_OPR_AGE_SET_YEAR, 1999);
    Out r = RunOne(Value::of(Date{2024, 7, 4}));
    EXPECT_EQ(As<Date>(r.bytes), (Date{1999, 7, 4}));
}

// A wide text column given an aging but no source format operand is refused at start. The error
// carries the column's source data type under its token.
TEST_F(AgeTest, TextWithoutFormatOperandIsRefused) {
    Column(KEL_DT_DATE_WCHARZ, 30);
    init.ops.add(VRAX_OPR_AGE_DAYS, 1);
    std::vector<kelhost::Err> errors;
    EXPECT_EQ(StartRc(&errors), KEL_AGE_ERR_NO_SRC_FORMAT);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().token(VRAX_TOKID_SRC_DATATYPE), "18");
}

// destType 0 means no destination type operand is added. token is the text the type token must
// hold.
struct TypeRefusal {
    const char *name;
    int16_t sourceType;
    int16_t destType;
    int32_t code;
    int32_t tokenId;
    const char *token;
};

class AgeTypeRefusals : public AgeTest, public ::testing::WithParamInterface<TypeRefusal> {};

TEST_P(AgeTypeRefusals, NamesTheTypeAndTheColumn) {
    const TypeRefusal &c = GetParam();
    // Column length 20 gives the textual source types room.
    Column(c.sourceType, 20);
    // An empty source format is supplied so that a textual source, such as DestinationUndefined's,
    // starts past the format check and fails only on its type.
    init.ops.add(VRAX_OPR_AGE_DAYS, 1).add(VRAX_OPR_SOURCE_FORMAT, "");
    // Leaving the operand out lets the destination take the source type, as
    // DestinationTypeDefaultsToTheSourceType checks.
    if (c.destType) init.ops.add(VRAX_OPR_DEST_DATATYPE, c.destType);
    std::vector<kelhost::Err> errors;
    EXPECT_EQ(StartRc(&errors), c.code);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().code, c.code);
    EXPECT_EQ(errors.back().token(c.tokenId), c.token);
    // Besides the offending type, each refusal names the column.
    EXPECT_EQ(errors.back().token(VRAX_TOKID_COLNAME), "D");
}

// The three source cases share one code and the three destination cases share another.
// DestinationUndefined passes 99, a value with no type constant, and expects it echoed back
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Types, AgeTypeRefusals,
    ::testing::Values(
        TypeRefusal{"SourceText", KEL_DT_CHARZ, 0, 6676, VRAX_TOKID_SRC_DATATYPE, "3"},
        TypeRefusal{"SourceTime", KEL_DT_TIME, 0, 6676, VRAX_TOKID_SRC_DATATYPE, "15"},
        TypeRefusal{"SourceInteger", KEL_DT_INT32, 0, 6676, VRAX_TOKID_SRC_DATATYPE, "9"},
        TypeRefusal{"DestinationText", KEL_DT_DATE, KEL_DT_CHARZ, 6677, VRAX_TOKID_DST_DATATYPE, "3"},
        TypeRefusal{"DestinationTime", KEL_DT_DATE, KEL_DT_TIME, 6677, VRAX_TOKID_DST_DATATYPE,
                    "15"},
        TypeRefusal{"DestinationUndefined", KEL_DT_DATE_CHARZ, 99, 6677, VRAX_TOKID_DST_DATATYPE,
                    "99"}),
    [](const auto &info) { return std::string(info.param.name); });

// id chooses whether the bad format is passed as the source format or as the destination format.
struct FormatRefusal {
    const char *name;
    uint16_t id;
    const char *format;
};

class AgeFormatRefusals : public AgeTest, public ::testing::WithParamInterface<FormatRefusal> {};

TEST_P(AgeFormatRefusals, NamesTheFormat) {
    const FormatRefusal &c = GetParam();
    Column(KEL_DT_DATE_CHARZ, 20);
    init.ops.add(VRAX_OPR_AGE_DAYS, 1);
    // When the bad format is a destination format, a valid source format is added first. The text
    // source then starts, and only the destination format can be refused.
    if (c.id != VRAX_OPR_SOURCE_FORMAT) init.ops.add(VRAX_OPR_SOURCE_FORMAT, "%YYYY-%MM-%DD");
    init.ops.add(c.id, c.format);
    std::vector<kelhost::Err> errors;
    EXPECT_EQ(StartRc(&errors), KEL_AGE_ERR_FORMAT);
    ASSERT_FALSE(errors.empty());
    // Even for a destination format, the refused text is expected under the source format token
    // and inside the message.
    EXPECT_EQ(errors.back().token(VRAX_TOKID_SRCFORMAT), c.format);
    EXPECT_NE(errors.back().message.find(c.format), std::string::npos) << errors.back().message;
}

// TwelveHoursWithoutMeridiem uses %HH without %AM. TooManyParts repeats %DD far more often than
// any other case uses parts.
INSTANTIATE_TEST_SUITE_P(
    Formats, AgeFormatRefusals,
    ::testing::Values(
        FormatRefusal{"UnknownToken", VRAX_OPR_SOURCE_FORMAT, "%YYYY-%Q"},
        FormatRefusal{"TwelveHoursWithoutMeridiem", VRAX_OPR_SOURCE_FORMAT, "%HH:%MI"},
        FormatRefusal{"DestinationUnknownToken", VRAX_OPR_DEST_FORMAT, "%DD.%MM.%YYYYY%"},
        FormatRefusal{"TooManyParts", VRAX_OPR_DEST_FORMAT,
                      "%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD"
                      "%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD"
                      "%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD%DD"}),
    [](const auto &info) { return std::string(info.param.name); });

// No source column index or name is given, unlike the ranges test. With the random method, start
// must refuse with KEL_AGE_ERR_NO_COLUMN.
TEST_F(AgeTest, RandomInstanceWithoutSourceColumnIsRefused) {
    init.cols.add(KEL_DT_DATE, 0, "D");
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0)
        .add(VRAX_OPR_METHOD, VRAX_METHOD_RANDOM)
        .add(VRAX_OPR_AGE_DAYS, 1);
    std::vector<kelhost::Err> errors;
    EXPECT_EQ(StartRc(&errors), KEL_AGE_ERR_NO_COLUMN);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().code, KEL_AGE_ERR_NO_COLUMN);
}

// Enumeration takes two calls: the first, with a null buffer, only reports the count, and the
// second fills records sized to it. Only the record whose display name is "Age" is checked, and
// found proves it was listed.
TEST_F(AgeTest, DetailsNameTheProvider) {
    int16_t count = 0;
    ASSERT_EQ(Provider_Enumerate(nullptr, &count), 0);
    std::vector<DetailsRecord> records(static_cast<size_t>(count));
    ASSERT_EQ(Provider_Enumerate(records.data(), &count), 0);
    bool found = false;
    for (const DetailsRecord &d : records) {
        if (kelhost::utf8(d.displayName) != "Age") continue;
        found = true;
        EXPECT_EQ(kelhost::utf8(d.description), "Age service provider for Aging date values");
        EXPECT_EQ(std::memcmp(d.eyeCatcher, "ZQRT", 4), 0);
    }
    EXPECT_TRUE(found);
}

// The instance has a timestamp source and a textual destination type. Each of the source-columns
// and target-column requests answers 1 in a two-byte value and sets size to 2.
TEST_F(AgeTest, InformationRequests) {
    Column(KEL_DT_TIMESTAMP);
    init.ops.add(VRAX_OPR_AGE_DAYS, 1).add(VRAX_OPR_DEST_DATATYPE, KEL_DT_DATE_CHARZ);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    for (uint16_t request : {VRAX_INFO_SOURCE_COLS, VRAX_INFO_TARGET_COL}) {
        int16_t answer = -1;
        uint32_t size = sizeof answer;
        EXPECT_EQ(Provider_GetInfo(inst->token(), request, &answer, &size), 0);
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(size, 2u);
    }
    int16_t type = 0;
    // The buffer size offered is 8, more than needed; the call must shrink size to the 2 bytes it
    // wrote.
    uint32_t size = 8;
    EXPECT_EQ(Provider_GetInfo(inst->token(), VRAX_INFO_DEST_DATATYPE, &type, &size), 0);
    EXPECT_EQ(type, KEL_DT_DATE_CHARZ);
    EXPECT_EQ(size, 2u);

    // A null buffer with size 0 only asks for the size needed. The call succeeds, reports 2 and
    // logs no error.
    size = 0;
    EXPECT_EQ(Provider_GetInfo(inst->token(), VRAX_INFO_DEST_DATATYPE, nullptr, &size), 0);
    EXPECT_EQ(size, 2u);
    EXPECT_TRUE(inst->errors().empty());

    // 0xAB is a sentinel byte. A one-byte buffer is too small for the two-byte answer, so the call
    // fails and must leave the byte untouched.
    uint8_t small = 0xAB;
    size = 1;
    EXPECT_EQ(Provider_GetInfo(inst->token(), VRAX_INFO_TARGET_COL, &small, &size),
              KEL_ERR_INFO_BUFFER_SMALL);
    EXPECT_EQ(small, 0xAB) << "nothing written";
    // 0xE04 is used as a request the provider does not answer.
    EXPECT_EQ(Provider_GetInfo(inst->token(), 0xE04, &type, &size), KEL_ERR_INFO_UNSUPPORTED);
    // Both failures are logged in call order, each naming what was wrong: the offered size or the
    // request number.
    std::vector<kelhost::Err> errors = inst->errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, KEL_ERR_INFO_BUFFER_SMALL);
    EXPECT_EQ(errors[0].token(VRAX_TOKID_BUFFER_SIZE), "1");
    EXPECT_EQ(errors[1].code, KEL_ERR_INFO_UNSUPPORTED);
    EXPECT_EQ(errors[1].token(VRAX_TOKID_INFO_REQUEST), std::to_string(0xE04));
}

// No destination type operand is given, so the info request reports the wide varying source type
// as the destination type.
TEST_F(AgeTest, DestinationTypeDefaultsToTheSourceType) {
    Column(KEL_DT_DATE_WVARCHAR, 20);
    init.ops.add(VRAX_OPR_AGE_DAYS, 1).add(VRAX_OPR_SOURCE_FORMAT, "");
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    int16_t type = 0;
    uint32_t size = 2;
    EXPECT_EQ(Provider_GetInfo(inst->token(), VRAX_INFO_DEST_DATATYPE, &type, &size), 0);
    EXPECT_EQ(type, KEL_DT_DATE_WVARCHAR);
}

}  // namespace
}  // namespace agetest
