// Column operations of the text types 1..6 and the selection of pairs and
// option codes.
#include "datacnv_support.h"

#include <gtest/gtest.h>

using namespace cnvtest;

namespace {

// Zero-terminated types store one terminator byte (CHARZ) or two (WCHARZ) beyond what fromWork
// reports as written; fixed and prefixed types store none.
int32_t TerminatorBytes(int16_t type) {
    return type == KEL_DT_CHARZ ? 1 : type == KEL_DT_WCHARZ ? 2 : 0;
}

// One stored text value and its work text, used for both the wide and narrow round trips.
struct TextCase {
    int16_t type;
    int32_t length;  // column length
    Bytes value;     // column value (terminator included for zero-terminated types)
    // Expected work text in UTF-8; wide tests compare it as UTF-16.
    const char *work;
};

// CHAR keeps its trailing blanks in the work text. Prefixed values carry a length before the
// bytes. The WVARCHAR row has a character outside the BMP, stored as a surrogate pair in the
// column and as 4 bytes of UTF-8 in the work text.
const std::vector<TextCase> &TextCases() {
    static const std::vector<TextCase> cases = {
        {KEL_DT_CHAR, 5, Raw("ab   "), "ab   "},
        {KEL_DT_VARCHAR, 10, Prefixed(Raw("h\xC3\xA9")), "h\xC3\xA9"},
        {KEL_DT_CHARZ, 10, RawZ("x\xE2\x82\xAC"), "x\xE2\x82\xAC"},
        {KEL_DT_WCHAR, 3, Wide(u"ab "), "ab "},
        {KEL_DT_WVARCHAR, 10, Prefixed(Wide(u"\u20ac\U0001F600")), "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {KEL_DT_WCHARZ, 10, WideZ(u"\u00e9"), "\xC3\xA9"},
    };
    return cases;
}

TEST(DataCnvColumnText, WideRoundTrips) {
    for (const TextCase &c : TextCases()) {
        ColumnDesc column = Column(c.type, c.length);
        ConvertBlock block{};
        ASSERT_EQ(VRAXCnv_SetupWide(&column, &block), 0);
        kel_utf16 work[64];
        int32_t srcLength = static_cast<int32_t>(c.value.size());
        // n and written start at -1 so a call that did not set them would fail the comparisons.
        int32_t n = -1;
        ASSERT_EQ(block.toWork(c.value.data(), &srcLength, work, sizeof work, &n, &column), 0)
            << c.type;
        EXPECT_EQ(W(work, n), u16(c.work)) << c.type;
        // toWork also writes a zero unit after the n units it reports.
        EXPECT_EQ(work[n], 0);
        Guarded out(static_cast<int32_t>(c.value.size()));
        int32_t written = -1;
        ASSERT_EQ(block.fromWork(work, &n, out.data(), out.size(), &written, &column), 0) << c.type;
        // For zero-terminated types written excludes the terminator, while the buffer (the stored
        // size) has room for it: CHARZ "x€" is 5 bytes (1 + 3 + 1) and written is 4.
        EXPECT_EQ(written + TerminatorBytes(c.type), out.size()) << c.type;
        EXPECT_EQ(out.first(out.size()), c.value) << c.type;
        EXPECT_TRUE(out.intact());
    }
}

// Narrow setup succeeds for all six text types; the narrow work text is UTF-8, so wide columns are
// converted between UTF-16 and UTF-8.
TEST(DataCnvColumnText, NarrowRoundTrips) {
    for (const TextCase &c : TextCases()) {
        ColumnDesc column = Column(c.type, c.length);
        ConvertBlock block{};
        ASSERT_EQ(VRAXCnv_SetupNarrow(&column, &block), 0);
        char work[64];
        int32_t srcLength = static_cast<int32_t>(c.value.size());
        int32_t n = -1;
        ASSERT_EQ(block.toWork(c.value.data(), &srcLength, work, sizeof work, &n, &column), 0);
        EXPECT_EQ(std::string(work, n), c.work) << c.type;
        Guarded out(static_cast<int32_t>(c.value.size()));
        int32_t written = -1;
        ASSERT_EQ(block.fromWork(work, &n, out.data(), out.size(), &written, &column), 0) << c.type;
        EXPECT_EQ(out.first(out.size()), c.value) << c.type;
        EXPECT_TRUE(out.intact());
    }
}

// Both blocks use wide setup, so the work text is UTF-16 and n = 2 counts units. CHAR pads with
// blanks to 6 bytes (3 bytes of "ét" plus 3 blanks), while WCHAR's length 4 counts units, giving 2
// characters plus 2 blank units, 8 bytes in all.
TEST(DataCnvColumnText, FixedOutputIsPaddedToTheColumnLength) {
    ColumnDesc narrow = Column(KEL_DT_CHAR, 6);
    ColumnDesc wide = Column(KEL_DT_WCHAR, 4);
    ConvertBlock nb{}, wb{};
    ASSERT_EQ(VRAXCnv_SetupWide(&narrow, &nb), 0);
    ASSERT_EQ(VRAXCnv_SetupWide(&wide, &wb), 0);
    U16 work = u16("\xC3\xA9t");  // 2 characters, 3 bytes in UTF-8
    int32_t n = 2, written = 0;
    // One 8-byte buffer serves both calls; the CHAR write uses only its first 6 bytes.
    Guarded out(8);
    ASSERT_EQ(nb.fromWork(P(work), &n, out.data(), out.size(), &written, &narrow), 0);
    EXPECT_EQ(written, 6);
    EXPECT_EQ(out.first(6), Raw("\xC3\xA9t   "));
    ASSERT_EQ(wb.fromWork(P(work), &n, out.data(), out.size(), &written, &wide), 0);
    EXPECT_EQ(written, 8);
    EXPECT_EQ(out.first(8), Wide(u"\u00e9t  "));
    EXPECT_TRUE(out.intact());
}

struct ToWorkRefusal {
    int16_t type;
    Bytes value;
    int32_t srcLength;  // -2: the value's size
    int32_t dstSize;
    int32_t rc;
};

// oddWide holds 3 bytes of text, which is not a whole number of UTF-16 units for WVARCHAR.
TEST(DataCnvColumnText, ToWorkRefusals) {
    Bytes lying = Prefixed(Raw("abcde"));
    lying.resize(4);  // prefix claims 5 bytes, 2 given
    Bytes oddWide = Prefixed(Raw("abc"));
    // Empty input (zero length, a bare terminator or an empty prefixed value) gives 30. Malformed
    // UTF-8 (a stray 0xFF byte, an overlong form, a sequence cut off, an encoded surrogate) gives
    // -1. The last two rows need the terminator: 6 units plus 1 need 14 bytes where 10 are given,
    // and WCHARZ "abc" needs 8 bytes where 4 are given.
    const ToWorkRefusal cases[] = {
        {KEL_DT_CHAR, Raw("abc"), 0, 64, 30},
        {KEL_DT_CHARZ, RawZ(""), -2, 64, 30},
        {KEL_DT_WCHARZ, WideZ(u""), -2, 64, 30},
        {KEL_DT_VARCHAR, Prefixed(Raw("")), -2, 64, 30},
        {KEL_DT_VARCHAR, lying, -2, 64, -1},
        {KEL_DT_VARCHAR, Raw("a"), -2, 64, -1},  // shorter than its prefix
        {KEL_DT_WCHAR, Raw("abc"), -2, 64, -1},  // odd byte count
        {KEL_DT_WVARCHAR, oddWide, -2, 64, -1},
        {KEL_DT_CHAR, Raw("a\xFF"), -2, 64, -1},  // not UTF-8
        {KEL_DT_CHAR, Raw("\xC0\x80"), -2, 64, -1},  // overlong form
        {KEL_DT_CHARZ, RawZ("ab\xE2\x82"), -2, 64, -1},  // cut-off sequence
        {KEL_DT_VARCHAR, Prefixed(Raw("\xED\xA0\x80")), -2, 64, -1},  // encoded surrogate
        {KEL_DT_CHAR, Raw("abcdef"), -2, 10, -1}, // 6 units do not fit 5
        {KEL_DT_WCHARZ, WideZ(u"abc"), -2, 4, -1},
    };
    for (const ToWorkRefusal &c : cases) {
        // Every row uses column length 10, so only the value, source length and room decide the
        // result.
        ColumnDesc column = Column(c.type, 10);
        Guarded out(c.dstSize);
        EXPECT_EQ(ToWorkWide(column, c.value, c.srcLength, out), c.rc)
            << c.type << " case " << (&c - cases);
        EXPECT_TRUE(out.intact());
    }
}

// VRAXCnv_NarrowText finds, without copying, the characters the narrow
// toWork copies, and refuses what it refuses; other types are refused.
TEST(DataCnvColumnText, NarrowTextIsWhatNarrowToWorkReads) {
    Bytes lying = Prefixed(Raw("abcde"));
    lying.resize(4);
    // srcLength -1 is passed through as it stands; only -2 is resolved here.
    struct Case {
        int16_t type;
        Bytes value;
        int32_t srcLength;  // -2: the value's size
    } cases[] = {
        {KEL_DT_CHAR, Raw(" 4111 "), -2},
        {KEL_DT_CHAR, Raw("abc"), 0},
        {KEL_DT_CHAR, Raw("abc"), -1},
        {KEL_DT_CHAR, Raw("a\xFF\0b"), -2},          // bytes as they are, zero included
        {KEL_DT_VARCHAR, Prefixed(Raw("h\xC3\xA9")), -2},
        {KEL_DT_VARCHAR, Prefixed(Raw("")), -2},
        {KEL_DT_VARCHAR, lying, -2},
        {KEL_DT_VARCHAR, Raw("a"), -2},
        {KEL_DT_CHARZ, RawZ("david@example.com"), -2},
        {KEL_DT_CHARZ, RawZ("abcdef"), 3},           // stops at its length
        {KEL_DT_CHARZ, RawZ("abc"), -1},             // stops at the terminator
        {KEL_DT_CHARZ, RawZ(""), -2},
        {KEL_DT_WCHARZ, WideZ(u"abc"), -2},          // not a narrow type
        {KEL_DT_INT32, Raw("abcd"), -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " case " << (&c - cases));
        // Resolves the -2 sentinel to the value's size; any other length, including -1, is passed
        // on unchanged.
        const int32_t srcLength = c.srcLength == -2 ? static_cast<int32_t>(c.value.size()) : c.srcLength;
        const char *text = nullptr;
        // These starting values are read only when rc is 0, so a successful call must have
        // overwritten them.
        int32_t length = -7;
        const int32_t rc = VRAXCnv_NarrowText(c.type, c.value.data(), srcLength, &text, &length);
        ColumnDesc column = Column(c.type, 10);
        ConvertBlock block{};
        // NarrowText must refuse, with -1, every type that has no narrow toWork, and WCHARZ as
        // well: it has a narrow setup, but its stored bytes are UTF-16.
        if (VRAXCnv_SetupNarrow(&column, &block) != 0 || block.toWork == nullptr ||
            c.type == KEL_DT_WCHARZ) {
            EXPECT_EQ(rc, -1);
            continue;
        }
        char work[64];
        int32_t in = srcLength, n = 0;
        // The narrow toWork result is the reference: NarrowText must return the same code, whether
        // 0, 30 or -1.
        const int32_t want = block.toWork(c.value.data(), &in, work, sizeof work, &n, &column);
        ASSERT_EQ(rc, want);
        if (rc == 0) {
            EXPECT_EQ(std::string(text, length), std::string(work, n));
            // The text must point no earlier than the start of the source buffer, which is what
            // shows nothing was copied.
            EXPECT_GE(text, reinterpret_cast<const char *>(c.value.data()));
        }
    }
    const char *text = nullptr;
    int32_t length = 0;
    // A null source or a null text pointer gives -1.
    EXPECT_EQ(VRAXCnv_NarrowText(KEL_DT_CHARZ, nullptr, 4, &text, &length), -1);
    EXPECT_EQ(VRAXCnv_NarrowText(KEL_DT_CHARZ, "abc", 4, nullptr, &length), -1);
}

// Without a terminator, the source length of 4 alone ends the read at "abcd".
TEST(DataCnvColumnText, ZeroTerminatedSourceStopsAtItsLength) {
    ColumnDesc column = Column(KEL_DT_CHARZ, 10);
    ConvertBlock block{};
    ASSERT_EQ(VRAXCnv_SetupWide(&column, &block), 0);
    Bytes value = Raw("abcdef");  // no terminator: the length bounds the read
    int32_t srcLength = 4, n = 0;
    kel_utf16 work[16];
    ASSERT_EQ(block.toWork(value.data(), &srcLength, work, sizeof work, &n, &column), 0);
    EXPECT_EQ(W(work, n), u"abcd");
}

// Work is held as U16 so a row can carry an unpaired surrogate.
struct FromWorkRefusal {
    int16_t type;
    int32_t columnLength;
    U16 work;
    int32_t dstSize;
    int32_t rc;
};

// lone is 'a' followed by a low surrogate with no high surrogate before it; W(lone, 2) takes just
// those two units.
TEST(DataCnvColumnText, FromWorkRefusals) {
    const kel_utf16 lone[] = {'a', 0xDC00, 0};
    // Rows fail on either limit: the column length (CHAR 3 for "abcd", WVARCHAR 2 for "abc") or
    // the room, such as WCHAR length 3 padded to 6 bytes in 5, "€€" as 6 UTF-8 bytes in 5, or 6
    // bytes of "abc" plus its prefix in 7. Empty work text gives 30.
    const FromWorkRefusal cases[] = {
        {KEL_DT_CHAR, 3, u"abcd", 10, -1},     // longer than the column
        {KEL_DT_CHAR, 5, u"ab", 4, -1},        // the padded column does not fit
        {KEL_DT_CHARZ, 10, u"abcd", 3, -1},
        {KEL_DT_CHARZ, 3, u"abcd", 10, -1},
        {KEL_DT_CHARZ, 10, u"\u20ac\u20ac", 5, -1},  // 6 bytes
        {KEL_DT_VARCHAR, 10, u"abc", 4, -1},
        {KEL_DT_WCHAR, 3, u"ab", 5, -1},
        {KEL_DT_WVARCHAR, 2, u"abc", 100, -1},
        {KEL_DT_WVARCHAR, 10, u"abc", 7, -1},
        {KEL_DT_WCHARZ, 10, u"abc", 5, -1},
        {KEL_DT_CHAR, 10, W(lone, 2), 10, -1}, // lone surrogate has no UTF-8 form
        {KEL_DT_CHARZ, 10, u"", 10, 30},
        {KEL_DT_WCHAR, 10, u"", 20, 30},
    };
    for (const FromWorkRefusal &c : cases) {
        ColumnDesc column = Column(c.type, c.columnLength);
        Guarded out(c.dstSize);
        EXPECT_EQ(FromWorkWide(column, c.work, out), c.rc) << c.type << " case " << (&c - cases);
        EXPECT_TRUE(out.intact());
    }
}

// When the room holds exactly the characters, fromWork succeeds without a terminator, and reading
// back relies on the length. With one more unit of room the terminator is written.
TEST(DataCnvColumnText, ZeroTerminatedValueFillingItsRoomHasNoTerminator) {
    for (int16_t type : {KEL_DT_CHARZ, KEL_DT_WCHARZ}) {
        ColumnDesc column = Column(type, 10);
        ConvertBlock block{};
        ASSERT_EQ(VRAXCnv_SetupWide(&column, &block), 0);
        const int32_t unit = type == KEL_DT_CHARZ ? 1 : 2;
        Guarded exact(4 * unit);  // in place over a 4-character source
        int32_t n = 4, written = 0;
        ASSERT_EQ(block.fromWork(P(u"abcd"), &n, exact.data(), exact.size(), &written, &column), 0);
        EXPECT_EQ(written, 4 * unit);
        EXPECT_TRUE(exact.intact());
        // Read back: the length ends the value.
        kel_utf16 work[8];
        // The length written, not a terminator, ends the value read back.
        int32_t srcLength = written, chars = 0;
        ASSERT_EQ(block.toWork(exact.data(), &srcLength, work, sizeof work, &chars, &column), 0);
        EXPECT_EQ(W(work, chars), u"abcd");
        Guarded roomy(5 * unit);
        ASSERT_EQ(block.fromWork(P(u"abcd"), &n, roomy.data(), roomy.size(), &written, &column), 0);
        // For WCHARZ this checks only the first byte of the two-byte terminator.
        EXPECT_EQ(roomy.bytes()[4 * unit], 0);  // terminator written when it fits
    }
}

// A null length pointer makes fromWork read the work text up to its zero unit, here the literal's
// terminator.
TEST(DataCnvColumnText, ZeroTerminatedWorkTextWithoutLength) {
    ColumnDesc column = Column(KEL_DT_VARCHAR, 10);
    ConvertBlock block{};
    ASSERT_EQ(VRAXCnv_SetupWide(&column, &block), 0);
    Guarded out(12);
    int32_t written = 0;
    ASSERT_EQ(block.fromWork(P(u"xyz"), nullptr, out.data(), out.size(), &written, &column), 0);
    EXPECT_EQ(out.first(written), Prefixed(Raw("xyz")));
}

// For one type: the wide setup's result and option codes, then the narrow setup's result and
// option codes; the codes are checked only when the setup returns 0.
struct OptionCase {
    int16_t type;
    int32_t wideRc;
    uint8_t src, dst;
    int32_t narrowRc;
    uint8_t nsrc, ndst;
};

// Type 7 and types 14..28 get a wide pair with option codes 0,0 but no narrow pair. Types 11, 12,
// 29 and 100 are refused by both. In narrow form only types 3 and 6 get non-zero codes, and those
// are their wide codes in some order.
TEST(DataCnvSetup, PairsAndOptionCodes) {
    const OptionCase cases[] = {
        {1, 0, 11, 101, 0, 0, 0},    {2, 0, 12, 102, 0, 0, 0},   {3, 0, 15, 105, 0, 10, 10},
        {4, 0, 13, 103, 0, 0, 0},    {5, 0, 14, 104, 0, 0, 0},   {6, 0, 10, 10, 0, 105, 15},
        {7, 0, 0, 0, -1, 0, 0},      {8, 0, 16, 106, 0, 0, 0},   {9, 0, 18, 108, -1, 0, 0},
        {10, 0, 18, 108, -1, 0, 0},  {13, 0, 19, 109, 0, 0, 0},  {14, 0, 0, 0, -1, 0, 0},
        {15, 0, 0, 0, -1, 0, 0},     {16, 0, 0, 0, -1, 0, 0},    {17, 0, 0, 0, -1, 0, 0},
        {18, 0, 0, 0, -1, 0, 0},     {19, 0, 0, 0, -1, 0, 0},    {20, 0, 0, 0, -1, 0, 0},
        {21, 0, 0, 0, -1, 0, 0},     {22, 0, 0, 0, -1, 0, 0},    {23, 0, 0, 0, -1, 0, 0},
        {24, 0, 0, 0, -1, 0, 0},     {25, 0, 0, 0, -1, 0, 0},    {26, 0, 0, 0, -1, 0, 0},
        {27, 0, 0, 0, -1, 0, 0},     {28, 0, 0, 0, -1, 0, 0},    {101, 0, 17, 107, 0, 0, 0},
        {11, -1, 0, 0, -1, 0, 0},    {12, -1, 0, 0, -1, 0, 0},   {29, -1, 0, 0, -1, 0, 0},
        {100, -1, 0, 0, -1, 0, 0},
    };
    // format and formatCount are preset on the wide block only, and checked after both setups to
    // show setup leaves them as they were.
    int dummy = 0;
    for (const OptionCase &c : cases) {
        ColumnDesc column = Column(c.type, 10);
        ConvertBlock block{};
        block.format = &dummy;
        block.formatCount = 7;
        EXPECT_EQ(VRAXCnv_SetupWide(&column, &block), c.wideRc) << c.type;
        if (c.wideRc == 0) {
            EXPECT_EQ(block.srcOption, c.src) << c.type;
            EXPECT_EQ(block.dstOption, c.dst) << c.type;
            // Whenever wide setup succeeds, it sets both function pointers.
            EXPECT_NE(block.toWork, nullptr);
            EXPECT_NE(block.fromWork, nullptr);
        }
        ConvertBlock narrow{};
        EXPECT_EQ(VRAXCnv_SetupNarrow(&column, &narrow), c.narrowRc) << c.type;
        if (c.narrowRc == 0) {
            EXPECT_EQ(narrow.srcOption, c.nsrc) << c.type;
            EXPECT_EQ(narrow.dstOption, c.ndst) << c.type;
        }
        EXPECT_EQ(block.format, &dummy);  // the format fields are left alone
        EXPECT_EQ(block.formatCount, 7);
    }
    ConvertBlock block{};
    // A null column is refused with -1.
    EXPECT_EQ(VRAXCnv_SetupWide(nullptr, &block), -1);
}

}  // namespace
