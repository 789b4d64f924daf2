// The text walk against the walk it replaced (col_previous_walk.h), on the
// engine directly: every key of the seed, random options (numeric text
// mode, character set with its flags, fixed lengths, copy spans with and
// without literals, buffers with no room to spare) and random texts of
// awkward characters. UTF-16 text must give the previous walk's units; text
// of ASCII characters must give the same on its bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "col_previous_walk.h"

namespace {

using namespace kel::col;

// Characters the walk treats differently: digits (0 among them), letters of
// both cases (e and E too), separators, the codes that end numeric text
// mode without being letters, and characters beyond ASCII (a surrogate pair
// among them).
const std::u16string kAlphabet =
    u"0123456789aeEzAZmq  -.,/+{|}~\x7F\x80\xA3\xA9\xAA\xE9\x20AC\xFFFF\xD83D\xDE00";
constexpr int kAsciiCount = 30;  // kAlphabet's first characters, all ASCII
const std::u16string kLiteralUnits = u"xY7-\xE9";  // the last one beyond ASCII

struct Options {
    std::vector<CopyItem> items;
    std::vector<std::u16string> literals;
};

bool IsAscii(const std::u16string &s) {
    for (char16_t c : s)
        if (c >= 0x80) return false;
    return true;
}

class WalkCase {
public:
    WalkCase(std::mt19937 &gen, uint32_t seed, int maxLength = 40) {
        st_.seed = seed;
        RunKeySchedule(&st_);
        auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
        if (pick(3) == 0) st_.flags |= VRAX_COL_FLAG_NUMTEXT;
        if (pick(4) == 0) {
            st_.flags |= VRAX_COL_FLAG_CHARSET;
            if (pick(2)) st_.flags |= VRAX_COL_FLAG_UPPER;
            if (pick(2)) st_.flags |= VRAX_COL_FLAG_RTRIM;
            for (uint8_t &bits : st_.removeSet) bits = static_cast<uint8_t>(gen() & gen() & gen());
        }
        const int fixed = pick(6);
        st_.fixedLength = fixed == 0 ? 1 + pick(40) : fixed == 1 ? -1 : 0;
        // Copy spans in order, some with a literal (some of those not ASCII).
        int32_t at = pick(6);
        for (int n = pick(4); n > 0; --n) {
            CopyItem item{nullptr, at, 1 + pick(5)};
            literals_.emplace_back();
            if (pick(2)) {
                for (int k = 0; k < item.length; ++k) literals_.back() += kLiteralUnits[pick(kLiteralUnits.size() - (pick(4) ? 1 : 0))];
                literals_.back() += u'\0';
            }
            items_.push_back(item);
            at += item.length + pick(8);
        }
        for (size_t i = 0; i < items_.size(); ++i)
            items_[i].literal = literals_[i].empty() ? nullptr : reinterpret_cast<kel_utf16 *>(literals_[i].data());
        st_.copyItems = items_.empty() ? nullptr : items_.data();
        st_.copyCount = static_cast<int16_t>(items_.size());
        // Mostly ASCII texts, so that the narrow form is exercised often.
        const bool ascii = pick(3) != 0;
        for (int n = pick(maxLength + 1); n > 0; --n) text_ += kAlphabet[pick(ascii ? kAsciiCount : kAlphabet.size())];
    }

    bool LiteralsAscii() const {
        for (const std::u16string &l : literals_)
            if (!IsAscii(l)) return false;
        return true;
    }

    // Masks the text in a buffer of `spare` units more than the text and its
    // terminator (and the fixed length) need.
    template <typename Unit, typename F>
    std::u16string Mask(F transform, int32_t spare) const {
        const int32_t length = static_cast<int32_t>(text_.size());
        const int32_t capacity = std::max(length, st_.fixedLength) + 1 + spare;
        std::vector<Unit> buffer(static_cast<size_t>(capacity), Unit(0x55));
        std::copy(text_.begin(), text_.end(), buffer.begin());
        const int32_t n = transform(&st_, buffer.data(), length, capacity);
        if (n < 0 || n >= capacity) return u"<length out of range>";
        if (buffer[static_cast<size_t>(n)] != 0) return u"<not terminated>";
        std::u16string out;
        for (int32_t i = 0; i < n; ++i) out += static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(buffer[i]));
        return out;
    }

    const std::u16string &text() const { return text_; }
    std::string Describe() const {
        std::string d = "seed ";
        d += std::to_string(st_.seed);
        d += " flags ";
        d += std::to_string(st_.flags);
        d += " fixed ";
        d += std::to_string(st_.fixedLength);
        d += " copies ";
        d += std::to_string(items_.size());
        d += " text";
        for (char16_t c : text_) {
            d += ' ';
            d += std::to_string(static_cast<int>(c));
        }
        return d;
    }

private:
    ColState st_{};
    std::vector<CopyItem> items_;
    std::vector<std::u16string> literals_;
    std::u16string text_;
};

// The case masked by the previous walk, and by the walk on its UTF-16 units
// and, when it is ASCII with ASCII literals, on its bytes; *narrow says
// whether the bytes were masked.
void ExpectSameAsThePreviousWalk(const WalkCase &c, int32_t spare, bool *narrow) {
    auto previous = [](const ColState *st, kel_utf16 *t, int32_t n, int32_t cap) {
        return coltest::previous::PreviousTransformText(st, t, n, cap);
    };
    auto wide = [](const ColState *st, kel_utf16 *t, int32_t n, int32_t cap) { return TransformText(st, t, n, cap); };
    auto bytes = [](const ColState *st, char *t, int32_t n, int32_t cap) { return TransformText(st, t, n, cap); };
    const std::u16string expected = c.Mask<kel_utf16>(previous, spare);
    ASSERT_EQ(c.Mask<kel_utf16>(wide, spare), expected) << c.Describe();
    *narrow = IsAscii(c.text()) && c.LiteralsAscii();
    if (*narrow) {
        ASSERT_EQ(c.Mask<char>(bytes, spare), expected) << c.Describe();
    }
}

TEST(ColWalk, MatchesThePreviousWalkForEveryKeyOnWideAndNarrowText) {
    std::mt19937 gen(20261217);
    int narrowCases = 0;
    for (uint32_t key = 0; key < 4096; ++key) {
        for (int n = 0; n < 6; ++n) {
            const WalkCase c(gen, key | (gen() << 12));
            bool narrow = false;
            ExpectSameAsThePreviousWalk(c, static_cast<int32_t>(gen() % 4), &narrow);
            if (HasFatalFailure()) return;
            narrowCases += narrow;
        }
    }
    EXPECT_GT(narrowCases, 4096);  // the narrow form was exercised, not skipped
}

// Texts longer than a block of the walk (64 characters), so that groups
// cross from one block's classes and copied characters to the next, with
// and without room to spare at the buffer's end.
TEST(ColWalk, LongTextsAcrossBlocksMatchThePreviousWalk) {
    std::mt19937 gen(1217);
    for (uint32_t key = 0; key < 4096; key += 7) {
        const WalkCase c(gen, key | (gen() << 12), 300);
        bool narrow = false;
        ExpectSameAsThePreviousWalk(c, static_cast<int32_t>(gen() % 100), &narrow);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
