/*
 * Checks the calendar helpers of kel/common.h, which convert between dates and day numbers in both
 * directions, with 1 January 1900 as day 0. A table of known dates fixes the numbering, including
 * dates before 1900 and leap days. A sweep over every day of years 1 to 9999 checks that each
 * number converts to a date and back unchanged, and that consecutive numbers are consecutive days.
 * Separate tests cover how February days are clamped and which years are leap years.
 */
#include <gtest/gtest.h>

#include "kel/common.h"

namespace {

struct DayCase {
    int16_t year, month, day;
    int32_t dayNumber;
};

// 1899-12-31 is -1 and year 1 is far negative, so dates before 1900 count down from day 0;
// 2000-02-29 shows that leap days are counted.
const DayCase kDays[] = {
    {1900, 1, 1, 0},     {1900, 3, 1, 59},         {2000, 2, 29, 36583}, {1970, 1, 1, 25567},
    {1, 1, 1, -693595},  {1899, 12, 31, -1},       {9999, 12, 31, 2958463},
    {2024, 12, 31, 45655}, {1600, 2, 29, -109514},
};

TEST(Calendar, DayNumbersOfKnownDates) {
    for (const DayCase &c : kDays) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        // Starting from 12345, which matches no expected number, makes a call that writes nothing
        // fail.
        int32_t n = 12345;
        kel::DateToDayNumber({c.year, c.month, c.day}, &n);
        EXPECT_EQ(n, c.dayNumber);
        kel::CalendarDate back{};
        // The reverse conversion takes the number by pointer and fills the date passed by
        // reference.
        kel::DayNumberToDate(&c.dayNumber, back);
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
    }
}

TEST(Calendar, EveryDayOfYearsOneTo9999RoundTrips) {
    int32_t first = 0, last = 0;
    kel::DateToDayNumber({1, 1, 1}, &first);
    kel::DateToDayNumber({9999, 12, 31}, &last);
    kel::CalendarDate previous{};
    kel::DayNumberToDate(&first, previous);
    // There are 2958463 + 693595 = 3652058 days; ASSERT stops at the first mismatch.
    for (int32_t n = first + 1; n <= last; ++n) {
        kel::CalendarDate date{};
        kel::DayNumberToDate(&n, date);
        int32_t back = 0;
        kel::DateToDayNumber(date, &back);
        ASSERT_EQ(back, n);
        // Consecutive day numbers are consecutive days.
        const bool nextDay = date.year == previous.year && date.month == previous.month &&
                             date.day == previous.day + 1;
        // The day can only go up by one, or go back to 1 at the start of the next month, or of
        // January after December.
        const bool nextMonth = date.day == 1 && ((date.year == previous.year &&
                                                  date.month == previous.month + 1) ||
                                                 (date.year == previous.year + 1 &&
                                                  date.month == 1 && previous.month == 12));
        ASSERT_TRUE(nextDay || nextMonth) << n;
        previous = date;
    }
}

TEST(Calendar, FebruaryFixOnlyTouchesNonLeapFebruaries) {
    const struct {
        kel::CalendarDate in;
        int16_t day;
    } cases[] = {{{1900, 2, 29}, 28}, {{2023, 2, 29}, 28}, {{2023, 2, 30}, 28},
                 {{2000, 2, 29}, 29}, {{2024, 2, 29}, 29}, {{2023, 2, 28}, 28},
                 {{2023, 3, 31}, 31}, {{2023, 4, 30}, 30}};
    for (const auto &c : cases) {
        kel::CalendarDate date = c.in;
        // In non-leap years, February days past 28 are set to 28, as 2023-02-30 becomes 28; leap
        // Februaries and other months keep their day.
        kel::FebruaryFix(date);
        EXPECT_EQ(date.day, c.day) << c.in.year << "-" << c.in.month << "-" << c.in.day;
        EXPECT_EQ(date.month, c.in.month);
        EXPECT_EQ(date.year, c.in.year);
    }
}

TEST(Calendar, LeapYears) {
    EXPECT_TRUE(kel::IsLeapYear(2000));
    EXPECT_TRUE(kel::IsLeapYear(2024));
    // 1900 is divisible by 100 but not by 400, so it is no leap year, while 2000 is.
    EXPECT_FALSE(kel::IsLeapYear(1900));
    EXPECT_FALSE(kel::IsLeapYear(2023));
}

}  // namespace
