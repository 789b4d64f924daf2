// Day-number calendar: proleptic Gregorian days counted from 1 January 1900
// (day 0). Arithmetic is done in 64 bits so that no input overflows; C++
// division truncates toward zero as the conversions require.
#include "kel/common.h"

namespace kel {

void DateToDayNumber(const CalendarDate &date, int32_t *dayNumber) {
    if (dayNumber == nullptr) return;
    int64_t m, y;
    if (date.month > 2) {
        m = date.month - 3;
        y = date.year;
    } else {
        m = date.month + 9;
        y = date.year - 1;
    }
    const int64_t c = y / 100, a = y % 100;
    const int64_t days = (146097 * c) / 4 + (1461 * a) / 4 + (153 * m + 2) / 5 + date.day - 693902;
    *dayNumber = static_cast<int32_t>(days);
}

void DayNumberToDate(const int32_t *dayNumber, CalendarDate &date) {
    if (dayNumber == nullptr) return;
    int64_t j = static_cast<int64_t>(*dayNumber) + 693902;
    int64_t t = 4 * j - 1;
    const int64_t y = t / 146097;
    j = t - 146097 * y;
    int64_t d = j / 4;
    t = 4 * d + 3;
    const int64_t a = t / 1461;
    d = t - 1461 * a;
    d = (d + 4) / 4;
    t = 5 * d - 3;
    const int64_t m = t / 153;
    d = t - 153 * m;
    int64_t year = 100 * y + a;
    int64_t month;
    if (m < 10) {
        month = m + 3;
    } else {
        month = m - 9;
        ++year;
    }
    date.year = static_cast<int16_t>(year);
    date.month = static_cast<int16_t>(month);
    date.day = static_cast<int16_t>((d + 5) / 5);
}

}  // namespace kel
