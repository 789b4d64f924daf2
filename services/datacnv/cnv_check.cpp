// Calendar and clock checks of date-time values.
#include "cnv_internal.h"

namespace vraxcnv {

// Gregorian rule: 2024 and 2000 are leap years, but 1900 is not.
bool IsLeap(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DaysInMonth(int32_t year, int32_t month) {
    static const int8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Returns 0 for a month outside 1 to 12, so no day can pass for it.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

int32_t CheckDate(int32_t year, int32_t month, int32_t day) {
    // Checks run from year to day, and the code of the first part that fails is returned.
    if (year < 1 || year > 9999) return VRAXCNV_BAD_YEAR;
    if (month < 1 || month > 12) return VRAXCNV_BAD_MONTH;
    if (day < 1 || day > DaysInMonth(year, month)) return VRAXCNV_BAD_DAY;
    return VRAXCNV_OK;
}

int32_t CheckTime(int32_t hour, int32_t minute, int32_t second, int64_t fraction,
                  int64_t fractionLimit) {
    if (hour < 0 || hour > 23) return VRAXCNV_BAD_HOUR;
    if (minute < 0 || minute > 59) return VRAXCNV_BAD_MINUTE;
    // Second 60 is rejected. The fraction must lie in [0, fractionLimit).
    if (second < 0 || second > 59 || fraction < 0 || fraction >= fractionLimit)
        return VRAXCNV_BAD_SECOND;
    return VRAXCNV_OK;
}

namespace {

int32_t CheckRecord(const VRAXDateTime &record, int32_t what) {
    // A mask with neither flag checks both the date and the time.
    if ((what & (VRAXCNV_CHECK_DATE | VRAXCNV_CHECK_TIME)) == 0)
        what = VRAXCNV_CHECK_DATE | VRAXCNV_CHECK_TIME;
    if (what & VRAXCNV_CHECK_DATE) {
        if (int32_t rc = CheckDate(record.year, record.month, record.day)) return rc;
    }
    if (what & VRAXCNV_CHECK_TIME) {
        if (int32_t rc = CheckTime(record.hour, record.minute, record.second, record.fraction,
                                   1000000))
            return rc;
    }
    return VRAXCNV_OK;
}

}  // namespace

int32_t CheckFormatParts(const VRAXDateTime &record, const VRAXFormatEntry *format,
                         int32_t formatCount) {
    // The full check runs first. Only if it fails does the check narrow to the parts that
    // FormatParts reports, and a result of 0 accepts the record.
    if (CheckRecord(record, VRAXCNV_CHECK_DATE | VRAXCNV_CHECK_TIME) == VRAXCNV_OK)
        return VRAXCNV_OK;
    const int32_t parts = FormatParts(format, formatCount);
    return parts != 0 ? CheckRecord(record, parts) : VRAXCNV_OK;
}

}  // namespace vraxcnv

using namespace vraxcnv;

extern "C" VRAXCNV_API int32_t VRAXCheckTS(const VRAXDateTime *record, int32_t what) {
    // A null record gives VRAXCNV_FAIL. Otherwise `what` goes through as is, so 0 checks both the
    // date and the time.
    if (!record) return VRAXCNV_FAIL;
    return CheckRecord(*record, what);
}

extern "C" VRAXCNV_API int32_t VRAXCnv_FormatParts(const VRAXFormatEntry *format,
                                                   int32_t formatCount) {
    return FormatParts(format, formatCount);
}
