// Every column type the credit card provider accepts masks to the same card
// number as narrow zero-terminated text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ccn_test_util.h"

using namespace ccntest;
using kelhost::Value;

namespace {

class CcnTypes : public FrameworkTest {};

const char *kCard = "4111111111111111";

// SQL_NUMERIC_STRUCT layout: precision, scale, sign, 16-byte magnitude.
Value Numeric(uint64_t n) {
    // The buffer is 50 bytes though the layout needs 19: byte 0 is precision 19, byte 1 scale 0,
    // byte 2 sign 1 for positive, and bytes 3 to 18 the magnitude.
    uint8_t form[50] = {};
    form[0] = 19;
    form[1] = 0;
    form[2] = 1;
    // Only the low eight magnitude bytes are set, least significant first: 0x0102 gives form[3] =
    // 0x02 and form[4] = 0x01, and the rest stays zero.
    for (int i = 0; i < 8; ++i) form[3 + i] = static_cast<uint8_t>(n >> (8 * i));
    return Value::raw(form, sizeof form);
}

// Reads the same eight bytes back, most significant first; a buffer shorter than 19 bytes gives 0.
uint64_t NumericValue(const std::vector<uint8_t> &b) {
    uint64_t n = 0;
    for (int i = 7; i >= 0 && b.size() >= 19; --i) n = (n << 8) | b[3 + i];
    return n;
}

// Dropping trailing spaces and NULs lets padded fixed-length and zero-terminated results compare
// equal to the plain 16 digits.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// One accepted column type: its declared length and precision, the source value, and how to read
// the card digits back out of the result bytes.
struct TypeCase {
    const char *name;
    int16_t type;
    int32_t length;
    int32_t precision;
    Value value;
    // Card digits of a result (bytes as the provider wrote them).
    std::function<std::string(const std::vector<uint8_t> &)> digits;
};

std::string Narrow(const std::vector<uint8_t> &b) {
    return Trimmed(std::string(b.begin(), b.end()));
}
std::string Wide(const std::vector<uint8_t> &b) {
    // One element more than the bytes fill stays zero, so the text is terminated even when the
    // buffer is full; an odd last byte is dropped.
    std::vector<kel_utf16> u(b.size() / 2 + 1, 0);
    std::memcpy(u.data(), b.data(), (b.size() / 2) * 2);
    return Trimmed(kelhost::utf8(u.data()));
}

TEST_F(CcnTypes, EveryAcceptedTypeMasksAlike) {
    // The narrow zero-terminated result is the reference that every type must reproduce.
    const std::string expected = MaskAll({kCard})[0];
    ASSERT_EQ(expected.size(), 16u);
    const uint64_t card = 4111111111111111ull;
    const TypeCase cases[] = {
        {"fixed narrow", KEL_DT_CHAR, 20, 0, Value::chars("4111111111111111    "), Narrow},
        {"varying narrow", KEL_DT_VARCHAR, 20, 0, Value::varchar(kCard),
         [](const std::vector<uint8_t> &b) {
             // A two-byte little-endian length prefix, then the text: b[0] = 16 and b[1] = 0 take
             // 16 bytes.
             return std::string(b.begin() + 2, b.begin() + 2 + (b[0] | b[1] << 8));
         }},
        {"narrow zero-terminated", KEL_DT_CHARZ, 20, 0, Value::charz(kCard), Narrow},
        {"fixed wide", KEL_DT_WCHAR, 20, 0, Value::wchars("4111111111111111    "), Wide},
        {"varying wide", KEL_DT_WVARCHAR, 20, 0, Value::wvarchar(kCard),
         [](const std::vector<uint8_t> &b) {
             return Wide(std::vector<uint8_t>(b.begin() + 2, b.begin() + 2 + (b[0] | b[1] << 8)));
         }},
        {"wide zero-terminated", KEL_DT_WCHARZ, 20, 0, Value::wcharz(kCard), Wide},
        {"64-bit unsigned", KEL_DT_UINT64, 8, 0, Value::of(card),
         [](const std::vector<uint8_t> &b) {
             uint64_t n = 0;
             // Copies at most eight bytes into n, in native byte order.
             std::memcpy(&n, b.data(), std::min<size_t>(b.size(), sizeof n));
             return std::to_string(n);
         }},
        {"decimal", KEL_DT_DECIMAL, 20, 19, Value::charz(kCard), Narrow},
        {"numeric working form", KEL_DT_NUMERIC, 50, 19, Numeric(card),
         [](const std::vector<uint8_t> &b) { return std::to_string(NumericValue(b)); }},
    };
    for (const TypeCase &c : cases) {
        // Each type runs with a separate destination and in place, where the result is read from
        // the source buffer.
        for (uint8_t separateDest : {1, 0}) {
            CcnSetup s;
            s.type = c.type;
            s.length = c.length;
            s.precision = c.precision;
            s.separateDest = separateDest;
            auto init = MakeInit(s);
            kelhost::Instance inst("CCN", *init);
            ASSERT_EQ(inst.rc(), 0) << c.name;
            kelhost::RowSetBuilder rows(Layout());
            rows.row({Id(1), c.value});
            ASSERT_EQ(inst.service(rows.get()), 0) << c.name;
            ASSERT_EQ(rows.value(0, 1).status, 0)
                << c.name << (separateDest ? "" : " in place") << " status";
            EXPECT_EQ(c.digits(rows.result(0, 1, separateDest == 0)), expected)
                << c.name << (separateDest ? "" : " in place");
        }
    }
}

TEST_F(CcnTypes, NumbersTooLongForACardAreRefusedByLength) {
    CcnSetup s;
    s.type = KEL_DT_UINT64;
    s.length = 8;
    auto init = MakeInit(s);
    kelhost::Instance inst("CCN", *init);
    ASSERT_EQ(inst.rc(), 0);
    kelhost::RowSetBuilder rows(Layout());
    // UINT64_MAX has 20 digits and 123456789 has nine; too many and too few digits give the same
    // length status.
    rows.row({Id(1), Value::of(UINT64_MAX)}).row({Id(2), Value::of(uint64_t{123456789})});
    ASSERT_EQ(inst.service(rows.get()), 0);
    EXPECT_EQ(rows.value(0, 1).status, CCN_ERR_LENGTH);
    EXPECT_EQ(rows.value(1, 1).status, CCN_ERR_LENGTH);
}

}  // namespace
