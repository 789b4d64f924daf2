// Binary mode through Provider_Service: every integer width and both
// floating-point widths, with and without keeping sign and magnitude.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "col_test_util.h"

namespace {

using coltest::MaskBinary;
using coltest::Rule;
using kelhost::Value;

class ColBinary : public FrameworkTest {};

// Without keep the transform is a permutation of each width's values.
TEST_F(ColBinary, SmallWidthsArePermutations) {
    // All 256 byte values go in, so a permutation must give 256 distinct results.
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> out = MaskBinary<uint8_t>(KEL_DT_UINT8, bytes);
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(std::set<uint8_t>(out.begin(), out.end()).size(), 256u);

    std::vector<int16_t> shorts;
    // Every third value from -32768 gives 21846 inputs; distinct inputs must give distinct outputs
    // if the transform is a permutation.
    for (int i = -32768; i < 32768; i += 3) shorts.push_back(static_cast<int16_t>(i));
    std::vector<int16_t> s = MaskBinary<int16_t>(KEL_DT_INT16, shorts);
    ASSERT_EQ(s.size(), shorts.size());
    EXPECT_EQ(std::set<int16_t>(s.begin(), s.end()).size(), shorts.size());
}

TEST_F(ColBinary, EveryWidthIsDeterministicAndSeeded) {
    const std::vector<int64_t> v64 = {0, 1, -1, 1234567890123LL, std::numeric_limits<int64_t>::min()};
    // The same call twice must agree, and the extra text "x" must change the output vector as a
    // whole.
    EXPECT_EQ(MaskBinary<int64_t>(KEL_DT_INT64, v64), MaskBinary<int64_t>(KEL_DT_INT64, v64));
    EXPECT_NE(MaskBinary<int64_t>(KEL_DT_INT64, v64), MaskBinary<int64_t>(KEL_DT_INT64, v64, false, "x"));
    const std::vector<uint64_t> u64 = {42, 0xFFFFFFFFFFFFFFFFull};
    // Without keep, each remaining width must alter at least one of its values, since the vectors
    // are compared as wholes.
    EXPECT_NE(MaskBinary<uint64_t>(KEL_DT_UINT64, u64), u64);
    const std::vector<int32_t> i32 = {7, -7, 123456};
    EXPECT_NE(MaskBinary<int32_t>(KEL_DT_INT32, i32), i32);
    const std::vector<uint32_t> u32 = {7, 4000000000u};
    EXPECT_NE(MaskBinary<uint32_t>(KEL_DT_UINT32, u32), u32);
    const std::vector<uint16_t> u16v = {7, 65535};
    EXPECT_NE(MaskBinary<uint16_t>(KEL_DT_UINT16, u16v), u16v);
    const std::vector<int8_t> i8 = {7, -7, 0};
    EXPECT_NE(MaskBinary<int8_t>(KEL_DT_INT8, i8), i8);
}

// Keep: negative integers stay negative, and zero nibbles of the value
// rotated left by one bit stay zero from the third nibble up.
TEST_F(ColBinary, KeepMagnitudeKeepsSignAndZeroNibbles) {
    std::vector<int32_t> values = {-1, -2, -100, -123456, std::numeric_limits<int32_t>::min(),
                                   0x123, 0x4000, 5};
    std::vector<int32_t> out = MaskBinary<int32_t>(KEL_DT_INT32, values, true, "keep");
    ASSERT_EQ(out.size(), values.size());
    // Rotates left by one bit: 0x80000001 becomes 0x00000003, with the sign bit moving to bit 0.
    auto rotl = [](uint32_t x) { return (x << 1) | (x >> 31); };
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] < 0) {
            EXPECT_LT(out[i], 0) << values[i];
            continue;
        }
        const uint32_t w = rotl(static_cast<uint32_t>(values[i]));
        const uint32_t r = rotl(static_cast<uint32_t>(out[i]));
        // Nibbles 0 and 1 are not checked. For 0x123 the rotated value is 0x246: nibble 2 is
        // nonzero and nibbles 3 to 7 are zero, so the rotated result must show the same pattern.
        for (int j = 2; j < 8; ++j) {
            const bool zeroIn = ((w >> (4 * j)) & 0xF) == 0;
            EXPECT_EQ(((r >> (4 * j)) & 0xF) == 0, zeroIn) << values[i] << " nibble " << j;
        }
    }
    std::vector<int64_t> big = {-5, -9000000000LL};
    for (int64_t r : MaskBinary<int64_t>(KEL_DT_INT64, big, true)) EXPECT_LT(r, 0);
}

