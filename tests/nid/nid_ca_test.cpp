// Canada: MaskSIN and RandomSIN properties, the repetition bound, and the
// row routine through the framework.
#include <gtest/gtest.h>

#include <cstdio>

#include "canada.h"
#include "kel_host.h"
#include "nid_test_util.h"

using namespace nidtest;

namespace {

// Pads to nine digits, so 46454286 reads "046454286" and the groups split at fixed offsets.
std::string Nine(int32_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%09d", n);
    return buf;
}

// Checks the three-digit groups at offsets 0, 3 and 6.
bool HasZeroGroup(const std::string &d) {
    return d.substr(0, 3) == "000" || d.substr(3, 3) == "000" || d.substr(6, 3) == "000";
}

// A sample of sources with no group 000, valid or not.
std::vector<int32_t> Sources() {
    std::vector<int32_t> out;
    // Steps of 7654321 from 1001001 give 131 values, the largest 996062731. They stay far below
    // the int32 limit.
    for (int32_t n = 1001001; n < 999999999; n += 7654321) out.push_back(n);
    for (int32_t n : {46454286, 130692544, 800000001, 999999999, 100100100, 901000999}) {
        out.push_back(n);
    }
    return out;
}

}  // namespace

TEST(NidCaNumbers, MaskKeepsFirstGroupAndPassesLuhn) {
    for (int32_t n : Sources()) {
        // Each source is masked twice, once without options and once with kCaFirstGroup, and the
        // checks below differ by option.
        for (uint32_t options : {0u, static_cast<uint32_t>(nid::kCaFirstGroup)}) {
            int32_t out = -1;
            ASSERT_EQ(nid::MaskSIN(n, &out, options), 0) << n;
            const std::string d = Nine(out);
            EXPECT_TRUE(LuhnValid(d)) << n << " -> " << d;
            EXPECT_FALSE(HasZeroGroup(d)) << n << " -> " << d;
            if (options == 0) {
                // Without options the first group survives. For example, 46454286 / 1000000 = 46,
                // the group 046.
                EXPECT_EQ(out / 1000000, n / 1000000);
            } else {
                // With the option, the first digit only has to avoid 8.
                EXPECT_NE(d[0], '8') << n;
            }
            int32_t again = -1;
            // A second call with the same input must return the same number.
            nid::MaskSIN(n, &again, options);
            EXPECT_EQ(again, out);
        }
    }
}

// The repetitions give up after their bound with 4580 instead of looping.
TEST(NidCaNumbers, RepetitionBoundReports4580) {
    int found = 0;
    // Walks 200000 values in strides of 13 from 46454286 and stops at the first source whose mask
    // fails under a repetition bound of 1. That source must then succeed under the default bound.
    for (int32_t n = 46454286; n < 46454286 + 200000 && found == 0; n += 13) {
        int32_t out = 0;
        if (nid::MaskSIN(n, &out, 0, 1) == NID_ERR_CA_NO_RESULT) {
            ++found;
            ASSERT_EQ(nid::MaskSIN(n, &out, 0), 0) << n;
            EXPECT_FALSE(HasZeroGroup(Nine(out)));
        }
    }
    // found can only be 0 or 1 because the loop stops at its first hit. 1 shows that such a source
    // exists in the range.
    EXPECT_EQ(found, 1);
    int32_t out = 0;
    // With a bound of 0, even the starting source reports no result.
    EXPECT_EQ(nid::MaskSIN(46454286, &out, 0, 0), NID_ERR_CA_NO_RESULT);
}

TEST(NidCaNumbers, RandomNeverEightNeverZeroGroupAlwaysLuhn) {
    // Counts the first digit of each result so the end can check that every digit except 8 occurs.
    int firstGroupDigits[10] = {};
    for (int i = 0; i < 20000; ++i) {
        int32_t n = -1;
        ASSERT_EQ(nid::RandomSIN(&n), 0);
        const std::string d = Nine(n);
        ASSERT_TRUE(LuhnValid(d)) << d;
        ASSERT_FALSE(HasZeroGroup(d)) << d;
        ASSERT_NE(d[0], '8') << d;
        ++firstGroupDigits[d[0] - '0'];
    }
    for (int digit : {0, 1, 2, 3, 4, 5, 6, 7, 9}) EXPECT_GT(firstGroupDigits[digit], 0);
}

class NidCa : public FrameworkTest {};

TEST_F(NidCa, SeparatorsFollowTheSourceOrTheCode) {
    NidSetup s;
    s.country = "CA";
    // The source's dashes carry into the result: 11 characters, dashes at offsets 3 and 7, and the
    // first group 046 kept.
    const std::string dashed = MaskOne("046-454-286", s);
    ASSERT_EQ(dashed.size(), 11u) << dashed;
    EXPECT_EQ(dashed.substr(0, 4), "046-");
    EXPECT_EQ(dashed[7], '-');
    EXPECT_TRUE(LuhnValid(Digits(dashed)));
    EXPECT_EQ(MaskOne("046 454 286", s)[3], ' ');
    // The separator operand overrides the source's separators. NONE yields the bare nine digits of
    // the dashed result above.
    s.params = {{VRAX_OPR_NID_CA_SEP, NID_SEP_NONE}};
    EXPECT_EQ(MaskOne("046-454-286", s), Digits(dashed));
    s.params = {{VRAX_OPR_NID_CA_SEP, NID_SEP_DOT}};
    EXPECT_EQ(MaskOne("046454286", s)[3], '.');
}

