// Text encodings, trimming, number texts and token value texts.
#include "datacnv_support.h"

#include <gtest/gtest.h>

#include <climits>

using namespace cnvtest;

namespace {

// Each text goes from UTF-8 to UTF-16 and back and must come out byte for byte. The set covers the
// empty text and sequences of two, three and four bytes; the last needs two UTF-16 units. 32 units
// or bytes leave room for each text and its terminator.
TEST(DataCnvText, NarrowWideRoundTrip) {
    for (const std::string text : {"", "abc", "h\xC3\xA9llo", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80!"}) {
        kel_utf16 wide[32];
        ASSERT_EQ(VRAXCnv_NToW(text.c_str(), wide, 32), 0) << text;
        // The wide length is counted up to the terminator that NToW wrote, so a missing or
        // misplaced terminator shows up as a length that differs from kelhost's own conversion.
        EXPECT_EQ(W(wide, static_cast<int32_t>(std::char_traits<char16_t>::length(reinterpret_cast<const char16_t *>(wide)))), u16(text));
        char narrow[32];
        ASSERT_EQ(VRAXCnv_WToN(wide, narrow, 32), 0);
        EXPECT_EQ(std::string(narrow), text);
    }
}

// Long ASCII runs cross in blocks: a character outside ASCII before, inside
// and after a block, and a room that ends inside a run, keep the results of
// a character-by-character conversion.
TEST(DataCnvText, LongTextsWithCharactersOutsideAsciiAnywhere) {
    const std::string e = "\xC3\xA9";  // one unit, two bytes
    // The two-byte character goes at the first and last positions, and just before, at and just
    // after 8, 16 and 24.
    for (size_t at : {0, 1, 7, 8, 9, 15, 16, 17, 24, 31, 39}) {
        std::string text(40, 'a');
        // A repeating A to Z pattern replaces the 'a' fill, so a dropped, doubled or shifted
        // character changes the result.
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 26);
        text.replace(at, 1, e);  // 40 units, 41 bytes
        kel_utf16 wide[64];
        ASSERT_EQ(VRAXCnv_NToW(text.c_str(), wide, 64), 0) << at;
        EXPECT_EQ(W(wide, 40), u16(text)) << at;
        EXPECT_EQ(wide[40], 0);
        char narrow[64];
        ASSERT_EQ(VRAXCnv_WToN(wide, narrow, 64), 0) << at;
        EXPECT_EQ(std::string(narrow), text) << at;
        // Exactly room for the text and its terminator, and one unit less.
        Guarded wideFit(2 * 41), wideShort(2 * 40);
        EXPECT_EQ(VRAXCnv_NToW(text.c_str(), static_cast<kel_utf16 *>(wideFit.data()), 41), 0);
        EXPECT_EQ(VRAXCnv_NToW(text.c_str(), static_cast<kel_utf16 *>(wideShort.data()), 40), -1);
        // 42 bytes hold the 41 UTF-8 bytes and the terminator; 41 bytes miss the terminator by
        // one.
        Guarded narrowFit(42), narrowShort(41);
        EXPECT_EQ(VRAXCnv_WToN(wide, static_cast<char *>(narrowFit.data()), 42), 0);
        EXPECT_EQ(VRAXCnv_WToN(wide, static_cast<char *>(narrowShort.data()), 41), -1);
        // Refusals must also leave the bytes past the room untouched, or the guard bytes would
        // change.
        EXPECT_TRUE(wideFit.intact() && wideShort.intact() && narrowFit.intact() &&
                    narrowShort.intact());
    }
}

TEST(DataCnvText, EncodingsRefuseTooSmallBuffersWithoutOverrun) {
    U16 text = u16("h\xC3\xA9llo");  // 5 units, 6 bytes in UTF-8
    Guarded narrow(6);               // needs 7 with the terminator
    EXPECT_EQ(VRAXCnv_WToN(P(text), static_cast<char *>(narrow.data()), narrow.size()), -1);
    // After the refusal the first byte is 0, so the caller is left with an empty string rather
    // than a partial text.
    EXPECT_EQ(narrow.bytes()[0], 0);
    EXPECT_TRUE(narrow.intact());
    Guarded wide(10);  // 5 units need 12 bytes with the terminator
    // The room is given in units: 5 units, while 5 characters plus the terminator need 6.
    EXPECT_EQ(VRAXCnv_NToW("h\xC3\xA9llo", static_cast<kel_utf16 *>(wide.data()), 5), -1);
    EXPECT_TRUE(wide.intact());
    // A null source is refused with -1 instead of being read.
    EXPECT_EQ(VRAXCnv_WToN(nullptr, static_cast<char *>(narrow.data()), 6), -1);
}

TEST(DataCnvText, MalformedInputBecomesReplacementCharacter) {
    // 0xD800 is a high surrogate followed by 'b' rather than a low surrogate, so it stands alone.
    const kel_utf16 lone[] = {'a', 0xD800, 'b', 0};
    char narrow[16];
    ASSERT_EQ(VRAXCnv_WToN(lone, narrow, 16), 0);
    // The literal is split so that 'b' is not read as another hex digit of the escape before it;
    // EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(std::string(narrow), "a\xEF\xBF\xBD" "b");
    kel_utf16 wide[16];
    // \xC3 starts a two-byte sequence but '(' is not a continuation byte, so only the lead byte is
    // replaced and '(' is kept: 4 units.
    ASSERT_EQ(VRAXCnv_NToW("a\xC3(b", wide, 16), 0);
    EXPECT_EQ(W(wide, 4), u16("a\xEF\xBF\xBD(b"));
}

TEST(DataCnvText, WToBytesGivesUtf8AndLength) {
    U16 text = u16("A\xC3\xA9");
    uint8_t out[8];
    int32_t n = 0;
    // The length is given in units (2); n receives the UTF-8 byte count, 3, and no terminator is
    // counted.
    ASSERT_EQ(VRAXCnv_WToBytes(out, 8, P(text), 2, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Bytes(out, out + 3), Raw("A\xC3\xA9"));
    Guarded small(2);
    // 3 bytes do not fit in 2, so the call fails without writing past the room.
    EXPECT_EQ(VRAXCnv_WToBytes(static_cast<uint8_t *>(small.data()), 2, P(text), 2, &n), -1);
    EXPECT_TRUE(small.intact());
}

struct TrimCase {
    const char *text;
    int lead, trail;
    const char *expected;
};

// lead and trail pick which end is trimmed; a text of blanks trims to empty and an empty text
// stays empty.
TEST(DataCnvText, TrimTable) {
    const TrimCase cases[] = {
        {"  ab c  ", 1, 1, "ab c"}, {"  ab  ", 1, 0, "ab  "}, {"  ab  ", 0, 1, "  ab"},
        {"    ", 1, 1, ""},         {"", 1, 1, ""},         {"ab", 1, 1, "ab"},
    };
    for (const TrimCase &c : cases) {
        U16 wide = u16(c.text);
        int32_t n = static_cast<int32_t>(wide.size());
        ASSERT_EQ(VRAXCnv_TrimW(wide.data() ? reinterpret_cast<kel_utf16 *>(wide.data()) : nullptr,
                                &n, c.lead, c.trail), 0);
        EXPECT_EQ(wide.substr(0, n), u16(c.expected)) << c.text;
        // TrimW moves the kept text to the start and writes a terminator at the new length: for "
        // ab  " with lead only, n is 4 and position 4 holds 0.
        EXPECT_EQ(wide.c_str()[n], 0) << "terminator moved";
        std::string narrow = c.text;
        n = static_cast<int32_t>(narrow.size());
        ASSERT_EQ(VRAXCnv_TrimN(narrow.data(), &n, c.lead, c.trail), 0);
        EXPECT_EQ(narrow.substr(0, n), c.expected);
    }
    // Unterminated text: nothing beyond its length is read or written.
    char text[4] = {' ', 'x', ' ', ' '};
    int32_t n = 4;
    // " x  " trimmed at both ends keeps one character, moved to index 0.
    ASSERT_EQ(VRAXCnv_TrimN(text, &n, 1, 1), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(text[0], 'x');
}

struct IntCase {
    const char *text;
    int32_t start, count;
    int32_t rc;
    int64_t value;
};

// Count 0 reads up to the first non-digit; a non-zero count makes that span start at start and be
// all digits. A count of 11 on the 10-character texts is still accepted, so the span ends at the
// terminator. "98765" with start 1 and count 2 reads "87".
TEST(DataCnvNumbers, TextToInt32Table) {
    const IntCase cases[] = {
        {"123", 0, 0, 0, 123},
        {"-2147483648", 0, 11, 0, INT32_MIN},
        {"2147483647", 0, 11, 0, INT32_MAX},
        {"2147483648", 0, 11, -1, 0},
        {"12ab", 0, 0, 0, 12},  // count 0 stops at the first non-digit
        {"12ab", 0, 4, -1, 0},  // a counted span must be all digits
        {"ab12", 2, 2, 0, 12},
        {"98765", 1, 2, 0, 87},
        {"", 0, 0, -1, 0},
        {"-", 0, 0, -1, 0},
    };
    for (const IntCase &c : cases) {
        // -99 is a marker value; v is only checked when the call succeeds.
        int32_t v = -99;
        EXPECT_EQ(VRAXCnv_WTextToInt32(P(u16(c.text)), &v, c.start, c.count), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int64_t v64 = 0;
    // The most negative value parses, and the largest value plus one overflows and is refused; the
    // same holds for the unsigned maximum, and a minus sign is refused for unsigned text.
    EXPECT_EQ(VRAXCnv_WTextToInt64(P(u16("-9223372036854775808")), &v64, 0, 0), 0);
    EXPECT_EQ(v64, INT64_MIN);
    EXPECT_EQ(VRAXCnv_WTextToInt64(P(u16("9223372036854775808")), &v64, 0, 0), -1);
    uint64_t u64 = 0;
    EXPECT_EQ(VRAXCnv_WTextToUInt64(P(u16("18446744073709551615")), &u64, 0, 0), 0);
    EXPECT_EQ(u64, UINT64_MAX);
    EXPECT_EQ(VRAXCnv_WTextToUInt64(P(u16("18446744073709551616")), &u64, 0, 0), -1);
    EXPECT_EQ(VRAXCnv_WTextToUInt64(P(u16("-1")), &u64, 0, 0), -1);
}

TEST(DataCnvNumbers, NumberToText) {
    kel_utf16 out[24];
    // The width counts digits without the sign: -42 at width 5 gives "-00042". A width below the
    // digit count, such as 3 for the unsigned maximum, does not cut the number.
    ASSERT_EQ(VRAXCnv_Int64ToWText(-42, out, 24, 5), 0);
    EXPECT_EQ(kelhost::utf8(out), "-00042");
    ASSERT_EQ(VRAXCnv_Int64ToWText(0, out, 24, 0), 0);
    EXPECT_EQ(kelhost::utf8(out), "0");
    ASSERT_EQ(VRAXCnv_Int64ToWText(INT64_MIN, out, 24, 0), 0);
    EXPECT_EQ(kelhost::utf8(out), "-9223372036854775808");
    ASSERT_EQ(VRAXCnv_UInt64ToWText(UINT64_MAX, out, 24, 3), 0);
    EXPECT_EQ(kelhost::utf8(out), "18446744073709551615");
    // 8 bytes are 4 units; "1234" needs 5 with the terminator.
    Guarded small(8);  // 4 units: "1234" needs 5 with the terminator
    EXPECT_EQ(VRAXCnv_Int64ToWText(1234, static_cast<kel_utf16 *>(small.data()), 4, 0), -1);
    EXPECT_TRUE(small.intact());
}

struct TokenCase {
    int16_t type;
    Bytes value;
    int32_t length;
    const char *expected;
};

// Fixed-length types use the length argument, in bytes for the wide ones (6 bytes are 3 units).
// Varying types read a 2-byte length prefix, the Z types stop at their terminator, dates are
// written without validation, and the fraction 120000000 appears as six digits.
TEST(DataCnvToken, ValueTextsByType) {
    KELDate date{2024, 2, 29};
    KELTimestamp ts{2024, 1, 2, 3, 4, 5, 120000000};
    KELDate badDate{2024, 13, 40};  // shown as it is
    const TokenCase cases[] = {
        {KEL_DT_CHAR, Raw("AB  "), 4, "AB  "},
        {KEL_DT_DATE_CHAR, Raw("2024"), 4, "2024"},
        {KEL_DT_VARCHAR, Prefixed(Raw("h\xC3\xA9")), 0, "h\xC3\xA9"},
        {KEL_DT_CHARZ, RawZ("zt"), 0, "zt"},
        {KEL_DT_WCHAR, Wide(u"ab "), 6, "ab "},
        {KEL_DT_WVARCHAR, Prefixed(Wide(u"wv")), 0, "wv"},
        {KEL_DT_WCHARZ, WideZ(u"\u20ac"), 0, "\xE2\x82\xAC"},
        {KEL_DT_INT32, Of<int32_t>(-5), 0, "-5"},
        {KEL_DT_UINT32, Of<uint32_t>(4000000000u), 0, "4000000000"},
        {KEL_DT_INT16, Of<int16_t>(0), 0, "0"},
        {KEL_DT_UINT16, Of<uint16_t>(65535), 0, "65535"},
        {KEL_DT_INT64, Of<int64_t>(-7), 0, "-7"},
        {KEL_DT_DATE, Of(date), 0, "2024-02-29"},
        {KEL_DT_DATE, Of(badDate), 0, "2024-13-40"},
        {KEL_DT_TIMESTAMP, Of(ts), 0, "2024-01-02 03:04:05.120000"},
    };
    for (const TokenCase &c : cases) {
        kel_utf16 out[64];
        int32_t n = -1;
        // n receives the units written without the terminator, which must still follow them.
        ASSERT_EQ(VRAXCnv_ValueToWText(c.value.data(), c.type, c.length, out, 64, &n), 0) << c.type;
        EXPECT_EQ(utf8(W(out, n)), c.expected) << c.type;
        EXPECT_EQ(out[n], 0);
    }
}

TEST(DataCnvToken, CutTextAndUnknownType) {
    Bytes text = RawZ("abcdef");
    Guarded out(8);  // 4 units
    int32_t n = 0;
    // Six characters into 4 units: the call returns -1 but still writes the first 3 and the
    // terminator, and reports n as 3.
    EXPECT_EQ(VRAXCnv_ValueToWText(text.data(), KEL_DT_CHARZ, 0,
                                   static_cast<kel_utf16 *>(out.data()), 4, &n), -1);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(utf8(W(static_cast<kel_utf16 *>(out.data()), n)), "abc");
    EXPECT_TRUE(out.intact());
    int32_t v = 1;
    kel_utf16 buf[8];
    // Type codes 11 and 29 have no text form here, so both are refused.
    EXPECT_EQ(VRAXCnv_ValueToWText(&v, 11, 0, buf, 8, &n), -1);
    EXPECT_EQ(VRAXCnv_ValueToWText(&v, 29, 0, buf, 8, &n), -1);
}

}  // namespace
