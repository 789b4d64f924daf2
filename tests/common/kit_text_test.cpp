// The inline narrow text reads and writes of the provider kit against the
// data conversion library they stand in for: over awkward values, lengths,
// layouts, rooms and column lengths, both give the same code, the same
// characters and lengths, and leave the same bytes in the buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "VRAXDataCnv.h"
#include "kel/kit_text.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Texts of every length up to past four words, with a zero, a byte beyond
// ASCII or a 0x01 after a zero (a false mark of the word-wise zero search)
// at the places where the word-wise search changes words.
std::vector<std::string> AwkwardTexts() {
    std::vector<std::string> texts;
    for (int n = 1; n <= 50; ++n) {
        std::string plain;
        for (int i = 0; i < n; ++i) plain += static_cast<char>('a' + i % 26);
        texts.push_back(plain);
        for (int at : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, n - 17, n - 16, n - 9, n - 8, n - 2, n - 1}) {
            if (at < 0 || at >= n) continue;
            std::string zero = plain;
            zero[at] = '\0';
            texts.push_back(zero);
            if (at + 1 < n) {
                zero[at + 1] = '\x01';
                texts.push_back(zero);
            }
            std::string high = plain;
            high[at] = '\xFF';
            texts.push_back(high);
        }
    }
    texts.push_back(std::string(70, 'x'));
    texts.push_back(std::string(300, 'y') + std::string(1, '\0') + "z");
    texts.push_back(std::string(3, ' '));
    return texts;
}

ColumnDesc Column(int16_t type, int32_t length) {
    ColumnDesc column{};
    column.dataType = type;
    column.length = length;
    return column;
}

// A value's bytes in a buffer of exactly their size, so that a read past
// the given length is a sanitizer error; a value read without a length
// gets its terminator after them. offset shifts the start against the
// alignment of words.
struct Placed {
    Placed(const std::string &bytes, size_t offset, bool terminated)
        : storage(std::max<size_t>(offset + bytes.size() + (terminated ? 1 : 0), 1), 0) {
        if (!bytes.empty()) std::memcpy(storage.data() + offset, bytes.data(), bytes.size());
        data = storage.data() + offset;
    }
    Bytes storage;
    unsigned char *data;
};

std::string Prefixed(const std::string &text, uint16_t prefix) {
    std::string bytes(2, '\0');
    std::memcpy(bytes.data(), &prefix, 2);
    return bytes + text;
}

TEST(KitText, ReadNarrowTextIsTheLibrarysReading) {
    const int16_t types[] = {KEL_DT_CHAR,     KEL_DT_VARCHAR, KEL_DT_CHARZ, KEL_DT_WCHAR,
                             KEL_DT_WVARCHAR, KEL_DT_WCHARZ,  KEL_DT_INT32, KEL_DT_DATE_CHARZ,
                             0,               -1,             999};
    std::vector<std::string> values;
    for (const std::string &text : AwkwardTexts()) {
        values.push_back(text);
        if (text.size() % 4 != 1 && text.size() < 36) continue;
        const uint16_t n = static_cast<uint16_t>(text.size());
        // Prefixes that fit, fill, claim one byte more, claim nothing.
        for (uint16_t prefix : {n, uint16_t(n - 1), uint16_t(n + 1), uint16_t(0), uint16_t(0xFFFF)})
            values.push_back(Prefixed(text, prefix));
    }
    values.push_back("");
    values.push_back(std::string(1, '\0'));
    for (int16_t type : types) {
        for (const std::string &value : values) {
            const int32_t size = static_cast<int32_t>(value.size());
            for (int32_t srcLength : {size, size - 1, 1, 2, 0, -1, -5}) {
                if (srcLength > size) continue;
                for (size_t offset : {0, 3}) {
                    Placed at(value, offset, srcLength < 0);
                    auto where = [&] {
                        return testing::Message() << "type " << type << " bytes " << size
                                                  << " srcLength " << srcLength << " offset " << offset;
                    };
                    const char *want = reinterpret_cast<const char *>(1);
                    const char *got = want;
                    int32_t wantLength = -7, gotLength = -7;
                    const int32_t rc = VRAXCnv_NarrowText(type, at.data, srcLength, &want, &wantLength);
                    ASSERT_EQ(kel::kit::ReadNarrowText(type, at.data, srcLength, &got, &gotLength), rc)
                        << where();
                    ASSERT_EQ(got, want) << where();
                    ASSERT_EQ(gotLength, wantLength) << where();
                }
            }
        }
    }
    const char *text = nullptr;
    int32_t length = 0;
    EXPECT_EQ(kel::kit::ReadNarrowText(KEL_DT_CHARZ, nullptr, 4, &text, &length), -1);
    EXPECT_EQ(kel::kit::ReadNarrowText(KEL_DT_CHARZ, "abc", 4, nullptr, &length), -1);
    EXPECT_EQ(kel::kit::ReadNarrowText(KEL_DT_CHAR, "abc", 3, &text, nullptr), -1);
}

