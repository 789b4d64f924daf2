// United Kingdom: the written forms, MaskNINO and RandomNINO, through the
// framework and directly.
#include <gtest/gtest.h>

#include <set>

#include "kel_host.h"
#include "nid_test_util.h"
#include "united_kingdom.h"

using namespace nidtest;

namespace {

// Parameters are (operand id, value) pairs; the empty default leaves every UK option at the
// instance default.
NidSetup Uk(std::vector<std::pair<uint16_t, int32_t>> params = {}) {
    NidSetup s;
    s.country = "UK";
    s.params = std::move(params);
    return s;
}

// Converts a NUL-terminated UTF-16 result to UTF-8 text so it can be compared with string
// literals.
std::string Wide(const kel_utf16 *w) { return kelhost::utf8(w); }

}  // namespace

// UkPrefixPlace gives a prefix's index in the prefix table, or -1 when the pair is not in it; the
// lower-case 'z','y' pair maps to the last index, so case is ignored in the lookup.
TEST(NidUkNumbers, PrefixTable) {
    EXPECT_EQ(nid::UkPrefixPlace('A', 'A'), 0);
    EXPECT_EQ(nid::UkPrefixPlace('z', 'y'), nid::kUkPrefixCount - 1);
    EXPECT_EQ(nid::UkPrefixPlace('D', 'A'), -1);
    EXPECT_EQ(nid::UkPrefixPlace('Q', 'Q'), -1);
}

TEST(NidUkNumbers, MaskNeverGivesZeroDigitsAndKeepsTheSuffix) {
    std::set<std::string> results;
    for (const char *prefix : {"AA", "AB", "JC", "ZY", "nw"}) {
        // Stepping by 7919 gives 127 digit patterns per prefix; n of 0 is replaced by 000001
        // because a source with all-zero digits is refused with NID_ERR_UK_NUMBER.
        for (int n = 0; n < 1000000; n += 7919) {
            char digits[8];
            // The buffer needs seven bytes for six digits and the NUL.
            std::snprintf(digits, sizeof digits, "%06d", n == 0 ? 1 : n);
            const std::string source = std::string(prefix) + digits + "c";
            kelhost::U16 w = kelhost::u16(source);
            kel_utf16 out[10] = {};
            // 9 is the source length in UTF-16 units; out holds 10 units, so a nine-unit result
            // keeps room for its terminator.
            ASSERT_EQ(nid::MaskNINO(kelhost::w(w), 9, out, 0), 0);
            const std::string r = Wide(out);
            EXPECT_EQ(r.substr(0, 2), prefix);
            EXPECT_NE(r.substr(2, 6), "000000") << source;
            EXPECT_EQ(r[8], 'c');
            results.insert(r);
        }
    }
    // 5 prefixes times 127 sources give 635 inputs; more than 600 distinct results shows the mask
    // rarely maps two sources to the same value.
    EXPECT_GT(results.size(), 600u);
}

TEST(NidUkNumbers, RandomNumbers) {
    int withoutSuffix = 0;
    for (int i = 0; i < 5000; ++i) {
        kel_utf16 out[10] = {};
        ASSERT_EQ(nid::RandomNINO(out), 0);
        const std::string r = Wide(out);
        // Eight units without a suffix letter, nine with one.
        ASSERT_TRUE(r.size() == 8 || r.size() == 9) << r;
        EXPECT_GE(nid::UkPrefixPlace(out[0], out[1]), 0) << r;
        EXPECT_NE(r.substr(2, 6), "000000");
        if (r.size() == 8) {
            ++withoutSuffix;
        } else {
            EXPECT_TRUE(r[8] >= 'A' && r[8] <= 'D') << r;
        }
    }
    // About one in five has no suffix.
    EXPECT_GT(withoutSuffix, 700);
    // With one in five expected, 5000 draws give about 1000 without a suffix; the bounds 700 to
    // 1300 leave room for random spread.
    EXPECT_LT(withoutSuffix, 1300);
}

class NidUk : public FrameworkTest {};

TEST_F(NidUk, SeparatorAsSourceKeepsTheWrittenForm) {
    struct Case {
        const char *source;
        const char *layout;  // P prefix, D digit, S suffix, others literal
    } cases[] = {
        {"AB123456C", "PPDDDDDDS"},     {"AB123456", "PPDDDDDD"},
        {"AB 123456 C", "PP DDDDDD S"}, {"AB-123456", "PP-DDDDDD"},
        {"AB.12.34.56.C", "PP.DD.DD.DD.S"}, {"AB-12-34-56", "PP-DD-DD-DD"},
    };
    for (const Case &c : cases) {
        const std::string r = MaskOne(c.source, Uk());
        // The masked text has the source's length, so every separator position of the source is
        // kept.
        ASSERT_EQ(r.size(), std::strlen(c.layout)) << c.source << " -> " << r;
        for (size_t i = 0; i < r.size(); ++i) {
            const char l = c.layout[i];
            if (l == 'D') {
                EXPECT_TRUE(r[i] >= '0' && r[i] <= '9') << r;
            } else if (l == 'P' || l == 'S') {
                // Indexing the source with the result's index works only because each layout
                // string has the same length as its source.
                EXPECT_EQ(r[i], c.source[i]) << r;  // prefix and suffix stay
            } else {
                EXPECT_EQ(r[i], l) << r;
            }
        }
        // Masking the same source a second time gives the same text, so the mask does not depend
        // on earlier calls.
        EXPECT_EQ(MaskOne(c.source, Uk()), r);
    }
}

