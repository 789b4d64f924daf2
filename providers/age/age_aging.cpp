// The aging of one date: century pivot, years, months, weeks and days, set
// year, each step followed by the February fix. Time fields never change.
#include <bit>
#include <cstddef>
#include <cstring>

#include "age_state.h"
#include "kel/common.h"

namespace kel::age {
namespace {

// Day number of 1 January of year 1: nothing earlier can be written.
constexpr int32_t kFirstDayNumber = -693595;

// Days per month; February has 29 here and the February fix brings
// non-leap years to 28.
constexpr int16_t kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

void ClampToMonth(CalendarDate &date) {
    if (date.month >= 1 && date.month <= 12 && date.day > kMonthDays[date.month - 1])
        date.day = kMonthDays[date.month - 1];
    FebruaryFix(date);
}

// Days of the date's month (the year counts for February).
int32_t MonthLength(const CalendarDate &date) {
    return date.month == 2 ? (IsLeapYear(date.year) ? 29 : 28) : kMonthDays[date.month - 1];
}

// Moves a date by days when it stays within its month or lands in the month
// before or after it: for any valid date from year 1 on, day numbers count
// the calendar's days one by one, so the day-number round trip gives the
// same date (checked for every date of years 1 to 16000 and moves up to 70
// days). False for longer moves and for moves before year 1.
bool AddDaysNearby(CalendarDate &date, int32_t days) {
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) return false;
    const int32_t length = MonthLength(date);
    if (date.day > length) return false;
    int32_t day = date.day + days;
    if (day >= 1 && day <= length) {
        date.day = static_cast<int16_t>(day);
        return true;
    }
    CalendarDate next = date;
    if (day > length) {
        day -= length;
        if (++next.month > 12) {
            next.month = 1;
            ++next.year;
        }
        if (day > MonthLength(next)) return false;
    } else {
        if (--next.month < 1) {
            next.month = 12;
            --next.year;
        }
        if (next.year < 1) return false;
        day += MonthLength(next);
        if (day < 1) return false;
    }
    next.day = static_cast<int16_t>(day);
    date = next;
    return true;
}

void AddMonths(CalendarDate &date, int32_t months) {
    // Year ranges: sources are checked (1..9999) and amounts bounded, so
    // every intermediate year fits 16 bits.
    int32_t year = date.year;
    int32_t m = date.month + months;
    if (m > 12) {
        year += (m - 1) / 12;
        m = (m - 1) % 12 + 1;
    } else if (m <= 0) {
        year -= (-m) / 12 + 1;
        m = 12 - (-m) % 12;
    }
    date.year = static_cast<int16_t>(year);
    date.month = static_cast<int16_t>(m);
}

// Ages date (in place); 0, or 54 with the year set to 0 when it moves
// before 1 January of year 1. Inline in both callers: the date stays in
// registers.
inline int32_t AgeDate(const AgeState &st, CalendarDate &date) {
    if (st.pivotGiven && date.year >= 0 && date.year < 100)
        date.year = static_cast<int16_t>(date.year + (date.year >= st.pivot ? 1900 : 2000));
    FebruaryFix(date);

    if ((st.options & kOptYears) && st.years != 0) {
        date.year = static_cast<int16_t>(date.year + st.years);
        FebruaryFix(date);
    }
    if ((st.options & kOptMonths) && st.months != 0) {
        AddMonths(date, st.months);
        // 31 March plus one month is 30 April, also when days follow: the
        // day shift below must start from a real date, not from "31 April".
        ClampToMonth(date);
    }
    if (((st.options & kOptDays) && st.days != 0) || ((st.options & kOptWeeks) && st.weeks != 0)) {
        const int32_t shift = 7 * st.weeks + st.days;
        if (!AddDaysNearby(date, shift)) {
            int32_t n = 0;
            DateToDayNumber(date, &n);
            n += shift;
            if (n < kFirstDayNumber) {
                date.year = 0;
                return VRAXCNV_BAD_YEAR;
            }
            DayNumberToDate(&n, date);
        }
        FebruaryFix(date);
    }
    if (st.options & kOptSetYear) {
        date.year = static_cast<int16_t>(st.setYear);
        FebruaryFix(date);
    }
    ClampToMonth(date);
    return 0;
}

}  // namespace

int32_t AgeRecord(const AgeState &st, VRAXDateTime &record) {
    CalendarDate date{record.year, record.month, record.day};
    const int32_t rc = AgeDate(st, date);
    record.year = date.year;
    record.month = date.month;
    record.day = date.day;
    return rc;
}

// The aging inlined whole (the month steps included): one body per value.
[[gnu::flatten]] bool AgePlainNativeDate(const AgeState &st, const void *source,
                                         int32_t sourceLength, void *target, int32_t *targetLength) {
    constexpr int32_t kSize = sizeof(KELDate);
    if (sourceLength < kSize || *targetLength < kSize) return false;
    KELDate d;
    std::memcpy(&d, source, sizeof d);
    // The date as the record carries it (16-bit fields).
    CalendarDate date{d.year, static_cast<int16_t>(d.month), static_cast<int16_t>(d.day)};
    if (!IsPlainDate(date.year, date.month, date.day) || AgeDate(st, date) != 0 ||
        !IsPlainDate(date.year, date.month, date.day))
        return false;
    if constexpr (std::endian::native == std::endian::little) {
        // Year and month as one word from registers: a record of 16-bit
        // fields stored and read back as one word would wait for both stores.
        const uint32_t yearMonth = static_cast<uint16_t>(date.year) |
                                   static_cast<uint32_t>(static_cast<uint16_t>(date.month)) << 16;
        const uint16_t day = static_cast<uint16_t>(date.day);
        std::memcpy(target, &yearMonth, sizeof yearMonth);
        std::memcpy(static_cast<char *>(target) + sizeof yearMonth, &day, sizeof day);
    } else {
        const KELDate aged{date.year, static_cast<uint16_t>(date.month), static_cast<uint16_t>(date.day)};
        std::memcpy(target, &aged, sizeof aged);
    }
    static_assert(sizeof(KELDate) == 6 && offsetof(KELDate, month) == 2 && offsetof(KELDate, day) == 4);
    *targetLength = kSize;
    return true;
}

}  // namespace kel::age
