// Checks and value builders that the provider tests share: independent
// checks of results (Luhn digit, error counts), NULL sources, reading a
// result's bytes, formatting a catalogue message, and comparing dates.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kel_host.h"

namespace kelcheck {

// A NULL value. It carries one byte because the harness copies a value's
// bytes with memcpy even when there are none (a null pointer to memcpy is
// undefined behaviour); the byte is never read, srcNull says NULL.
inline kelhost::Value NullValue() {
    kelhost::Value v = kelhost::Value::raw("", 1);
    v.isNull = true;
    return v;
}

// Luhn check over a string of decimal digits, counted from the right;
// an empty string or any other character fails.
inline bool LuhnValid(const std::string &digits) {
    if (digits.empty()) return false;
    int sum = 0;
    bool twice = false;
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] < '0' || digits[i] > '9') return false;
        int d = digits[i] - '0';
        if (twice) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

// The decimal digits of s, in order.
inline std::string Digits(const std::string &s) {
    std::string d;
    for (char c : s) {
        if (c >= '0' && c <= '9') d += c;
    }
    return d;
}

// How many of errors carry code.
inline int CountCode(const std::vector<kelhost::Err> &errors, int32_t code) {
    int n = 0;
    for (const kelhost::Err &e : errors) n += e.code == code;
    return n;
}

// A result's bytes read as one T; the size must match exactly.
template <typename T>
T As(const std::vector<uint8_t> &bytes) {
    T v{};
    EXPECT_EQ(bytes.size(), sizeof v);
    std::memcpy(&v, bytes.data(), std::min(bytes.size(), sizeof v));
    return v;
}

// The catalogue's message for code at row 1, formatted by the framework.
struct Formatted {
    int32_t rc = -1;  // result of Provider_GetFormattedErrorMsg
    std::string source, message, detail;
};

inline Formatted FormatCode(int32_t code) {
    ErrorEntry entry{};
    entry.code = code;
    entry.row = 1;
    std::vector<kel_utf16> source(KEL_MSG_SOURCE_UNITS), message(KEL_MSG_MESSAGE_UNITS),
        detail(KEL_MSG_DETAIL_UNITS);
    Formatted f;
    f.rc = Provider_GetFormattedErrorMsg(&entry, nullptr, source.data(), message.data(),
                                         detail.data());
    f.source = kelhost::utf8(source.data());
    f.message = kelhost::utf8(message.data());
    f.detail = kelhost::utf8(detail.data());
    return f;
}

}  // namespace kelcheck

// Comparing and printing the native date records in expectations (found by
// argument-dependent lookup, so they live beside the records).
inline bool operator==(const KELDate &a, const KELDate &b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}
inline bool operator==(const KELTime &a, const KELTime &b) {
    return a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}
inline bool operator==(const KELTimestamp &a, const KELTimestamp &b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.fraction == b.fraction;
}
inline void PrintTo(const KELDate &d, std::ostream *os) { *os << d.year << "-" << d.month << "-" << d.day; }
inline void PrintTo(const KELTime &t, std::ostream *os) { *os << t.hour << ":" << t.minute << ":" << t.second; }
inline void PrintTo(const KELTimestamp &t, std::ostream *os) {
    *os << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":" << t.second
        << "." << t.fraction;
}