TEST_F(NidCa, SourceRefusals) {
    NidSetup s;
    s.country = "CA";
    // Each case pairs a source and row flags with the status expected on its value. The
    // expectations show that the check digit and a leading 8 are only checked under
    // VRAX_FLAG_VALIDATE_INPUT.
    struct Case {
        const char *source;
        int16_t flags;
        int32_t status;
    } cases[] = {
        {"046-454 286", 0, NID_ERR_SOURCE_SEPARATOR},
        {"04645428", 0, NID_ERR_SOURCE_LENGTH},
        {"046-454-28", 0, NID_ERR_SOURCE_CHARACTERS},
        {"000-454-286", 0, NID_ERR_SOURCE_CHARACTERS},
        {"046-000-286", VRAX_FLAG_VALIDATE_INPUT, NID_ERR_SOURCE_CHARACTERS},
        {"046-454-287", 0, 0},  // wrong check digit: masked without validation
        {"046-454-287", VRAX_FLAG_VALIDATE_INPUT, NID_ERR_SOURCE_CHARACTERS},
        {"846-454-286", 0, 0},
        {"846-454-286", VRAX_FLAG_VALIDATE_INPUT, NID_ERR_CA_FIRST_EIGHT},
    };
    for (const Case &c : cases) {
        s.flags = c.flags;
        std::vector<kelhost::Err> errors;
        Outcome o = RunRows({c.source}, s, VRAX_METHOD_DEFAULT, nullptr, &errors)[0];
        EXPECT_EQ(o.status, c.status) << c.source << " flags " << c.flags;
        if (c.status == 0) {
            EXPECT_TRUE(LuhnValid(Digits(o.text)));
        }
        if (std::string(c.source) != "046-000-286" && c.status != 0 &&
            (c.flags & VRAX_FLAG_VALIDATE_INPUT)) {
            // Failures of the validity check are reported outside any row
            // (a group 000 is refused before it, within the row).
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors.back().code, c.status);
            EXPECT_EQ(errors.back().row, 0) << c.source;
        }
    }
}

TEST_F(NidCa, IntegerColumnReadsEightDigitsWithALeadingZero) {
    NidSetup s;
    s.country = "CA";
    s.type = KEL_DT_INT32;
    s.length = 4;
    auto init = MakeInit(s);
    kelhost::Instance inst("NID", *init);
    ASSERT_EQ(inst.rc(), 0);
    kelhost::RowSetBuilder rows(Layout());
    // 46454286 in an INT32 column stands for 046-454-286; the leading zero comes from the
    // nine-digit width.
    rows.row({Id(1), kelhost::Value::of(int32_t{46454286})});
    ASSERT_EQ(inst.service(rows.get()), 0);
    ASSERT_EQ(rows.value(0, 1).status, 0);
    int32_t out = 0;
    std::memcpy(&out, rows.value(0, 1).dstData, sizeof out);
    EXPECT_EQ(out / 1000000, 46);
    // Adding 1000000000 forces ten digits so the leading zero survives to_string. For example,
    // 46454286 becomes "1046454286", and substr(1) gives "046454286".
    EXPECT_TRUE(LuhnValid(Digits(std::to_string(1000000000 + out)).substr(1)));
}

TEST_F(NidCa, InitialisationRefusals) {
    struct Case {
        uint16_t id;
        int32_t value;
        int32_t code;
    } cases[] = {
        {VRAX_OPR_NID_CA_SEP, 32, NID_ERR_SEPARATOR_CODE},
        {VRAX_OPR_NID_CA_FLAGS, 2, NID_ERR_OPTIONS},
    };
    for (const Case &c : cases) {
        NidSetup s;
        s.country = "CA";
        s.params = {{c.id, c.value}};
        std::vector<kelhost::Err> errors = InitErrors(s);
        EXPECT_EQ(CountCode(errors, c.code), 1);
        // Each refusal also records the Canada initialisation failure exactly once.
        EXPECT_EQ(CountCode(errors, NID_ERR_CA_INIT), 1);
    }
    NidSetup accepted;
    accepted.country = "CA";
    // Flags value 3 is accepted, and its result must not start with 8.
    accepted.params = {{VRAX_OPR_NID_CA_FLAGS, 3}};
    const std::string r = MaskOne("046-454-286", accepted);
    EXPECT_TRUE(LuhnValid(Digits(r))) << r;
    EXPECT_NE(r[0], '8');
}

TEST_F(NidCa, RandomValuesThroughTheFramework) {
    NidSetup s;
    s.country = "CA";
    s.method = VRAX_METHOD_RANDOM;
    s.params = {{VRAX_OPR_NID_CA_SEP, NID_SEP_SPACE}};
    // Empty sources are enough for the random method. The separator comes from the operand, giving
    // 11 characters with a space at offset 3.
    std::vector<std::string> sources(200, "");
    for (const Outcome &o : RunRows(sources, s)) {
        ASSERT_EQ(o.status, 0);
        ASSERT_EQ(o.text.size(), 11u);
        EXPECT_EQ(o.text[3], ' ');
        const std::string d = Digits(o.text);
        EXPECT_TRUE(LuhnValid(d)) << d;
        EXPECT_FALSE(HasZeroGroup(d)) << d;
    }
}
