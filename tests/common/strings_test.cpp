/*
 * Tests the UTF-16 string helpers of kel/common.h: name normalising, case mapping, case-blind
 * comparison, character removal, length, bounded copying and UTF-8 decoding. W turns a narrow
 * literal into a wide buffer and N turns one back. In these tests, bytes such as \xe9 stand for
 * the Latin-1 character of the same value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kel/common.h"
#include "wide_text.h"

namespace {

using kel_test::N;
using kel_test::W;

// An unquoted name is upper-cased, including é, which becomes É. A name in double quotes is left
// exactly as given. A null name is accepted.
TEST(NormaliseName, UpperCasesUnlessQuoted) {
    auto plain = W("card_No\xe9");
    kel::NormaliseName(plain.data());
    EXPECT_EQ(N(plain.data()), "CARD_NO\xc9");
    auto quoted = W("\"card No\"");
    kel::NormaliseName(quoted.data());
    EXPECT_EQ(N(quoted.data()), "\"card No\"");
    kel::NormaliseName(nullptr);
}

// Mapping goes beyond Latin-1: ÿ (0xFF) pairs with 0x178. The no-partner list includes ß, the
// multiplication and division signs, 0x138 and a lone surrogate.
TEST(CaseMapping, AsciiLatin1AndLatinExtendedA) {
    const struct {
        kel_utf16 lower, upper;
    } pairs[] = {{u'a', u'A'}, {u'z', u'Z'}, {0xE9, 0xC9}, {0xFE, 0xDE}, {0xFF, 0x178},
                 {0x101, 0x100}, {0x107, 0x106}, {0x142, 0x141}, {0x148, 0x147},
                 {0x151, 0x150}, {0x17E, 0x17D}};
    for (const auto &p : pairs) {
        SCOPED_TRACE(p.lower);
        EXPECT_EQ(kel::ToUpperW(p.lower), p.upper);
        EXPECT_EQ(kel::ToLowerW(p.upper), p.lower);
    }
    // Characters without a partner stay.
    for (kel_utf16 c : {kel_utf16(u'1'), kel_utf16(0xDF), kel_utf16(0xF7), kel_utf16(0xD7),
                        kel_utf16(0x138), kel_utf16(0xD800)}) {
        EXPECT_EQ(kel::ToUpperW(c), c);
        EXPECT_EQ(kel::ToLowerW(c), c);
    }
    auto text = W("Hello \xc9t\xe9");
    kel::UpperW(text.data());
    EXPECT_EQ(N(text.data()), "HELLO \xc9T\xc9");
    kel::LowerW(text.data());
    EXPECT_EQ(N(text.data()), "hello \xe9t\xe9");
}

// The count limits the units compared: with 6, "Card_N" meets "CARD_N" and compares equal. A
// string is greater than its own prefix, null sorts below any text, and a count of 0 always
// compares equal. The narrow form folds ASCII only, so the UTF-8 bytes of é and É differ.
TEST(CompareNoCase, WideAndNarrow) {
    const auto a = W("Card_No"), b = W("CARD_NO"), c = W("CARD_NP"), d = W("CARD");
    EXPECT_EQ(kel::CompareNoCaseW(a.data(), b.data(), 256), 0);
    EXPECT_LT(kel::CompareNoCaseW(a.data(), c.data(), 256), 0);
    EXPECT_GT(kel::CompareNoCaseW(c.data(), a.data(), 256), 0);
    EXPECT_EQ(kel::CompareNoCaseW(a.data(), c.data(), 6), 0);   // up to a count
    EXPECT_GT(kel::CompareNoCaseW(a.data(), d.data(), 256), 0);
    EXPECT_EQ(kel::CompareNoCaseW(a.data(), c.data(), 0), 0);
    EXPECT_EQ(kel::CompareNoCaseW(nullptr, nullptr, 5), 0);
    EXPECT_LT(kel::CompareNoCaseW(nullptr, a.data(), 5), 0);

    EXPECT_EQ(kel::CompareNoCase("sqlServer", "SQLSERVER", 100), 0);
    EXPECT_NE(kel::CompareNoCase("\xc3\xa9", "\xc3\x89", 100), 0);  // UTF-8: ASCII folds only
    EXPECT_EQ(kel::CompareNoCase("abX", "ABy", 2), 0);
    EXPECT_GT(kel::CompareNoCase("b", nullptr, 2), 0);
}

// The result goes to work, or back into text when the last argument is 1 (in place if work is
// null). length receives the number of characters kept, for example 7 for "1234567". A null set
// removes nothing; a null text returns -1.
TEST(RemoveCharacters, DropsEveryCharacterOfTheSet) {
    auto text = W("12-34 56-7");
    const auto set = W("- ");
    std::vector<kel_utf16> work(text.size());
    int32_t length = -1;
    EXPECT_EQ(kel::RemoveCharacters(text.data(), &length, set.data(), work.data(), 0), 0);
    EXPECT_EQ(N(work.data()), "1234567");
    EXPECT_EQ(length, 7);
    EXPECT_EQ(N(text.data()), "12-34 56-7");  // untouched without write-back

    EXPECT_EQ(kel::RemoveCharacters(text.data(), &length, set.data(), work.data(), 1), 0);
    EXPECT_EQ(N(text.data()), "1234567");

    auto inPlace = W("--a--");
    EXPECT_EQ(kel::RemoveCharacters(inPlace.data(), &length, set.data(), nullptr, 1), 0);
    EXPECT_EQ(N(inPlace.data()), "a");
    EXPECT_EQ(length, 1);

    // Members outside ASCII, and characters outside ASCII that are no members.
    auto wide = W("\xe9t\xe9-\xe0 \xa4" "5");
    const auto wideSet = W("\xe9-");
    EXPECT_EQ(kel::RemoveCharacters(wide.data(), &length, wideSet.data(), nullptr, 1), 0);
    EXPECT_EQ(N(wide.data()), "t\xe0 \xa4" "5");
    EXPECT_EQ(length, 5);

    auto noSet = W("a-b");
    EXPECT_EQ(kel::RemoveCharacters(noSet.data(), &length, nullptr, nullptr, 1), 0);
    EXPECT_EQ(N(noSet.data()), "a-b");
    EXPECT_EQ(kel::RemoveCharacters(nullptr, &length, set.data(), nullptr, 1), -1);
}

// WLen counts units, and a null string counts 0. CopyW writes at most room-1 characters plus a
// terminator: room 4 gives "abc" and leaves out[4] alone. A null source writes an empty string,
// and room 0 writes nothing.
TEST(Strings, LengthAndBoundedCopies) {
    const auto text = W("abcdef");
    EXPECT_EQ(kel::WLen(text.data()), 6u);
    EXPECT_EQ(kel::WLen(nullptr), 0u);

    kel_utf16 out[5];
    std::fill(std::begin(out), std::end(out), 0x7777);
    kel::CopyW(text.data(), out, 4);
    EXPECT_EQ(N(out), "abc");
    EXPECT_EQ(out[4], 0x7777);
    kel::CopyW(nullptr, out, 4);
    EXPECT_EQ(out[0], 0);
    kel::CopyW(text.data(), out, 0);  // no room: nothing written
    EXPECT_EQ(out[0], 0);
}

// The 4-byte UTF-8 sequence becomes the surrogate pair D83D DE00. With room 3 the pair and a
// terminator do not fit after "a", so decoding stops there. A malformed byte becomes U+FFFD. Room
// 4 keeps three characters plus a terminator.
TEST(Strings, AsciiToWDecodesUtf8WithinTheRoom) {
    kel_utf16 out[8];
    std::fill(std::begin(out), std::end(out), 0x7777);
    kel::AsciiToW("VRAXMGR", out, 8);
    EXPECT_EQ(N(out), "VRAXMGR");

    kel::AsciiToW("caf\xc3\xa9", out, 8);
    EXPECT_EQ(N(out), "caf\xe9");

    kel::AsciiToW("a\xf0\x9f\x98\x80", out, 8);  // U+1F600: a surrogate pair
    EXPECT_EQ(out[1], 0xD83D);
    EXPECT_EQ(out[2], 0xDE00);
    EXPECT_EQ(out[3], 0);

    kel::AsciiToW("a\xf0\x9f\x98\x80", out, 3);  // the pair does not fit whole
    EXPECT_EQ(N(out), "a");

    kel::AsciiToW("x\xff", out, 8);  // malformed byte
    EXPECT_EQ(out[1], 0xFFFD);

    std::fill(std::begin(out), std::end(out), 0x7777);
    kel::AsciiToW("abcdefghij", out, 4);
    EXPECT_EQ(N(out), "abc");
    EXPECT_EQ(out[4], 0x7777);
}

}  // namespace
