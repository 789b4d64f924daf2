// The key schedule and the fixed tables, tested on the engine directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "col_state.h"
#include "col_tables.h"

namespace {

using namespace kel::col;

// Starts from a zero-initialised state with only the seed set, so each test sees what
// RunKeySchedule alone derives from that seed.
ColState Scheduled(uint32_t seed) {
    ColState st{};
    st.seed = seed;
    RunKeySchedule(&st);
    return st;
}

TEST(ColEngine, ArrangementTableHoldsEveryPermutationOnce) {
    std::set<std::string> rows;
    // Sorting each row to "\0\1\2\3" shows it is a permutation of four, and the set reaching 24
    // distinct rows shows all 24 permutations appear exactly once.
    for (int r = 0; r < 24; ++r) {
        std::string row(kArrangementTable[r], kArrangementTable[r] + 4);
        std::string sorted = row;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, std::string("\0\1\2\3", 4)) << r;
        // The first six rows keep position 3 fixed, so they are the six permutations of three, the
        // rows rowIndex6 (below 6) can pick.
        if (r < 6) {
            EXPECT_EQ(kArrangementTable[r][3], 3) << r;
        }
        rows.insert(row);
    }
    EXPECT_EQ(rows.size(), 24u);
}

TEST(ColEngine, EveryKeyGivesPermutationTablesAndFieldsInRange) {
    for (uint32_t h = 0; h < 4096; ++h) {
        ColState st = Scheduled(h);
        std::string digits(st.digits, st.digits + 10), letters(st.letters, st.letters + 26);
        std::sort(digits.begin(), digits.end());
        std::sort(letters.begin(), letters.end());
        ASSERT_EQ(digits, "0123456789") << h;
        ASSERT_EQ(letters, "abcdefghijklmnopqrstuvwxyz") << h;
        std::set<int> nibbles(st.nibbles, st.nibbles + 16);
        ASSERT_EQ(nibbles.size(), 16u) << h;
        ASSERT_LT(st.rowIndex6, 6);
        ASSERT_LE(st.rowIndex24, 20);
        ASSERT_LT(st.digitIndex, 10);
        ASSERT_LT(st.letterIndex, 26);
        ASSERT_TRUE(st.digitStep >= 3 && st.digitStep <= 6);
        ASSERT_TRUE(st.letterStep >= 9 && st.letterStep <= 16);
    }
}

// The swap chunk A picks which two digits of the source are written swapped.
TEST(ColEngine, SwapChunkOfTheDigitTable) {
    const int swappedAt[3] = {0, 4, 8};
    for (uint32_t a = 0; a < 3; ++a) {
        // A sits at bit 8 and up with every other bit zero, so a = 1 should swap source positions
        // 4 and 5.
        ColState st = Scheduled(a << 8);
        const int p = swappedAt[a];
        EXPECT_EQ(st.digits[p], kDigitSource[p + 1]) << a;
        EXPECT_EQ(st.digits[p + 1], kDigitSource[p]) << a;
    }
    // A = 3 counts as 0.
    EXPECT_EQ(Scheduled(3u << 8).digits[0], kDigitSource[1]);
}

TEST(ColEngine, SeedTextMixing) {
    uint32_t s = 5;
    MixSeedText(&s, "a");
    // Each counted character multiplies by 33 and adds its number: 'a' gives 1, 'A' gives 27.
    EXPECT_EQ(s, 33u * 5 + 1);
    s = 5;
    MixSeedText(&s, "A");
    EXPECT_EQ(s, 33u * 5 + 27);
    s = 5;
    MixSeedText(&s, "z9- \xC3\xA9");
    // Only two mixing steps are expected here: 'z' gives 5·33+26 = 191, then 191·33+9 = 6312.
    EXPECT_EQ(s, 33u * (33u * 5 + 26) + 9);
    EXPECT_EQ(LetterNumber(0x81), 0);
    EXPECT_EQ(LetterNumber(0xA9), 25);
    EXPECT_EQ(LetterNumber(0x8A), kNotALetter);
}

// Golden key of the fixed seed: these values must never change.
TEST(ColEngine, GoldenKeyOfTheFixedSeed) {
    ColState st = Scheduled(kFixedSeed);
    EXPECT_EQ(std::string(st.digits, st.digits + 10), "0764389125");
    EXPECT_EQ(std::string(st.letters, st.letters + 26), "kpzsfuiecjvrnlwaqxmgythobd");
    std::string nibbles;
    for (uint8_t n : st.nibbles) nibbles += "0123456789abcdef"[n];
    EXPECT_EQ(nibbles, "b30f14d8c9ea7625");
    EXPECT_EQ(kFixedSeed, 0x4AF90DB8u);
}

// Plain text: a two-digit group is written swapped, the first position
// taking the map of the second digit.
TEST(ColEngine, TwoDigitGroupIsSwappedInPlainText) {
    ColState st = Scheduled(kFixedSeed);
    kel_utf16 text[8] = {u'1', u'2', 0};
    ASSERT_EQ(TransformText(&st, text, 2, 8), 2);
    const int D = st.digitIndex, c = st.digitStep;
    const kel_utf16 o0 = st.digits[(D + 9 - 1) % 10];
    // Before any long run t is 0, so D moves by c+1 between the digits; with D = 3 and c = 4, o0
    // is digits[1] and o1 is digits[(8+7)%10] = digits[5].
    const kel_utf16 o1 = st.digits[((D + c + 1) % 10 + 9 - 2) % 10];
    EXPECT_EQ(text[0], o1);
    EXPECT_EQ(text[1], o0);
    // The same state in numeric text mode keeps the first group's order, and only its first digit
    // gets the zero guard.
    st.flags |= VRAX_COL_FLAG_NUMTEXT;
    kel_utf16 number[8] = {u'1', u'2', 0};
    TransformText(&st, number, 2, 8);
    EXPECT_EQ(number[0] == u'0' ? st.digits[(D + 9) % 10] : o0, number[0]);
    EXPECT_EQ(number[1], o1);
}

}  // namespace