// The conversions a provider may hand to WriteWorkText: the narrow ones of
// every type that has one, and the UTF-16 ones of the narrow layouts.
std::vector<std::pair<int16_t, KELConvertFn>> Writers() {
    std::vector<std::pair<int16_t, KELConvertFn>> writers;
    for (int16_t type = -1; type <= 110; ++type) {
        ColumnDesc column = Column(type, 0);
        ConvertBlock narrow{};
        if (VRAXCnv_SetupNarrow(&column, &narrow) == 0 && narrow.fromWork)
            writers.push_back({type, narrow.fromWork});
    }
    for (int16_t type : {KEL_DT_CHAR, KEL_DT_VARCHAR, KEL_DT_CHARZ}) {
        ColumnDesc column = Column(type, 0);
        ConvertBlock wide{};
        if (VRAXCnv_SetupWide(&column, &wide) == 0) writers.push_back({type, wide.fromWork});
    }
    return writers;
}

// The narrow writers the kit recognises are the library's: otherwise the
// comparison below would only ever see the library twice.
TEST(KitText, KnowsTheLibrarysNarrowWriters) {
    const auto &known = kel::kit::text_detail::kNarrowWriters;
    const std::pair<int16_t, KELConvertFn> expected[] = {
        {KEL_DT_CHAR, known.fixed}, {KEL_DT_VARCHAR, known.varying}, {KEL_DT_CHARZ, known.terminated}};
    for (const auto &[type, fn] : expected) {
        ColumnDesc column = Column(type, 12);
        ConvertBlock block{};
        ASSERT_EQ(VRAXCnv_SetupNarrow(&column, &block), 0);
        EXPECT_NE(fn, nullptr);
        EXPECT_EQ(fn, block.fromWork) << type;
    }
}

TEST(KitText, WriteWorkTextIsTheLibrarysWriting) {
    std::vector<std::string> texts;
    for (const std::string &text : AwkwardTexts()) {
        // Every length, and the awkward bytes at a few of them.
        const bool plain = text.find_first_of(std::string("\0\x01\xFF", 3)) == std::string::npos;
        if (plain || text.size() == 9 || text.size() == 17 || text.size() > 36) texts.push_back(text);
    }
    texts.push_back("");
    for (const auto &[type, fromWork] : Writers()) {
        for (const std::string &text : texts) {
            const int32_t n = static_cast<int32_t>(text.size());
            // The work text, zero-padded far enough for a UTF-16 writer that
            // reads n units, or to a terminator.
            Bytes work(2 * text.size() + 8, 0);
            std::memcpy(work.data(), text.data(), text.size());
            const int32_t lengths[] = {n, n - 1, 1, 0, -1, -3};
            const int32_t columnLengths[] = {-1, 0, n - 1, n, n + 4, 300};
            const int32_t rooms[] = {-1, 0, 1, n - 1, n, n + 1, n + 2, n + 3, n + 9, 2 * n + 2, 700};
            for (int32_t length : lengths) {
                for (int32_t columnLength : columnLengths) {
                    ColumnDesc column = Column(type, columnLength);
                    for (int32_t room : rooms) {
                        for (int variant = 0; variant < 4; ++variant) {
                            // 0: as given; 1: no column; 2: no srcLength
                            // (zero-terminated); 3: no destination.
                            if (variant != 0 && (length != n || room != n + 1)) continue;
                            auto where = [&] {
                                return testing::Message()
                                       << "type " << type << " text " << n << " length " << length
                                       << " column " << columnLength << " room " << room
                                       << " variant " << variant;
                            };
                            const size_t size = static_cast<size_t>(room > 0 ? room : 1);
                            Bytes want(size, 0xA5), got(size, 0xA5);
                            int32_t wantIn = length, gotIn = length;
                            int32_t wantOut = -7, gotOut = -7;
                            const ColumnDesc *desc = variant == 1 ? nullptr : &column;
                            int32_t *wantLength = variant == 2 ? nullptr : &wantIn;
                            int32_t *gotLength = variant == 2 ? nullptr : &gotIn;
                            void *wantDst = variant == 3 ? nullptr : want.data();
                            void *gotDst = variant == 3 ? nullptr : got.data();
                            const int32_t rc =
                                fromWork(work.data(), wantLength, wantDst, room, &wantOut, desc);
                            ASSERT_EQ(kel::kit::WriteWorkText(fromWork, work.data(), gotLength, gotDst,
                                                              room, &gotOut, desc),
                                      rc)
                                << where();
                            ASSERT_EQ(gotOut, wantOut) << where();
                            ASSERT_EQ(gotIn, wantIn) << where();
                            ASSERT_EQ(got, want) << where();
                        }
                    }
                }
            }
        }
    }
}

// Without a place for the written length the library refuses the text;
// the kit does not write it either.
TEST(KitText, WriteWorkTextWithoutOutLengthIsRefusedAsByTheLibrary) {
    for (const auto &[type, fromWork] : Writers()) {
        ColumnDesc column = Column(type, 0);
        char want[16], got[16];
        std::memset(want, 'q', sizeof want);
        std::memset(got, 'q', sizeof got);
        int32_t wantIn = 3, gotIn = 3;
        const int32_t rc = fromWork("abc\0\0\0\0", &wantIn, want, sizeof want, nullptr, &column);
        EXPECT_EQ(kel::kit::WriteWorkText(fromWork, "abc\0\0\0\0", &gotIn, got, sizeof got, nullptr,
                                          &column),
                  rc)
            << type;
        EXPECT_EQ(std::memcmp(want, got, sizeof want), 0) << type;
    }
}

}  // namespace