TEST_F(ColBinary, FloatingPoint) {
    const double inf = std::numeric_limits<double>::infinity();
    // Infinities and NaN must come out unchanged; the finite values, down to the smallest
    // subnormal 5e-324, must stay finite and differ from their inputs.
    std::vector<double> d = {inf, -inf, std::nan(""), 1.0, -2.5, 1e300, 5e-324};
    std::vector<double> out = MaskBinary<double>(KEL_DT_DOUBLE, d);
    ASSERT_EQ(out.size(), d.size());
    EXPECT_EQ(out[0], inf);
    EXPECT_EQ(out[1], -inf);
    EXPECT_TRUE(std::isnan(out[2]));
    for (size_t i = 3; i < d.size(); ++i) {
        EXPECT_FALSE(std::isinf(out[i]) || std::isnan(out[i])) << d[i];
        EXPECT_NE(out[i], d[i]);
    }
    // Keep: a 64-bit value keeps sign and exponent.
    std::vector<double> kept = MaskBinary<double>(KEL_DT_DOUBLE, {-2.5, 1e300}, true);
    // ilogb compares only the binary exponent, so sign and exponent are pinned but the mantissa is
    // free.
    EXPECT_EQ(std::ilogb(kept[0]), std::ilogb(-2.5));
    EXPECT_LT(kept[0], 0);
    EXPECT_EQ(std::ilogb(kept[1]), std::ilogb(1e300));

    const float finf = std::numeric_limits<float>::infinity();
    std::vector<float> f = {finf, std::nanf(""), 1.5f, -3.0e20f};
    std::vector<float> fo = MaskBinary<float>(KEL_DT_FLOAT, f);
    ASSERT_EQ(fo.size(), f.size());
    EXPECT_EQ(fo[0], finf);
    EXPECT_TRUE(std::isnan(fo[1]));
    EXPECT_TRUE(std::isfinite(fo[2]));
    EXPECT_TRUE(std::isfinite(fo[3]));
    std::vector<float> fk = MaskBinary<float>(KEL_DT_FLOAT, {1.5f, -3.0e20f}, true);
    // fabs leaves the sign out, so for float only the exponent is checked.
    EXPECT_EQ(std::ilogb(std::fabs(fk[0])), std::ilogb(1.5f));  // the exponent stays
    EXPECT_EQ(std::ilogb(std::fabs(fk[1])), std::ilogb(3.0e20f));
}

TEST_F(ColBinary, InPlaceAndShortBuffers) {
    Rule inPlace(KEL_DT_INT64, 8, 0, 0);
    inPlace.mask().op(VRAX_OPR_COL_BINARY, 1);
    ASSERT_EQ(inPlace.start(), 0);
    const int64_t v = 987654321;
    // The in-place result must equal what MaskBinary gives for the same value.
    std::vector<coltest::Outcome> out = inPlace.run({Value::of(v)});
    ASSERT_EQ(out[0].bytes.size(), 8u);
    int64_t r = 0;
    std::memcpy(&r, out[0].bytes.data(), 8);
    EXPECT_EQ(r, MaskBinary<int64_t>(KEL_DT_INT64, {v})[0]);

    Rule shortDst(KEL_DT_INT64, 8, 4);
    shortDst.mask().op(VRAX_OPR_COL_BINARY, 1);
    ASSERT_EQ(shortDst.start(), 0);
    const int32_t four = 4;
    // The first row is an 8-byte value whose result does not fit the 4-byte destination; the
    // second row's 4 bytes are too short for an 8-byte type.
    out = shortDst.run({Value::of(v), Value::of(four)});
    EXPECT_EQ(out[0].status, KEL_COL_ERR_RESULT_TOO_LONG);
    EXPECT_EQ(out[0].failed, 1);
    EXPECT_EQ(out[1].status, KEL_COL_ERR_SOURCE_TOO_LONG);  // 4 bytes for an 8-byte type

    Rule text(KEL_DT_CHARZ, 8, 8);
    text.mask().op(VRAX_OPR_COL_BINARY, 1);
    ASSERT_EQ(text.start(), 0);
    int32_t rc = 0;
    // Binary mode on a text column is refused only when rows are served; the recorded error names
    // row 1 and carries a datatype token.
    text.run({Value::charz("12"), Value::charz("34")}, &rc);
    EXPECT_EQ(rc, KEL_COL_ERR_DATATYPE);
    kelhost::Err e = text.errors().back();
    EXPECT_EQ(e.row, 1);
    EXPECT_EQ(e.token(VRAX_TOKID_DATATYPE), "3");
}

}  // namespace