TEST_F(NidUk, FixedSeparatorAndForm) {
    // With a dash separator and form value 2, the eight-character source becomes AB-dd-dd-dd (11
    // characters) and the suffixed source 13.
    NidSetup five = Uk({{VRAX_OPR_NID_UK_SEP, NID_SEP_DASH}, {VRAX_OPR_NID_UK_FORM, 2}});
    const std::string a = MaskOne("AB123456", five);
    EXPECT_EQ(a.size(), 11u);
    EXPECT_EQ(a.substr(0, 3), "AB-");
    EXPECT_EQ(a[5], '-');
    EXPECT_EQ(a[8], '-');
    EXPECT_EQ(MaskOne("AB 123456 C", five).size(), 13u);
    // NID_SEP_NONE drops every separator: 9 characters with a suffix, 8 without.
    NidSetup none = Uk({{VRAX_OPR_NID_UK_SEP, NID_SEP_NONE}});
    EXPECT_EQ(MaskOne("AB.12.34.56.C", none).size(), 9u);
    EXPECT_EQ(MaskOne("AB-123456", none).size(), 8u);
}

TEST_F(NidUk, CaseOfPrefixAndSuffix) {
    const std::string kept = MaskOne("ab123456c", Uk());
    EXPECT_EQ(kept.substr(0, 2), "ab");
    EXPECT_EQ(kept[8], 'c');
    // Flags value 3 lets the prefix change: the result's prefix is upper case and in the table,
    // while the suffix keeps the source's lower case.
    const std::string moved = MaskOne("ab123456c", Uk({{VRAX_OPR_NID_UK_FLAGS, 3}}));
    EXPECT_GE(nid::UkPrefixPlace(moved[0], moved[1]), 0);
    EXPECT_TRUE(moved[0] >= 'A' && moved[0] <= 'Z') << moved;
    EXPECT_EQ(moved[8], 'c');
}

TEST_F(NidUk, SourceRefusals) {
    struct Case {
        const char *source;
        int32_t status;
    } cases[] = {
        {"AB000000", NID_ERR_UK_NUMBER},        {"AB123456E", NID_ERR_UK_SUFFIX},
        {"DA123456", NID_ERR_UK_PREFIX},        {"AB-12.34-56-C", NID_ERR_SOURCE_SEPARATOR},
        {"AB1234567C", NID_ERR_SOURCE_LENGTH},  {"AB12345", NID_ERR_SOURCE_LENGTH},
        {"AB*123456", NID_ERR_SOURCE_SEPARATOR}, {"AB12X456", NID_ERR_UK_NUMBER},
    };
    // MaskOne returns '!' followed by the status code for a refused row; "AB1234567C" is too long,
    // "AB12345" too short, and a letter among the digits gives NID_ERR_UK_NUMBER.
    for (const Case &c : cases) EXPECT_EQ(MaskOne(c.source, Uk()), "!" + std::to_string(c.status)) << c.source;
}

TEST_F(NidUk, InitialisationRefusals) {
    struct Case {
        std::vector<std::pair<uint16_t, int32_t>> params;
        int32_t code;  // 0: accepted
    } cases[] = {
        {{{VRAX_OPR_NID_UK_SEP, NID_SEP_SPACE}, {VRAX_OPR_NID_UK_FORM, 3}}, NID_ERR_UK_FORM},
        {{{VRAX_OPR_NID_UK_SEP, NID_SEP_AS_SOURCE}, {VRAX_OPR_NID_UK_FORM, 3}}, 0},
        {{{VRAX_OPR_NID_UK_FLAGS, 2}}, NID_ERR_OPTIONS},
        {{{VRAX_OPR_NID_UK_FLAGS, 3}}, 0},
        {{{VRAX_OPR_NID_UK_SEP, 32}}, NID_ERR_SEPARATOR_CODE},
    };
    for (const Case &c : cases) {
        std::vector<kelhost::Err> errors = InitErrors(Uk(c.params));
        // A refused configuration adds exactly one NID_ERR_UK_INIT plus one error of its own code;
        // an accepted one adds no NID_ERR_UK_INIT.
        EXPECT_EQ(CountCode(errors, NID_ERR_UK_INIT), c.code == 0 ? 0 : 1);
        if (c.code != 0) {
            EXPECT_EQ(CountCode(errors, c.code), 1);
        }
        if (c.code == NID_ERR_UK_FORM) {
            for (const kelhost::Err &e : errors) {
                if (e.code != NID_ERR_UK_FORM) continue;
                // The form error carries both form flag names as tokens, in this order.
                ASSERT_EQ(e.tokens.size(), 2u);
                EXPECT_EQ(e.tokens[0].text, "VRAX_FLAG_UK_FORM_3_PART");
                EXPECT_EQ(e.tokens[1].text, "VRAX_FLAG_UK_FORM_5_PART");
            }
        }
    }
}

TEST_F(NidUk, RandomValuesUseTheInstanceForm) {
    NidSetup s = Uk({{VRAX_OPR_NID_UK_SEP, NID_SEP_SPACE}});
    s.method = VRAX_METHOD_RANDOM;
    // Fifty empty sources are enough for the random method; every row must still succeed.
    for (const Outcome &o : RunRows(std::vector<std::string>(50, ""), s)) {
        ASSERT_EQ(o.status, 0);
        // With a space separator the result is "AB 123456" (9) or, with a suffix, "AB 123456 C"
        // (11).
        ASSERT_TRUE(o.text.size() == 9 || o.text.size() == 11) << o.text;
        EXPECT_EQ(o.text[2], ' ');
    }
}
