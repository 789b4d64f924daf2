// Column operations of integers, floating point, decimals (13, 101) and the
// native date types 14..16.
#include "datacnv_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>

using namespace cnvtest;

namespace {

using DateValue = KELDate;
using TimeValue = KELTime;
using TimestampValue = KELTimestamp;

// A numeric (type 101) value: precision, scale, sign, 16-byte magnitude.
Bytes Numeric(uint8_t precision, int8_t scale, bool positive, unsigned __int128 magnitude) {
    // The 19 bytes are one byte each for precision, scale and sign, then the magnitude least
    // significant byte first; for example magnitude 1234567 (0x12D687) gives b[3] = 0x87, b[4] =
    // 0xD6, b[5] = 0x12 and zeros in b[6..18].
    Bytes b(19, 0);
    b[0] = precision;
    // The scale is kept as its two's-complement byte, so a scale of -2 is stored as 0xFE;
    // NumericWithNegativeScale depends on this.
    b[1] = static_cast<uint8_t>(scale);
    // The sign byte is 1 for positive and 0 for negative; ToWorkRefusals overwrites it with 2 to
    // get a sign that must be refused.
    b[2] = positive ? 1 : 0;
    // The shifts run from 0 to 120 bits, all inside the 128-bit magnitude, so all 16 bytes are
    // filled.
    for (int i = 0; i < 16; ++i) b[3 + i] = static_cast<uint8_t>(magnitude >> (8 * i));
    return b;
}

// One stored value and the work text it must render as and parse back from unchanged; precision
// and scale matter only for the decimal and numeric rows.
struct RoundTrip {
    int16_t type;
    int32_t precision;
    int16_t scale;
    Bytes value;
    // Expected work text in UTF-8; the wide test converts its UTF-16 result to UTF-8 before
    // comparing.
    const char *work;
};

// The function-local static table is built on first use and shared by the wide and narrow
// round-trip tests.
const std::vector<RoundTrip> &RoundTrips() {
    // The rows cover each integer type's extreme, floats that print with the shortest digits that
    // read back, and a 38-digit numeric. The widening cast comes before the multiply so UINT64_MAX
    // × 10^18 is not reduced modulo 2^64. Timestamp fractions are expected as nothing for 0, six
    // digits when the nanoseconds are whole microseconds, and nine digits otherwise.
    static const std::vector<RoundTrip> cases = {
        {KEL_DT_INT64, 0, 0, Of<int64_t>(INT64_MIN), "-9223372036854775808"},
        {KEL_DT_UINT64, 0, 0, Of<uint64_t>(UINT64_MAX), "18446744073709551615"},
        {KEL_DT_INT32, 0, 0, Of<int32_t>(-123456), "-123456"},
        {KEL_DT_UINT32, 0, 0, Of<uint32_t>(4294967295u), "4294967295"},
        {KEL_DT_INT16, 0, 0, Of<int16_t>(-32768), "-32768"},
        {KEL_DT_UINT16, 0, 0, Of<uint16_t>(0), "0"},
        {KEL_DT_INT8, 0, 0, Of<int8_t>(-128), "-128"},
        {KEL_DT_UINT8, 0, 0, Of<uint8_t>(255), "255"},
        {KEL_DT_DOUBLE, 0, 0, Of<double>(0.1), "0.1"},
        {KEL_DT_DOUBLE, 0, 0, Of<double>(-1e300), "-1e+300"},
        {KEL_DT_FLOAT, 0, 0, Of<float>(1.5f), "1.5"},
        {KEL_DT_FLOAT, 0, 0, Of<float>(FLT_MAX), "3.4028235e+38"},
        {KEL_DT_DECIMAL, 5, 2, RawZ("-12.50"), "-12.50"},
        {KEL_DT_DECIMAL, 3, 0, RawZ("999"), "999"},
        {KEL_DT_NUMERIC, 7, 2, Numeric(7, 2, false, 1234567), "-12345.67"},
        {KEL_DT_NUMERIC, 5, 3, Numeric(5, 3, true, 5), "0.005"},
        {KEL_DT_NUMERIC, 38, 0,
         Numeric(38, 0, true, static_cast<unsigned __int128>(UINT64_MAX) * 1000000000000000000ull),
         "18446744073709551615000000000000000000"},
        {KEL_DT_DATE, 0, 0, Of(DateValue{2024, 2, 29}), "2024-02-29"},
        {KEL_DT_TIME, 0, 0, Of(TimeValue{23, 59, 59}), "23:59:59"},
        {KEL_DT_TIMESTAMP, 0, 0, Of(TimestampValue{1999, 12, 31, 23, 59, 58, 0}),
         "1999-12-31 23:59:58"},
        {KEL_DT_TIMESTAMP, 0, 0, Of(TimestampValue{2024, 1, 2, 3, 4, 5, 123456000}),
         "2024-01-02 03:04:05.123456"},
        {KEL_DT_TIMESTAMP, 0, 0, Of(TimestampValue{2024, 1, 2, 3, 4, 5, 5}),
         "2024-01-02 03:04:05.000000005"},  // sub-microsecond digits kept
    };
    return cases;
}

TEST(DataCnvColumnScalar, WideRoundTrips) {
    for (const RoundTrip &c : RoundTrips()) {
        // Scalar columns get length 0; precision and scale come from the row.
        ColumnDesc column = Column(c.type, 0, c.precision, c.scale);
        ConvertBlock block{};
        // Wide setup must give every type in the table a toWork/fromWork pair.
        ASSERT_EQ(VRAXCnv_SetupWide(&column, &block), 0);
        // sizeof work is 128 bytes, and the destination size is passed in bytes, not units.
        kel_utf16 work[64];
        // srcLength is the stored value's size in bytes; n receives the count of work units
        // written.
        int32_t srcLength = static_cast<int32_t>(c.value.size()), n = 0;
        ASSERT_EQ(block.toWork(c.value.data(), &srcLength, work, sizeof work, &n, &column), 0)
            << c.work;
        EXPECT_EQ(utf8(W(work, n)), c.work);
        // The output buffer is exactly the stored value's size, so fromWork has no spare room, and
        // intact() is checked after the write.
        Guarded out(static_cast<int32_t>(c.value.size()));
        int32_t written = 0;
        // The n that toWork produced is passed back as the length of the work text.
        ASSERT_EQ(block.fromWork(work, &n, out.data(), out.size(), &written, &column), 0) << c.work;
        EXPECT_EQ(out.first(out.size()), c.value) << c.work;
        EXPECT_TRUE(out.intact());
    }
}

// The same table is used in narrow (char) form. Types that narrow setup refuses, which the setup
// table shows include the date types 14..16, are skipped rather than failed.
TEST(DataCnvColumnScalar, NarrowPairsOfUnsignedAndDecimals) {
    for (const RoundTrip &c : RoundTrips()) {
        ColumnDesc column = Column(c.type, 0, c.precision, c.scale);
        ConvertBlock block{};
        if (VRAXCnv_SetupNarrow(&column, &block) != 0) continue;
        char work[64];
        int32_t srcLength = static_cast<int32_t>(c.value.size()), n = 0;
        ASSERT_EQ(block.toWork(c.value.data(), &srcLength, work, sizeof work, &n, &column), 0);
        // Narrow work text is compared byte for byte, with no terminator.
        EXPECT_EQ(std::string(work, n), c.work);
        Guarded out(static_cast<int32_t>(c.value.size()));
        int32_t written = 0;
        ASSERT_EQ(block.fromWork(work, &n, out.data(), out.size(), &written, &column), 0) << c.work;
        EXPECT_EQ(out.first(out.size()), c.value) << c.work;
        EXPECT_TRUE(out.intact());
    }
}

// One work text fromWork must refuse. rc is -1 for malformed, out-of-range or too-large input, 30
// for empty text, and 54 to 59 for a year, month, day, hour, minute or second/fraction out of
// range.
struct Refusal {
    int16_t type;
    int32_t precision;
    int16_t scale;
    const char *work;
    int32_t dstSize;
    int32_t rc;
};

// The rows show that leading zeros do not hide an overflow, that a leading blank is refused here
// (unlike the trimmed decimal source), and that "" gives 30 rather than -1. Rounding is applied
// before the precision check: at precision 5 and scale 2, 999.995 becomes 1000.00, which has 4
// integer digits where 3 are allowed. A numeric destination of 18 bytes is one short of the
// 19-byte layout.
TEST(DataCnvColumnScalar, FromWorkRefusals) {
    const Refusal cases[] = {
        {KEL_DT_INT32, 0, 0, "2147483648", 4, -1},
        {KEL_DT_INT32, 0, 0, "-2147483649", 4, -1},
        {KEL_DT_INT32, 0, 0, "12a", 4, -1},
        {KEL_DT_INT32, 0, 0, " 12", 4, -1},
        {KEL_DT_INT32, 0, 0, "-", 4, -1},
        {KEL_DT_INT32, 0, 0, "12", 3, -1},  // destination too small
        {KEL_DT_UINT32, 0, 0, "-1", 4, -1},
        {KEL_DT_UINT64, 0, 0, "18446744073709551616", 8, -1},
        {KEL_DT_INT64, 0, 0, "9223372036854775808", 8, -1},  // 19 digits, one above
        {KEL_DT_INT64, 0, 0, "-9223372036854775809", 8, -1},
        {KEL_DT_UINT32, 0, 0, "0000000004294967296", 4, -1},
        {KEL_DT_INT16, 0, 0, "32768", 2, -1},
        {KEL_DT_UINT16, 0, 0, "65536", 2, -1},
        {KEL_DT_INT8, 0, 0, "128", 1, -1},
        {KEL_DT_UINT8, 0, 0, "256", 1, -1},
        {KEL_DT_INT64, 0, 0, "", 8, 30},
        {KEL_DT_DOUBLE, 0, 0, "abc", 8, -1},
        {KEL_DT_DOUBLE, 0, 0, "1.5x", 8, -1},
        {KEL_DT_FLOAT, 0, 0, "1e39", 4, -1},
        {KEL_DT_DECIMAL, 5, 2, "1234.5", 50, -1},  // 4 integer digits, 3 allowed
        {KEL_DT_DECIMAL, 5, 2, "999.995", 50, -1}, // rounds to 1000.00
        {KEL_DT_DECIMAL, 0, 0, "1.2.3", 50, -1},
        {KEL_DT_DECIMAL, 0, 0, "abc", 50, -1},
        {KEL_DT_DECIMAL, 0, 0, ".", 50, -1},
        {KEL_DT_DECIMAL, 0, 0, "-12.5", 4, -1},    // 5 characters
        {KEL_DT_NUMERIC, 5, 2, "999.995", 19, -1},
        {KEL_DT_NUMERIC, 0, 0, "123456789012345678901234567890123456789", 19, -1},
        {KEL_DT_NUMERIC, 5, 2, "1.5", 18, -1},
        {KEL_DT_DATE, 0, 0, "2023-02-29", 6, 56},
        {KEL_DT_DATE, 0, 0, "2024-13-01", 6, 55},
        {KEL_DT_DATE, 0, 0, "0000-01-01", 6, 54},
        {KEL_DT_DATE, 0, 0, "2024-01-01x", 6, -1},
        {KEL_DT_DATE, 0, 0, "24-01-01", 6, -1},
        {KEL_DT_DATE, 0, 0, "2024-01-01", 5, -1},
        {KEL_DT_TIME, 0, 0, "24:00:00", 6, 57},
        {KEL_DT_TIME, 0, 0, "10:60:00", 6, 58},
        {KEL_DT_TIME, 0, 0, "10:00:60", 6, 59},
        {KEL_DT_TIMESTAMP, 0, 0, "2024-01-01T10:00:00.1234567891", 16, -1},
        {KEL_DT_TIMESTAMP, 0, 0, "2024-01-01 10:00:00.", 16, -1},
        {KEL_DT_TIMESTAMP, 0, 0, "2024-01-01_10:00:00", 16, -1},
        {KEL_DT_TIMESTAMP, 0, 0, "2024-02-30 10:00:00", 16, 56},
    };
    for (const Refusal &c : cases) {
        ColumnDesc column = Column(c.type, 0, c.precision, c.scale);
        Guarded out(c.dstSize);
        EXPECT_EQ(FromWorkWide(column, u16(c.work), out), c.rc) << c.type << " '" << c.work << "'";
        // A refused conversion must leave the output buffer intact as well.
        EXPECT_TRUE(out.intact());
    }
}

// A work text and the exact stored bytes fromWork must produce from it.
struct Accepted {
    int16_t type;
    int32_t precision;
    int16_t scale;
    const char *work;
    Bytes value;
};

// A leading '+' is accepted and "-0" stores 0. Decimals round half away from zero (1.005 becomes
// 1.01, -1.005 becomes -1.01), and -0.001 becomes "0.00" with no minus sign. With no precision,
// the sign and leading zeros are dropped and ".5" gains its "0". A numeric with no precision takes
// precision 1 and scale 1 from "-0.5". At scale 3, 12.3456 becomes magnitude 12346, and "-0" is
// stored as positive. A timestamp accepts 'T' and a date-only text (midnight), and a date accepts
// single-digit months and days.
TEST(DataCnvColumnScalar, FromWorkNormalises) {
    const Accepted cases[] = {
        {KEL_DT_INT32, 0, 0, "+7", Of<int32_t>(7)},
        {KEL_DT_INT32, 0, 0, "-0", Of<int32_t>(0)},
        {KEL_DT_DECIMAL, 5, 2, "1.005", RawZ("1.01")},  // half away from zero
        {KEL_DT_DECIMAL, 5, 2, "-1.005", RawZ("-1.01")},
        {KEL_DT_DECIMAL, 5, 2, "5", RawZ("5.00")},
        {KEL_DT_DECIMAL, 5, 2, "-0.001", RawZ("0.00")},
        {KEL_DT_DECIMAL, 5, 2, "99.995", RawZ("100.00")},
        {KEL_DT_DECIMAL, 0, 0, "+007.50", RawZ("7.50")},  // no precision: digits kept
        {KEL_DT_DECIMAL, 0, 0, ".5", RawZ("0.5")},
        {KEL_DT_NUMERIC, 0, 0, "-0.5", Numeric(1, 1, false, 5)},
        {KEL_DT_NUMERIC, 10, 3, "12.3456", Numeric(10, 3, true, 12346)},
        {KEL_DT_NUMERIC, 10, 3, "-0", Numeric(10, 3, true, 0)},
        {KEL_DT_TIMESTAMP, 0, 0, "2024-01-01T10:00:00.5",
         Of(TimestampValue{2024, 1, 1, 10, 0, 0, 500000000})},
        {KEL_DT_TIMESTAMP, 0, 0, "2024-01-01", Of(TimestampValue{2024, 1, 1, 0, 0, 0, 0})},
        {KEL_DT_DATE, 0, 0, "2000-2-9", Of(DateValue{2000, 2, 9})},
    };
    for (const Accepted &c : cases) {
        ColumnDesc column = Column(c.type, 0, c.precision, c.scale);
        ConvertBlock block{};
        ASSERT_EQ(VRAXCnv_SetupWide(&column, &block), 0);
        U16 work = u16(c.work);
        Guarded out(static_cast<int32_t>(c.value.size()));
        // n is the unit count of the work text, without its terminator.
        int32_t n = static_cast<int32_t>(work.size()), written = 0;
        ASSERT_EQ(block.fromWork(P(work), &n, out.data(), out.size(), &written, &column), 0)
            << c.work;
        EXPECT_EQ(out.first(out.size()), c.value) << c.work;
        EXPECT_TRUE(out.intact());
    }
}

struct SourceRefusal {
    int16_t type;
    Bytes value;
    int32_t srcLength;  // -2: the value's size
    int32_t dstSize;
    int32_t rc;
};

// A zero length gives 30 and a 3-byte int32 is refused. -1234567 renders as 8 units, which with
// the terminator need 18 bytes, while 14 bytes hold 7 units. A decimal of blanks only is empty
// (30). Numeric refusals are a length of 18 bytes instead of 19 and a sign byte of 2. The date
// checks return the same 55..59 codes as fromWork, with a billion nanoseconds counting as a bad
// second (59).
TEST(DataCnvColumnScalar, ToWorkRefusals) {
    const SourceRefusal cases[] = {
        {KEL_DT_INT32, Of<int32_t>(5), 0, 64, 30},
        {KEL_DT_INT32, Of<int32_t>(5), 3, 64, -1},  // shorter than the type
        {KEL_DT_INT64, Of<int64_t>(-1234567), -2, 14, -1},  // 8 units + terminator > 7
        {KEL_DT_DECIMAL, RawZ("12x"), -2, 64, -1},
        {KEL_DT_DECIMAL, RawZ("   "), -2, 64, 30},
        {KEL_DT_NUMERIC, Numeric(5, 0, true, 1), 18, 64, -1},
        {KEL_DT_NUMERIC, [] { Bytes b = Numeric(5, 0, true, 1); b[2] = 2; return b; }(), -2, 64, -1},
        {KEL_DT_DATE, Of(DateValue{2024, 13, 1}), -2, 64, 55},
        {KEL_DT_DATE, Of(DateValue{2023, 2, 29}), -2, 64, 56},
        {KEL_DT_TIME, Of(TimeValue{12, 61, 0}), -2, 64, 58},
        {KEL_DT_TIMESTAMP, Of(TimestampValue{2024, 1, 1, 0, 0, 0, 1000000000}), -2, 64, 59},
        {KEL_DT_TIMESTAMP, Of(TimestampValue{2024, 1, 1, 0, 0, 0, 0}), 15, 64, -1},
    };
    for (const SourceRefusal &c : cases) {
        // Only the type is given; these refusals depend on the stored value, not on precision or
        // scale.
        ColumnDesc column = Column(c.type);
        Guarded out(c.dstSize);
        // The pointer difference prints the index of the failing row.
        EXPECT_EQ(ToWorkWide(column, c.value, c.srcLength, out), c.rc)
            << c.type << " case " << (&c - cases);
        EXPECT_TRUE(out.intact());
    }
}

// Blanks around the stored decimal are trimmed, but the sign and leading zeros stay and the
// column's scale 2 is not applied: "  +0012.3 " becomes "+0012.3".
TEST(DataCnvColumnScalar, DecimalSourceIsTrimmedAndKeptAsWritten) {
    ColumnDesc column = Column(KEL_DT_DECIMAL, 0, 10, 2);
    ConvertBlock block{};
    ASSERT_EQ(VRAXCnv_SetupWide(&column, &block), 0);
    Bytes value = RawZ("  +0012.3 ");
    int32_t srcLength = static_cast<int32_t>(value.size()), n = 0;
    kel_utf16 work[32];
    ASSERT_EQ(block.toWork(value.data(), &srcLength, work, sizeof work, &n, &column), 0);
    EXPECT_EQ(utf8(W(work, n)), "+0012.3");
}

// The value's own scale governs, not the column's: magnitude 5 at scale -2 is 5 × 10^2 = 500, and
// sign byte 0 makes it "-500".
TEST(DataCnvColumnScalar, NumericWithNegativeScale) {
    ColumnDesc column = Column(KEL_DT_NUMERIC);
    ConvertBlock block{};
    ASSERT_EQ(VRAXCnv_SetupWide(&column, &block), 0);
    Bytes value = Numeric(3, -2, false, 5);
    // The whole 19-byte layout is given as the source length.
    int32_t srcLength = 19, n = 0;
    kel_utf16 work[32];
    ASSERT_EQ(block.toWork(value.data(), &srcLength, work, sizeof work, &n, &column), 0);
    EXPECT_EQ(utf8(W(work, n)), "-500");
}

}  // namespace
