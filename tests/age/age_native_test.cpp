// Aging native dates and timestamps through the framework: the calendar
// rules of every option, and the time of day kept exactly.
#include "age_test_util.h"

namespace agetest {
namespace {

// One aging operand and its value. A case's amounts are added to the init in list order.
struct Amount {
    uint16_t id;
    int32_t value;
};

// With status 0 the aged date must equal out. Otherwise out is left empty and ignored, and the row
// must be flagged failed.
struct DateCase {
    const char *name;
    std::vector<Amount> amounts;
    Date in;
    Date out;
    int32_t status = 0;
};

class AgeDateCases : public AgeTest, public ::testing::WithParamInterface<DateCase> {};

// The expected results show years and months applied before days, and the set year after the day
// shift. For example, 2024-02-28 plus a day is 2024-02-29, and then year 1999 clamps it to
// February 28.
TEST_P(AgeDateCases, AgesTheDate) {
    const DateCase &c = GetParam();
    Column(KEL_DT_DATE);
    for (const Amount &a : c.amounts) init.ops.add(a.id, a.value);
    Out r = RunOne(Value::of(c.in));
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0) {
        EXPECT_EQ(r.failed, 0);
        EXPECT_EQ(As<Date>(r.bytes), c.out);
    } else {
        EXPECT_EQ(r.failed, 1);
    }
}

// Short aliases keep the case table readable; each stands for the operand it is assigned.
constexpr uint16_t Y = VRAX_OPR_AGE_YEARS, M = VRAX_OPR_AGE_MONTHS, W = VRAX_OPR_AGE_WEEKS,
                   D = VRAX_OPR_AGE_DAYS, S = VRAX_OPR_AGE_SET_YEAR, P = VRAX_OPR_AGE_PIVOT;

// A month or year landing past the month's end clamps to its last day, so January 31 plus a month
// is February 28, or February 29 in 2024. With pivot 50, year 75 becomes 1975 and year 30 becomes
// 2030. With pivot 30, year 30 becomes 1930, so a year equal to the pivot goes to the 1900s.
INSTANTIATE_TEST_SUITE_P(
    Calendar, AgeDateCases,
    ::testing::Values(
        DateCase{"MonthEndIntoShortFebruary", {{M, 1}}, {2023, 1, 31}, {2023, 2, 28}},
        DateCase{"MonthEndIntoLeapFebruary", {{M, 1}}, {2024, 1, 31}, {2024, 2, 29}},
        DateCase{"LeapDayPlusOneYear", {{Y, 1}}, {2024, 2, 29}, {2025, 2, 28}},
        DateCase{"YearFirstThenDayShift", {{Y, 1}, {D, -1}}, {2023, 3, 1}, {2024, 2, 29}},
        DateCase{"WeeksAndDaysAdd", {{W, 2}, {D, 3}}, {2023, 1, 1}, {2023, 1, 18}},
        DateCase{"TenDaysOverNewYear", {{D, 10}}, {2023, 12, 25}, {2024, 1, 4}},
        DateCase{"TenDaysBackOverNewYear", {{D, -10}}, {2024, 1, 5}, {2023, 12, 26}},
        DateCase{"OneDayBackIntoLeapFebruary", {{D, -1}}, {2024, 3, 1}, {2024, 2, 29}},
        DateCase{"MonthEndPastShortFebruary", {{D, 30}}, {2023, 1, 31}, {2023, 3, 2}},
        DateCase{"MonthBackIntoYearOne", {{D, -31}}, {1, 2, 1}, {1, 1, 1}},
        DateCase{"DaysBackBeforeYearOne", {{D, -20}}, {1, 1, 15}, {}, 54},
        DateCase{"MonthsBackOverNewYear", {{M, -3}}, {2023, 3, 15}, {2022, 12, 15}},
        DateCase{"TwelveMonthsBack", {{M, -12}}, {2023, 12, 31}, {2022, 12, 31}},
        DateCase{"ManyMonthsBack", {{M, -25}}, {2023, 1, 10}, {2020, 12, 10}},
        DateCase{"MonthsOverTwoYears", {{M, 14}}, {2023, 11, 30}, {2025, 1, 30}},
        DateCase{"MonthEndIntoThirtyDays", {{M, 1}}, {2023, 3, 31}, {2023, 4, 30}},
        DateCase{"MonthEndThenOneDay", {{M, 1}, {D, 1}}, {2023, 3, 31}, {2023, 5, 1}},
        DateCase{"SetLeapYear", {{S, 2000}}, {2024, 2, 29}, {2000, 2, 29}},
        DateCase{"SetNonLeapYear", {{S, 2001}}, {2024, 2, 29}, {2001, 2, 28}},
        DateCase{"SetYearAfterShift", {{D, 1}, {S, 1999}}, {2024, 2, 28}, {1999, 2, 28}},
        DateCase{"ZeroAmountsBesideOthers", {{Y, 0}, {M, 0}, {D, 5}}, {2023, 1, 1}, {2023, 1, 6}},
        DateCase{"PivotTwentiethCentury", {{P, 50}, {D, 1}}, {75, 6, 1}, {1975, 6, 2}},
        DateCase{"PivotTwentyFirstCentury", {{P, 50}, {D, 1}}, {30, 6, 1}, {2030, 6, 2}},
        DateCase{"PivotAtItsValue", {{P, 30}, {D, 1}}, {30, 6, 1}, {1930, 6, 2}},
        DateCase{"NoPivotKeepsEarlyYears", {{D, 1}}, {30, 6, 1}, {30, 6, 2}},
        DateCase{"FirstDayOfYearOneMinusADay", {{D, -1}}, {1, 1, 1}, {}, 54},
        DateCase{"FirstDayOfYearOneStays", {{D, 1}, {D, -1}}, {1, 1, 2}, {1, 1, 1}},
        DateCase{"BeyondYear9999", {{Y, 1}}, {9999, 6, 1}, {}, 54},
        DateCase{"LargestAmounts", {{W, 30000}, {D, 99999}}, {2000, 1, 1}, {2848, 9, 30}},
        DateCase{"InvalidSourceDay", {{D, 1}}, {2023, 2, 29}, {}, 56},
        DateCase{"InvalidSourceMonth", {{D, 1}}, {2023, 13, 1}, {}, 55}),
    [](const auto &info) { return std::string(info.param.name); });

// Adding a month clamps January 31 to February 28, and the extra day then gives March 1. Hours
// through nanoseconds pass through unchanged.
TEST_F(AgeTest, TimestampKeepsItsTimeAndNanoseconds) {
    Column(KEL_DT_TIMESTAMP);
    init.ops.add(VRAX_OPR_AGE_MONTHS, 1).add(VRAX_OPR_AGE_DAYS, 1);
    Out r = RunOne(Value::of(Stamp{2023, 1, 31, 23, 59, 58, 123456789}));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(As<Stamp>(r.bytes), (Stamp{2023, 3, 1, 23, 59, 58, 123456789}));
}

// A year back from 2024-02-29 clamps to 2023-02-28. The date destination keeps only the calendar
// fields.
TEST_F(AgeTest, TimestampIntoDateDropsTheTime) {
    Column(KEL_DT_TIMESTAMP);
    init.ops.add(VRAX_OPR_AGE_YEARS, -1).add(VRAX_OPR_DEST_DATATYPE, KEL_DT_DATE);
    Out r = RunOne(Value::of(Stamp{2024, 2, 29, 8, 0, 0, 5}));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(As<Date>(r.bytes), (Date{2023, 2, 28}));
}

// Adding a day to 2023-12-31 rolls into the next year. The new timestamp's time fields are all
// zero.
TEST_F(AgeTest, DateIntoTimestampStartsAtMidnight) {
    Column(KEL_DT_DATE);
    init.ops.add(VRAX_OPR_AGE_DAYS, 1).add(VRAX_OPR_DEST_DATATYPE, KEL_DT_TIMESTAMP);
    Out r = RunOne(Value::of(Date{2023, 12, 31}));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(As<Stamp>(r.bytes), (Stamp{2024, 1, 1, 0, 0, 0, 0}));
}

// Each row has one bad time field: hour 24 gives 57 and minute 60 gives 58. Second 60 and a
// fraction of 1000000000 both give 59.
TEST_F(AgeTest, InvalidTimeOfDayFailsWithItsCodeAndTheValue) {
    Column(KEL_DT_TIMESTAMP);
    init.ops.add(VRAX_OPR_AGE_DAYS, 1);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    std::vector<Out> r = Run(*inst, {Value::of(Stamp{2023, 1, 1, 24, 0, 0, 0}),
                                     Value::of(Stamp{2023, 1, 1, 0, 60, 0, 0}),
                                     Value::of(Stamp{2023, 1, 1, 0, 0, 60, 0}),
                                     Value::of(Stamp{2023, 1, 1, 0, 0, 0, 1000000000})});
    EXPECT_EQ(r[0].status, 57);
    EXPECT_EQ(r[1].status, 58);
    EXPECT_EQ(r[2].status, 59);
    EXPECT_EQ(r[3].status, 59);
    std::vector<kelhost::Err> errors = inst->errors();
    ASSERT_EQ(errors.size(), 4u);
    // Rows are numbered from 1. The error marks the value as the source and shows it with its
    // date.
    EXPECT_EQ(errors[0].row, 1);
    EXPECT_EQ(errors[0].token(VRAX_TOKID_SRCDST), "Source");
    EXPECT_NE(errors[0].token(VRAX_TOKID_TIMESTAMP).find("2023-01-01"), std::string::npos);
}

// Every field at and beyond its bounds, in dates and timestamps: a value
// fails with the code of its first invalid field (year, month, day, hour,
// minute, second or fraction), and a valid one ages unless it leaves year
// 9999.
int32_t ExpectedCode(const Stamp &s) {
    // The checks run in field order, so the first bad field decides. For example, 2023-13-32 gives
    // 55, and the month is checked before indexing kDays so the index stays in 0..11. Leap years
    // follow the Gregorian rule: 1900 is not leap, while 2000 and 2024 are. A valid 9999-12-31
    // still gives 54 because the one-day aging of GiveTheirCodes carries it past year 9999.
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (s.year < 1 || s.year > 9999) return 54;
    if (s.month < 1 || s.month > 12) return 55;
    const bool leap = (s.year % 4 == 0 && s.year % 100 != 0) || s.year % 400 == 0;
    const int days = s.month == 2 && leap ? 29 : kDays[s.month - 1];
    if (s.day < 1 || s.day > days) return 56;
    if (s.hour > 23) return 57;
    if (s.minute > 59) return 58;
    if (s.second > 59 || s.fraction > 999999999) return 59;
    return s.year == 9999 && s.month == 12 && s.day == 31 ? 54 : 0;
}

// The parameter is the column type, either date or timestamp.
class AgeFieldBounds : public AgeTest, public ::testing::WithParamInterface<int16_t> {};

TEST_P(AgeFieldBounds, GiveTheirCodes) {
    const int16_t type = GetParam();
    // Values at and just beyond each field's bounds, including 65535, the largest uint16_t. The
    // times carry only time fields; each combination fills in year, month and day.
    const int16_t years[] = {-5, 0, 1, 1900, 2000, 2023, 2024, 9999, 10000};
    const uint16_t months[] = {0, 1, 2, 4, 12, 13, 65535};
    const uint16_t days[] = {0, 1, 28, 29, 30, 31, 32, 65535};
    const Stamp times[] = {{0, 0, 0, 0, 0, 0, 0},   {0, 0, 0, 23, 59, 59, 999999999},
                           {0, 0, 0, 24, 0, 0, 0},  {0, 0, 0, 0, 60, 0, 0},
                           {0, 0, 0, 0, 0, 60, 0},  {0, 0, 0, 0, 0, 0, 1000000000},
                           {0, 0, 0, 65535, 0, 0, 0}};
    Column(type);
    init.ops.add(VRAX_OPR_AGE_DAYS, 1);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    std::vector<Stamp> stamps;
    std::vector<Value> values;
    for (int16_t y : years)
        for (uint16_t m : months)
            for (uint16_t d : days)
                for (const Stamp &t : times) {
                    // A date has no time of day, so only the midnight entry is used: 9 years × 7
                    // months × 8 days gives 504 dates. Timestamps take all 7 times, giving 3528
                    // rows.
                    if (type == KEL_DT_DATE && &t != &times[0]) continue;  // no time of day
                    Stamp s = t;
                    s.year = y;
                    s.month = m;
                    s.day = d;
                    // stamps is kept in step with values, so out[i] is checked against stamps[i].
                    // For dates its time fields stay zero and pass the time checks.
                    stamps.push_back(s);
                    values.push_back(type == KEL_DT_DATE ? Value::of(Date{y, m, d}) : Value::of(s));
                }
    // All rows go through one started instance in a single service call.
    std::vector<Out> out = Run(*inst, values);
    for (size_t i = 0; i < out.size(); ++i) {
        const Stamp &s = stamps[i];
        EXPECT_EQ(out[i].status, ExpectedCode(s))
            << s.year << "-" << s.month << "-" << s.day << " " << s.hour << ":" << s.minute << ":"
            << s.second << "." << s.fraction;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, AgeFieldBounds,
                         ::testing::Values(int16_t{KEL_DT_DATE}, int16_t{KEL_DT_TIMESTAMP}));

// 0001-01-01 is a valid source, but a day back leaves the range. The error therefore names the
// aged value rather than the source and still carries a timestamp token.
TEST_F(AgeTest, DateBeforeYearOneIsReportedAsAged) {
    Column(KEL_DT_DATE);
    init.ops.add(VRAX_OPR_AGE_DAYS, -1);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    Out r = Run(*inst, {Value::of(Date{1, 1, 1})})[0];
    EXPECT_EQ(r.status, 54);
    EXPECT_EQ(r.failed, 1);
    std::vector<kelhost::Err> errors = inst->errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 54);
    EXPECT_EQ(errors[0].token(VRAX_TOKID_SRCDST), "Aged");
    EXPECT_TRUE(errors[0].hasToken(VRAX_TOKID_TIMESTAMP));
    EXPECT_NE(errors[0].message.find("Aged date/time value"), std::string::npos) << errors[0].message;
}


// Native dates into native dates are aged from their six bytes; the same
// dates as timestamps take the record's way. Every day of years at the
// calendar's edges, and dates out of range, under several agings: the same
// codes and the same dates either way.
TEST_F(AgeTest, NativeDatesAgeAsTimestampsDo) {
    // The name labels the trace; ops are the operands added after the column index.
    struct Aging {
        const char *name;
        std::vector<std::pair<uint16_t, int32_t>> ops;
    };
    const Aging agings[] = {
        {"days back", {{VRAX_OPR_AGE_DAYS, -30}}},
        {"days on", {{VRAX_OPR_AGE_DAYS, 400}}},
        {"weeks and days", {{VRAX_OPR_AGE_WEEKS, 2}, {VRAX_OPR_AGE_DAYS, -3}}},
        {"months and a day", {{VRAX_OPR_AGE_MONTHS, 1}, {VRAX_OPR_AGE_DAYS, 1}}},
        {"a year back", {{VRAX_OPR_AGE_YEARS, -1}}},
        {"pivot", {{VRAX_OPR_AGE_PIVOT, 50}, {VRAX_OPR_AGE_DAYS, 1}}},
        {"set year", {{VRAX_OPR_AGE_SET_YEAR, 2001}}},
    };
    std::vector<Date> dates;
    // 16 years × 14 months × 33 days gives 7392 dates, including invalid months 0 and 13, days 0
    // and 32, and years 0 and 10000. The three dates pushed below bring the total to 7395.
    for (int16_t y : {0, 1, 2, 49, 99, 100, 1899, 1900, 1901, 1999, 2000, 2023, 2024, 9998, 9999, 10000})
        for (uint16_t m = 0; m <= 13; ++m)
            for (uint16_t d = 0; d <= 32; ++d) dates.push_back({y, m, d});
    dates.push_back({-1, 1, 1});
    dates.push_back({2023, 65535, 1});
    dates.push_back({2023, 1, 65535});
    // separate sets in.separateDest. It also decides which of the builder's two sizes gets the
    // room, so both separate and in-place layouts are covered; the trace labels the 0 case "in
    // place".
    for (const uint8_t separate : {1, 0})
    for (const Aging &a : agings) {
        std::vector<Out> ways[2];
        for (int way = 0; way < 2; ++way) {
            const int16_t type = way == 0 ? KEL_DT_DATE : KEL_DT_TIMESTAMP;
            kelhost::Init in;
            in.separateDest = separate;
            in.cols.add(type, 0, "D");
            in.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLINDEX, 0);
            for (const auto &[id, value] : a.ops) in.ops.add(id, value);
            kelhost::Instance inst("AGE", in);
            ASSERT_EQ(inst.rc(), 0) << a.name;
            const int32_t room = type == KEL_DT_DATE ? 12 : 20;
            kelhost::RowSetBuilder b({{separate ? 0 : room, separate ? room : 0}});
            for (const Date &d : dates)
                b.row({type == KEL_DT_DATE ? Value::of(d) : Value::of(Stamp{d.year, d.month, d.day, 0, 0, 0, 0})});
            ASSERT_EQ(inst.service(b.get()), 0) << a.name;
            for (size_t i = 0; i < dates.size(); ++i)
                ways[way].push_back({b.result(i, 0, separate == 0), b.value(i, 0).status, b.rowDef(i).failed});
        }
        for (size_t i = 0; i < dates.size(); ++i) {
            SCOPED_TRACE(std::string(a.name) + (separate ? " " : " in place ") + std::to_string(dates[i].year) + "-" +
                         std::to_string(dates[i].month) + "-" + std::to_string(dates[i].day));
            // Status and failed flag must match for every date, including dates out of range.
            EXPECT_EQ(ways[0][i].status, ways[1][i].status);
            EXPECT_EQ(ways[0][i].failed, ways[1][i].failed);
            // Dates are compared only where the timestamp way succeeded. Since the statuses were
            // just required equal, the date way's bytes are then expected to hold an aged date
            // too.
            if (ways[1][i].status != 0) continue;
            const Date date = As<Date>(ways[0][i].bytes);
            const Stamp stamp = As<Stamp>(ways[1][i].bytes);
            // Only the calendar part of the timestamp is compared, because the date way has no
            // time of day.
            EXPECT_EQ(date, (Date{stamp.year, stamp.month, stamp.day}));
        }
    }
}

}  // namespace
}  // namespace agetest
