// Short narrow values that only the walk changes are masked straight into
// their target (TransformTextInto). The result must be the work-buffer
// walk's (TransformText) for every key and every kind of text, with nothing
// written past the text, whatever the source holds past it, and the source
// left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "col_state.h"

namespace {

using namespace kel::col;

// Bytes the source may hold past the text: anything, bytes beyond ASCII and
// letters and digits (which must not extend a run) included.
char JunkByte(std::mt19937 &gen) { return static_cast<char>(gen() & 0xFF); }

// Texts of the kinds the walk treats differently: free text of words,
// digits mixed with letters, one long run of letters, numbers, and any
// ASCII characters (controls, DEL and separators among them).
std::string MakeText(std::mt19937 &gen, int kind, int length) {
    auto pick = [&](const char *set) { return set[gen() % std::char_traits<char>::length(set)]; };
    std::string t;
    while (static_cast<int>(t.size()) < length) {
        switch (kind) {
        case 0:  // words and spaces
            t += gen() % 6 == 0 ? ' ' : pick("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
            break;
        case 1:
            t += pick("a1B2c3Zz09 -e");
            break;
        case 2:
            t += pick("eEaAzZqQ");
            break;
        case 3:
            t += pick("0123456789.,-+");
            break;
        default:
            t += static_cast<char>(1 + gen() % 127);
            break;
        }
    }
    return t;
}

struct Masked {
    std::string text;
    std::string error;
};

// The text masked by the work-buffer walk.
std::string ByWorkBuffer(const ColState &st, const std::string &text) {
    std::vector<char> work(text.begin(), text.end());
    work.resize(text.size() + 1 + 16, 'w');
    const int32_t n = TransformText(&st, work.data(), static_cast<int32_t>(text.size()),
                                    static_cast<int32_t>(work.size()));
    if (n != static_cast<int32_t>(text.size())) return "<length changed>";
    return std::string(work.data(), text.size());
}

// The text masked into a target with a guard past it; the
// source is a buffer of exactly the text's bytes (a read past them is
// caught by the address sanitizer), or the text in a larger buffer with
// junk past it (which must not change the result).
Masked Directly(const ColState &st, const std::string &text, std::mt19937 &gen, bool exact) {
    const size_t readable = exact ? text.size() : 80;
    std::vector<char> source(readable);  // its capacity: exactly these bytes
    for (char &c : source) c = JunkByte(gen);
    std::copy(text.begin(), text.end(), source.begin());
    const std::vector<char> sourceBefore = source;
    constexpr size_t kGuard = 8;
    std::vector<char> out(text.size() + kGuard, '#');
    Masked m{"", ""};
    if (!TransformTextInto(&st, source.data(), static_cast<int32_t>(text.size()), out.data())) m.error += "refused; ";
    m.text.assign(out.data(), text.size());
    if (source != sourceBefore) m.error += "source written; ";
    if (std::string(out.data() + text.size(), kGuard) != std::string(kGuard, '#')) m.error += "written past the text; ";
    return m;
}

std::string Describe(uint32_t seed, const std::string &text) {
    std::string d = "seed " + std::to_string(seed) + " text";
    for (unsigned char c : text) d += ' ' + std::to_string(c);
    return d;
}

TEST(ColDirectWalk, MatchesTheWorkBufferWalkForEveryKey) {
    std::mt19937 gen(20261217);
    // Around the two sizes the codes are read in (texts of up to 48 and up
    // to 76 characters), the vector the short ones are padded to, the words
    // read back from the text's end and the word stores there.
    const int kLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 17, 31, 32, 33, 43, 44, 45, 47, 48, 49, 60, 64, 72, 73, 75, 76};
    for (uint32_t key = 0; key < 4096; ++key) {
        ColState st{};
        st.seed = key | (gen() << 12);
        st.fixedLength = key % 2 == 0 ? 0 : -1;  // neither changes the length
        RunKeySchedule(&st);
        ASSERT_TRUE(WalksOnly(&st));
        for (int n = 0; n < 3; ++n) {
            const int length = n == 0 ? kLengths[gen() % std::size(kLengths)] : 1 + static_cast<int>(gen() % kDirectLength);
            const std::string text = MakeText(gen, static_cast<int>(gen() % 5), length);
            const Masked direct = Directly(st, text, gen, n != 2);
            ASSERT_EQ(direct.error, "") << Describe(st.seed, text);
            ASSERT_EQ(direct.text, ByWorkBuffer(st, text)) << Describe(st.seed, text);
        }
    }
}

// A character beyond ASCII anywhere (in every vector the characters are
// read in, the overlapping last one included) refuses the text before
// anything is written: the value then goes through UTF-16.
TEST(ColDirectWalk, RefusesTextBeyondAsciiWritingNothing) {
    ColState st{};
    st.seed = 20261217;
    RunKeySchedule(&st);
    std::mt19937 gen(7);
    const int kLengths[] = {1, 5, 15, 16, 17, 36, 47, 48, 49, 64, 76};
    for (int length : kLengths) {
        for (int at : {0, length / 2, length - 1, std::max(0, length - 16), std::min(length - 1, 16)}) {
            for (unsigned char high : {0x80, 0xC3, 0xFF}) {
                std::string text = MakeText(gen, 0, length);
                text[static_cast<size_t>(at)] = static_cast<char>(high);
                const std::vector<char> source(text.begin(), text.end());
                std::vector<char> out(text.size() + 4, '#');
                EXPECT_FALSE(TransformTextInto(&st, source.data(), length, out.data())) << length << " at " << at;
                EXPECT_EQ(std::string(out.begin(), out.end()), std::string(out.size(), '#')) << length << " at " << at;
            }
        }
    }
}

// Every state but the plain one needs more than the walk.
TEST(ColDirectWalk, OnlyPlainStatesWalkOnly) {
    struct Case {
        const char *name;
        uint8_t flags;
        int32_t fixedLength;
        int16_t copies;
        bool walksOnly;
    };
    const Case kCases[] = {
        {"plain", 0, 0, 0, true},
        {"own length", 0, -1, 0, true},
        {"numeric text", VRAX_COL_FLAG_NUMTEXT, 0, 0, false},
        {"character set", VRAX_COL_FLAG_CHARSET, 0, 0, false},
        {"fixed length", 0, 12, 0, false},
        {"copy span", 0, 0, 1, false},
    };
    CopyItem item{nullptr, 0, 1};
    for (const Case &c : kCases) {
        ColState st{};
        st.flags = c.flags;
        st.fixedLength = c.fixedLength;
        if (c.copies) {
            st.copyItems = &item;
            st.copyCount = c.copies;
        }
        EXPECT_EQ(WalksOnly(&st), c.walksOnly) << c.name;
    }
}

}  // namespace
