// Textual date columns (17, 18, 25..28) <-> the 20-byte date-time record,
// by the column's compiled format or the default format.
#include "datacnv_support.h"

#include <gtest/gtest.h>

using namespace cnvtest;

namespace {

struct DateTextCase {
    int16_t type;
    int32_t length;
    const char *format;  // null: the ConvertBlock has no format
    Bytes value;
    VRAXDateTime record;
};

// Each case decodes its bytes with toWork into a 20-byte record and compares it with SameRecord,
// then renders the record with fromWork into a buffer exactly as long as the original bytes, so
// the rendering must match byte for byte, trailing blanks included. For example, "05-MAR-2024   "
// fills all 14 bytes of its CHAR column.
TEST(DataCnvColumnDate, RoundTripsThroughTheRecord) {
    const DateTextCase cases[] = {
        {KEL_DT_DATE_CHARZ, 30, nullptr, RawZ("2024-03-05-10.11.12.123456"),
         Record(2024, 3, 5, 10, 11, 12, 123456)},
        {KEL_DT_DATE_WCHARZ, 30, "%DD/%MM/%YYYY", WideZ(u"29/02/2024"), Record(2024, 2, 29)},
        {KEL_DT_DATE_CHAR, 14, "%DD-%MON-%YYYY", Raw("05-MAR-2024   "), Record(2024, 3, 5)},
        {KEL_DT_DATE_VARCHAR, 30, "%YYYYMMDD", Prefixed(Raw("2024MMDD")), Record(2024, 1, 1)},
        {KEL_DT_DATE_WCHAR, 10, "%HH:%MI %AM", Wide(u"01:05 PM  "), Record(0, 1, 1, 13, 5)},
        {KEL_DT_DATE_WVARCHAR, 30, "%YY-%MM-%DD", Prefixed(Wide(u"49-12-31")), Record(2049, 12, 31)},
    };
    for (const DateTextCase &c : cases) {
        int32_t count = 0;
        std::vector<VRAXFormatEntry> format;
        ConvertBlock block{};
        // Only cases with a format compile one, and the count must be above zero before the block
        // takes it; otherwise the block stays zero-initialized and the column's default format
        // applies.
        if (c.format) {
            format = Compile(c.format, &count);
            ASSERT_GT(count, 0) << c.format;
            block.format = format.data();
            block.formatCount = count;
        }
        ColumnDesc column = Column(c.type, c.length, 0, 0, &block);
        // The block is zero-initialized, so its toWork and fromWork are only callable after this
        // setup. It runs after the format is attached.
        ASSERT_EQ(VRAXCnv_SetupWide(&column, &block), 0);
        int32_t srcLength = static_cast<int32_t>(c.value.size()), n = 0;
        Guarded record(20);
        // srcLength is passed by pointer, the room is the 20 bytes of the record, and n receives
        // the count written, which must be exactly 20.
        ASSERT_EQ(block.toWork(c.value.data(), &srcLength, record.data(), 20, &n, &column), 0)
            << c.type;
        EXPECT_EQ(n, 20);
        VRAXDateTime r;
        std::memcpy(&r, record.data(), sizeof r);
        EXPECT_TRUE(SameRecord(r, c.record)) << c.type;
        EXPECT_TRUE(record.intact());
        Guarded out(static_cast<int32_t>(c.value.size()));
        // zero is the record length given to fromWork. A value of 0 is accepted here, while 12 is
        // refused with -1 further down.
        int32_t zero = 0, written = 0;
        ASSERT_EQ(block.fromWork(&r, &zero, out.data(), out.size(), &written, &column), 0) << c.type;
        EXPECT_EQ(out.first(out.size()), c.value) << c.type;
        EXPECT_TRUE(out.intact());
    }
}

struct DateRefusal {
    int16_t type;
    Bytes value;
    int32_t dstSize;
    int32_t rc;
};

// The codes tell the cases apart: 56 for a day that does not exist (29 February 2023), 57 for hour
// 24, and 30 for empty or all-blank text. Text in another layout, or a 19-byte room for the
// 20-byte record, gives -1.
TEST(DataCnvColumnDate, ToRecordRefusals) {
    const DateRefusal cases[] = {
        {KEL_DT_DATE_CHARZ, RawZ("2023-02-29-10.11.12.000000"), 20, 56},
        {KEL_DT_DATE_CHARZ, RawZ("2024-02-29-24.00.00.000000"), 20, 57},
        {KEL_DT_DATE_CHARZ, RawZ("2024-02-29 10:11:12"), 20, -1},
        {KEL_DT_DATE_CHARZ, RawZ(""), 20, 30},
        {KEL_DT_DATE_CHAR, Raw("     "), 20, 30},
        {KEL_DT_DATE_CHARZ, RawZ("2024-03-05-10.11.12.123456"), 19, -1},
        {KEL_DT_DATE_WVARCHAR, Prefixed(Wide(u"")), 20, 30},
    };
    for (const DateRefusal &c : cases) {
        ColumnDesc column = Column(c.type, 30);
        Guarded out(c.dstSize);
        EXPECT_EQ(ToWorkWide(column, c.value, -2, out), c.rc) << "case " << (&c - cases);
        EXPECT_TRUE(out.intact());
    }
}

// With the default format the record renders as 26 characters, so a 25-byte buffer is refused with
// -1. A column declared 20 long and a record length of 12 are refused the same way, and an
// impossible date gives 56 as on the way in.
TEST(DataCnvColumnDate, FromRecordRefusals) {
    ColumnDesc column = Column(KEL_DT_DATE_CHARZ, 30);
    ConvertBlock block{};
    ASSERT_EQ(VRAXCnv_SetupWide(&column, &block), 0);
    VRAXDateTime bad = Record(2023, 2, 29);
    Guarded out(40);
    int32_t zero = 0, n = 0;
    EXPECT_EQ(block.fromWork(&bad, &zero, out.data(), out.size(), &n, &column), 56);
    VRAXDateTime good = Record(2024, 2, 29);
    Guarded small(25);  // 26 characters
    EXPECT_EQ(block.fromWork(&good, &zero, small.data(), small.size(), &n, &column), -1);
    EXPECT_TRUE(small.intact());
    ColumnDesc narrowColumn = Column(KEL_DT_DATE_CHARZ, 20);  // the column is too short
    EXPECT_EQ(block.fromWork(&good, &zero, out.data(), out.size(), &n, &narrowColumn), -1);
    int32_t shortRecord = 12;
    EXPECT_EQ(block.fromWork(&good, &shortRecord, out.data(), out.size(), &n, &column), -1);
    EXPECT_TRUE(out.intact());
}

// Narrow textual date columns take the rendered text without a UTF-16 step
// where the format allows it: the bytes are those of the UTF-16 rendering
// encoded as UTF-8, laid out by the column's type, also when the room is too
// small (-1, with as much of the text as fitted).
TEST(DataCnvColumnDate, NarrowColumnsWriteTheWideRenderingAsUtf8) {
    const char *formats[] = {"%DD/%MM/%YYYY %HH24:%MI:%SS:%FFFFFF", "%DD-%MON-%YY %HH:%MI %AM",
                             "%DD\xc2\xb7%MM\xc2\xb7%YYYY %HH24h"};
    // Three of these records are not valid dates or times: 29 February 2023, month 13 and hour 24.
    // A narrow column must refuse them with the same code as the wide column and leave its buffer
    // untouched.
    const VRAXDateTime records[] = {Record(2024, 2, 29, 23, 59, 59, 999999),
                                    Record(2023, 2, 29), Record(2024, 13, 1),
                                    Record(2024, 1, 1, 24)};
    for (const char *f : formats) {
        int32_t count = 0;
        auto format = Compile(f, &count);
        ASSERT_GT(count, 0) << f;
        ConvertBlock block{};
        block.format = format.data();
        block.formatCount = count;
        for (const VRAXDateTime &record : records) {
            // The reference: the UTF-16 rendering and the checks of fromWork.
            ColumnDesc wideColumn = Column(KEL_DT_DATE_WCHARZ, 0, 0, 0, &block);
            ConvertBlock wideBlock = block;
            ASSERT_EQ(VRAXCnv_SetupWide(&wideColumn, &wideBlock), 0);
            Guarded wideOut(200);
            int32_t zero = 0, wideN = 0;
            const int32_t wideRc =
                wideBlock.fromWork(&record, &zero, wideOut.data(), 200, &wideN, &wideColumn);
            // wideN counts bytes, two per UTF-16 unit, so wideN / 2 units are taken and re-encoded
            // as the expected UTF-8 bytes.
            const std::string text =
                wideRc == 0 ? utf8(W(reinterpret_cast<const kel_utf16 *>(wideOut.data()), wideN / 2))
                            : "";
            const int32_t n = static_cast<int32_t>(text.size());
            for (const int16_t type : {KEL_DT_DATE_CHARZ, KEL_DT_DATE_CHAR, KEL_DT_DATE_VARCHAR}) {
                const int32_t prefix = type == KEL_DT_DATE_VARCHAR ? 2 : 0;
                // Refused records: any room; rendered ones: one byte short, exact, ample.
                const int32_t base = wideRc == 0 ? n + prefix : 41;
                for (const int32_t room : {base - 1, base, base + 3}) {
                    const std::string what = std::string(f) + " type " + std::to_string(type) +
                                             " room " + std::to_string(room);
                    ColumnDesc column = Column(type, 0, 0, 0, &block);
                    ConvertBlock narrowBlock = block;
                    ASSERT_EQ(VRAXCnv_SetupWide(&column, &narrowBlock), 0);
                    Guarded out(room);
                    std::memset(out.data(), 'x', static_cast<size_t>(room));
                    int32_t written = 0;
                    const int32_t rc =
                        narrowBlock.fromWork(&record, &zero, out.data(), room, &written, &column);
                    EXPECT_TRUE(out.intact()) << what;
                    if (wideRc != 0) {
                        EXPECT_EQ(rc, wideRc) << what;
                        EXPECT_EQ(out.first(room), Bytes(static_cast<size_t>(room), 'x')) << what;
                        continue;
                    }
                    // When the room is short, only the text is written, as far as it fits, and the
                    // prefix bytes stay 'x'. For example, with n = 19 and a VARCHAR room of 20,
                    // fits is 18, bytes 2 to 19 hold text and bytes 0 and 1 are untouched.
                    const int32_t fits = room - prefix < n ? room - prefix : n;
                    Bytes expected(static_cast<size_t>(room), 'x');
                    std::memcpy(expected.data() + prefix, text.data(), static_cast<size_t>(fits));
                    if (room - prefix < n) {
                        EXPECT_EQ(rc, -1) << what;
                        EXPECT_EQ(out.first(room), expected) << what;
                        continue;
                    }
                    ASSERT_EQ(rc, 0) << what;
                    EXPECT_EQ(written, n + prefix) << what;
                    if (prefix) {
                        // The VARCHAR prefix is the byte count as a 2-byte integer, copied in host
                        // byte order.
                        const uint16_t length = static_cast<uint16_t>(n);
                        std::memcpy(expected.data(), &length, 2);
                    }
                    // CHARZ gets a terminator only when the room exceeds n. At exact room the call
                    // still succeeds without one, and written counts the text and prefix, never
                    // the terminator. CHAR columns here have length 0, so no blank padding is
                    // expected and the rest of the buffer stays 'x'.
                    if (type == KEL_DT_DATE_CHARZ && n < room) expected[static_cast<size_t>(n)] = 0;
                    EXPECT_EQ(out.first(room), expected) << what;
                }
            }
        }
    }
}

}  // namespace
