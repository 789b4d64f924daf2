// Date/time formats: compilation, rendering, strict parsing and the date
// check.
#include "datacnv_support.h"

#include <gtest/gtest.h>

using namespace cnvtest;

namespace {

TEST(DataCnvFormat, CompileDefaultFormat) {
    int32_t count = 0, aux = 0;
    // The default format compiles to 13 entries, and aux is 26, the length of its rendered text.
    // The entry at index count has kind 0, so Compile's array holds one more than count.
    auto entries = Compile(VRAXCNV_DEFAULT_FORMAT, &count, &aux);
    EXPECT_EQ(count, 13);  // 7 fields, 6 one-character literals
    EXPECT_EQ(aux, 26);    // "2024-03-05-10.11.12.123456"
    EXPECT_EQ(entries[count].kind, 0);  // end marker after the last entry
    // Never more entries than format characters: callers size arrays so.
    const std::string format = "%YYYY%MM%DD";
    std::vector<VRAXFormatEntry> exact(3);
    int32_t n = 0;
    // The format has 11 characters but only 3 entries; with capacity 3, exactly the entry count,
    // compiling still succeeds.
    EXPECT_EQ(VRAXCnv_CompileFormat(P(u16(format)), exact.data(), 3, &n, &aux), 0);
    EXPECT_EQ(n, 3);
}

TEST(DataCnvFormat, CompileRefusals) {
    // Each is refused with count -1: an unknown code, a trailing '%', a 12-hour %HH with no
    // %AM/%PM, an empty format, and ten F's in a fraction field (nine compile elsewhere).
    for (const char *format : {"%Q", "%YYYY-%", "%HH:%MI", "", "%FFFFFFFFFF"}) {
        int32_t count = 0;
        Compile(format, &count);
        EXPECT_EQ(count, -1) << format;
    }
    std::vector<VRAXFormatEntry> two(2);
    int32_t n = 0, aux = 0;
    // "%YYYY-%MM" needs 3 entries (year, literal, month), so capacity 2 is refused.
    EXPECT_EQ(VRAXCnv_CompileFormat(P(u"%YYYY-%MM"), two.data(), 2, &n, &aux), -1);
}

// A record, a format, and the exact text the record must render as under that format.
struct RenderCase {
    const char *format;
    VRAXDateTime record;
    const char *text;
};

TEST(DataCnvFormat, RenderAndParseBack) {
    // The record's fraction is in microseconds and the number of F's sets the digit count: 456000
    // is "456" under %FFF and 123456 is "123456000" under nine F's. Under %HH, hour 13 is "01 PM",
    // 0 is "12 AM" and 12 is "12 PM", whichever of %AM/%PM the format names. %YY of 2049 is "49",
    // and "%%" renders one '%'.
    const RenderCase cases[] = {
        {VRAXCNV_DEFAULT_FORMAT, Record(2024, 3, 5, 10, 11, 12, 123456), "2024-03-05-10.11.12.123456"},
        {"%DD/%MM/%YYYY %HH24:%MI:%SS:%FFFFFF", Record(1999, 12, 31, 23, 59, 59, 7),
         "31/12/1999 23:59:59:000007"},
        {"%DD-%MON-%YYYY", Record(2024, 3, 5), "05-MAR-2024"},
        {"%HH:%MI %AM", Record(1, 1, 1, 13, 5), "01:05 PM"},
        {"%HH:%MI %PM", Record(1, 1, 1, 0, 30), "12:30 AM"},
        {"%HH:%MI %AM", Record(1, 1, 1, 12, 0), "12:00 PM"},
        {"%YY%MM%DD", Record(2049, 1, 2), "490102"},
        {"%YYYY-%MM-%DDT%HH24:%MI:%SS.%FFF", Record(2020, 2, 29, 1, 2, 3, 456000),
         "2020-02-29T01:02:03.456"},
        {"%SS.%FFFFFFFFF", Record(1, 1, 1, 0, 0, 7, 123456), "07.123456000"},
        {"%YYYY 100%%", Record(2024, 1, 1), "2024 100%"},
    };
    for (const RenderCase &c : cases) {
        int32_t count = 0;
        auto format = Compile(c.format, &count);
        ASSERT_GT(count, 0) << c.format;
        kel_utf16 out[64];
        int32_t n = -1;
        // Capacity is 64 units; n counts the characters, and a zero unit follows them.
        ASSERT_EQ(VRAXTSToWVarcharSz(&c.record, format.data(), count, out, 64, &n), 0) << c.format;
        EXPECT_EQ(utf8(W(out, n)), c.text);
        EXPECT_EQ(out[n], 0);
        // back starts at 0001-01-01 00:00, the values Record gives the fields these formats lack,
        // so a parse that leaves those fields alone still matches.
        VRAXDateTime back = Record(1, 1, 1);
        // Pivot 50 maps the %YY text "49" back to 2049.
        ASSERT_EQ(VRAXWVarcharToTS(out, n, format.data(), count, &back, 50), 0) << c.text;
        EXPECT_TRUE(SameRecord(back, c.record)) << c.text;
    }
}

TEST(DataCnvFormat, RenderRefusesBadFieldsAndSmallRoom) {
    int32_t count = 0;
    auto format = Compile(VRAXCNV_DEFAULT_FORMAT, &count);
    VRAXDateTime r = Record(2024, 13, 1);
    kel_utf16 out[64];
    // Fields are checked before rendering, with the same codes as VRAXCheckTS: month 13 gives 55,
    // hour 24 gives 57, and 1000000 microseconds gives 59. A null length pointer is accepted.
    EXPECT_EQ(VRAXTSToWVarcharSz(&r, format.data(), count, out, 64, nullptr), 55);
    r = Record(2024, 1, 1, 24);
    EXPECT_EQ(VRAXTSToWVarcharSz(&r, format.data(), count, out, 64, nullptr), 57);
    r = Record(2024, 1, 1, 0, 0, 0, 1000000);
    EXPECT_EQ(VRAXTSToWVarcharSz(&r, format.data(), count, out, 64, nullptr), 59);
    r = Record(2024, 1, 1);
    Guarded small(2 * 26);  // 26 characters need 27 units with the terminator
    int32_t n = 0;
    // The capacity here is counted in units (26), while the guarded buffer is 52 bytes; the
    // refusal must leave it untouched.
    EXPECT_EQ(VRAXTSToWVarcharSz(&r, format.data(), count, static_cast<kel_utf16 *>(small.data()),
                                 26, &n), -1);
    EXPECT_TRUE(small.intact());
}

// pivot -1 asks for the default; expected is compared only when rc is 0.
struct ParseCase {
    const char *format;
    const char *text;
    int32_t pivot;
    int32_t rc;
    VRAXDateTime expected;
};

TEST(DataCnvFormat, ParseTable) {
    const char *iso = "%YYYY-%MM-%DD";
    // The leap-year rows accept 2000 and refuse 1900 and 2023. %MM and %DD accept one digit, but
    // %YY and %YYYY take exactly their digit count, and %MON matches in any case. A %YY value
    // below the pivot goes to the 2000s, and one at or above it to the 1900s: with pivot 30, 29
    // gives 2029 and 30 gives 1930. In 12-hour form hours 13 and 00 give 57 and "12 am" gives hour
    // 0. A short fraction is scaled ("5" under %FFF is 500000), while digits beyond six are
    // dropped without rounding.
    const ParseCase cases[] = {
        {iso, "2000-02-29", -1, 0, Record(2000, 2, 29)},
        {iso, "2024-02-30", -1, 56, {}},
        {iso, "2023-02-29", -1, 56, {}},
        {iso, "1900-02-29", -1, 56, {}},
        {iso, "2024-04-31", -1, 56, {}},
        {iso, "2024-13-01", -1, 55, {}},
        {iso, "2024-00-01", -1, 55, {}},
        {iso, "0000-01-01", -1, 54, {}},
        {iso, "2024-1-5", -1, 0, Record(2024, 1, 5)},
        {iso, "2024-01-01x", -1, -1, {}},  // text left over
        {iso, "2024-01", -1, -1, {}},      // text ends early
        {iso, "24-01-01", -1, -1, {}},     // %YYYY takes exactly 4 digits
        {iso, "2024/01/01", -1, -1, {}},   // literal mismatch
        {iso, " 2024-01-01", -1, -1, {}},
        {"%DD-%MON-%YYYY", "05-mar-2024", -1, 0, Record(2024, 3, 5)},
        {"%DD-%MON-%YYYY", "05-XYZ-2024", -1, -1, {}},
        {"%YY-%MM-%DD", "49-01-01", 50, 0, Record(2049, 1, 1)},
        {"%YY-%MM-%DD", "50-01-01", 50, 0, Record(1950, 1, 1)},
        {"%YY-%MM-%DD", "29-01-01", 30, 0, Record(2029, 1, 1)},
        {"%YY-%MM-%DD", "30-01-01", 30, 0, Record(1930, 1, 1)},
        {"%YY-%MM-%DD", "49-01-01", -1, 0, Record(2049, 1, 1)},  // default pivot 50
        {"%YY-%MM-%DD", "2049-01-01", 50, -1, {}},
        {"%HH:%MI %AM", "13:00 PM", -1, 57, {}},
        {"%HH:%MI %AM", "00:00 AM", -1, 57, {}},
        {"%HH:%MI %AM", "12:15 am", -1, 0, Record(1, 1, 1, 0, 15)},
        {"%HH:%MI %AM", "07:15 XM", -1, -1, {}},
        {"%HH24:%MI", "25:00", -1, 57, {}},
        {"%HH24:%MI", "10:60", -1, 58, {}},
        {"%HH24:%MI:%SS", "10:59:60", -1, 59, {}},
        {"%SS.%FFF", "01.5", -1, 0, Record(1, 1, 1, 0, 0, 1, 500000)},
        {"%SS.%FFF", "01.1234", -1, -1, {}},
        {"%SS.%FFFFFFFFF", "01.123456789", -1, 0, Record(1, 1, 1, 0, 0, 1, 123456)},
    };
    for (const ParseCase &c : cases) {
        int32_t count = 0;
        auto format = Compile(c.format, &count);
        ASSERT_GT(count, 0) << c.format;
        VRAXDateTime r = Record(1, 1, 1);
        // On refusal the record must equal this copy, so a parse that fails must not change any
        // field.
        const VRAXDateTime before = r;
        U16 text = u16(c.text);
        // The text length is passed as its unit count.
        EXPECT_EQ(VRAXWVarcharToTS(P(text), static_cast<int32_t>(text.size()), format.data(), count,
                                   &r, c.pivot), c.rc) << c.format << " '" << c.text << "'";
        if (c.rc == 0) {
            EXPECT_TRUE(SameRecord(r, c.expected)) << c.text;
        } else {
            EXPECT_TRUE(SameRecord(r, before)) << "record changed on refusal: " << c.text;
        }
    }
}

// Narrow text of ASCII characters reads as its UTF-16 form does; a byte
// beyond ASCII matches nothing (such text is read in UTF-16).
TEST(DataCnvFormat, NarrowParseMatchesWide) {
    const char *dflt = "%DD/%MM/%YYYY %HH24:%MI:%SS:%FFFFFF";
    const char *dot = "%DD\xc2\xb7%MM\xc2\xb7%YYYY";  // a literal beyond ASCII
    const struct {
        const char *format, *text;
        int32_t pivot;
    } cases[] = {
        {dflt, "29/02/2024 23:59:59:999999", -1}, {dflt, "29/02/2023 00:00:00:000000", -1},
        {dflt, "1/2/2023 1:2:3:4", -1},           {dflt, "01/13/2023 10:00:00:000000", -1},
        {dflt, "01/01/0000 00:00:00:000000", -1}, {dflt, "01/01/2023 24:00:00:000000", -1},
        {dflt, "01/01/2023 00:00:60:000000", -1}, {dflt, "01-01-2023 00:00:00:000000", -1},
        {dflt, "01/01/2023 00:00:00:0000001", -1}, {dflt, "01/01/2023 00:00:00:00000", -1},
        {dflt, "01/01/2023 00:00:00:000000 ", -1}, {dflt, "", -1},
        {"%MM/%DD/%YY %HH:%MI %PM", "02/29/24 12:30 am", 30},
        {"%MM/%DD/%YY %HH:%MI %PM", "02/29/24 00:30 am", 30},
        {"%DD-%MON-%YYYY", "05-mAr-2024", -1},    {"%DD-%MON-%YYYY", "05-MA\xc3\xa9-2024", -1},
        {"%YYYY%%%MM", "2024%07", -1},            {dot, "05.03.2024", -1},
    };
    for (const auto &c : cases) {
        int32_t count = 0;
        auto format = Compile(c.format, &count);
        ASSERT_GT(count, 0) << c.format;
        // Both records start from the same non-default values so both the fields set and those
        // left alone can be compared.
        VRAXDateTime wide = Record(7, 7, 7), narrow = Record(7, 7, 7);
        const U16 units = u16(c.text);
        // For the ASCII rows the byte count equals the UTF-16 unit count.
        const int32_t n = static_cast<int32_t>(std::strlen(c.text));
        // Narrow and wide parsing must agree on the return code and the record, for refusals and
        // successes alike.
        const int32_t rc = VRAXVarcharToTS(c.text, n, format.data(), count, &narrow, c.pivot);
        EXPECT_EQ(rc, VRAXWVarcharToTS(P(units), static_cast<int32_t>(units.size()), format.data(),
                                       count, &wide, c.pivot))
            << c.format << " '" << c.text << "'";
        EXPECT_TRUE(SameRecord(narrow, wide)) << c.text;
        // Length -1 makes the narrow parse read up to the text's terminator, with the same result.
        EXPECT_EQ(VRAXVarcharToTS(c.text, -1, format.data(), count, &narrow, c.pivot), rc);
    }
    // Beyond ASCII: refused narrow, read in UTF-16.
    int32_t count = 0;
    auto format = Compile(dot, &count);
    VRAXDateTime r = Record(7, 7, 7);
    // Both the format and the text hold the two-byte literal: the narrow parse refuses it and
    // leaves the record alone, while the UTF-16 parse accepts it.
    const char *text = "05\xc2\xb7" "03\xc2\xb7" "2024";
    EXPECT_EQ(VRAXVarcharToTS(text, -1, format.data(), count, &r, -1), -1);
    EXPECT_TRUE(SameRecord(r, Record(7, 7, 7)));
    // Length -1 works for the wide parse too, reading up to the zero unit.
    EXPECT_EQ(VRAXWVarcharToTS(P(u16(text)), -1, format.data(), count, &r, -1), 0);
    EXPECT_TRUE(SameRecord(r, Record(2024, 3, 5)));
}

TEST(DataCnvFormat, FieldsTheFormatLacksKeepTheirValues) {
    int32_t count = 0;
    auto format = Compile("%HH24:%MI", &count);
    // Only the hour and minute are parsed; date, seconds and fraction must keep 2024-06-07, 3 and
    // 4.
    VRAXDateTime r = Record(2024, 6, 7, 1, 2, 3, 4);
    ASSERT_EQ(VRAXWVarcharToTS(P(u"10:20"), -1, format.data(), count, &r, -1), 0);
    EXPECT_TRUE(SameRecord(r, Record(2024, 6, 7, 10, 20, 3, 4)));
}

// A record, the what code selecting which fields VRAXCheckTS checks, and the expected result.
struct CheckCase {
    VRAXDateTime record;
    int32_t what;
    int32_t rc;
};

TEST(DataCnvFormat, CheckTable) {
    // With what 3 both date and time fields are checked: years 1..9999 (54 outside), the month
    // (55), the day against the month with the Gregorian leap rule (2100 refused, 2400 accepted,
    // day 0 refused, all 56), hour (57), minute (58) and second or fraction (59).
    // VRAXCNV_CHECK_DATE ignores hour 99, and VRAXCNV_CHECK_TIME ignores an all-zero date.
    const CheckCase cases[] = {
        {Record(2024, 2, 29, 23, 59, 59, 999999), 3, 0},
        {Record(1, 1, 1), 3, 0},
        {Record(9999, 12, 31), 3, 0},
        {Record(0, 1, 1), 3, 54},
        {Record(10000, 1, 1), 3, 54},
        {Record(2024, 0, 1), 3, 55},
        {Record(2023, 2, 29), 3, 56},
        {Record(2100, 2, 29), 3, 56},
        {Record(2400, 2, 29), 3, 0},
        {Record(2024, 6, 31), 3, 56},
        {Record(2024, 6, 0), 3, 56},
        {Record(2024, 1, 1, -1), 3, 57},
        {Record(2024, 1, 1, 0, 60), 3, 58},
        {Record(2024, 1, 1, 0, 0, 60), 3, 59},
        {Record(2024, 1, 1, 0, 0, 0, 1000000), 3, 59},
        {Record(2024, 1, 1, 99), VRAXCNV_CHECK_DATE, 0},
        {Record(0, 0, 0, 12), VRAXCNV_CHECK_TIME, 0},
    };
    for (const CheckCase &c : cases) {
        EXPECT_EQ(VRAXCheckTS(&c.record, c.what), c.rc)
            << c.record.year << "-" << c.record.month << "-" << c.record.day << " " << c.record.hour;
    }
    // A null record gives -1.
    EXPECT_EQ(VRAXCheckTS(nullptr, 3), -1);
}

}  // namespace
