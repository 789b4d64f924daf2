// Numeric text mode: numbers stay valid numbers whose first digit is not 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "col_test_util.h"

namespace {

using coltest::IsDigit;
using coltest::Mask;
using coltest::MaskWith;
using coltest::Rule;
using kelhost::Value;

class ColNumeric : public FrameworkTest {};

auto NumText = [](Rule &r) { r.op(VRAX_OPR_COL_NUMTEXT, 0); };

std::string MaskNumber(const std::string &text) { return MaskWith(text, NumText); }

TEST_F(ColNumeric, LeadingZerosPointsAndExponentStay) {
    const std::string zeros = MaskNumber("007");
    EXPECT_EQ(zeros.substr(0, 2), "00");
    EXPECT_TRUE(IsDigit(zeros[2]));
    const std::string half = MaskNumber("0.5");
    EXPECT_EQ(half.substr(0, 2), "0.");
    const std::string exp = MaskNumber("1.5E+10");
    ASSERT_EQ(exp.size(), 7u);
    EXPECT_EQ(exp[1], '.');
    EXPECT_EQ(exp.substr(3, 2), "E+");
    EXPECT_NE(exp[5], '0');  // the first group of the number keeps a non-zero first digit
    EXPECT_EQ(MaskNumber("2e-3")[1], 'e');
}

// The first digit of a first group of two to four digits never becomes 0;
// a single digit may.
TEST_F(ColNumeric, FirstDigitOfLongerFirstGroupsIsNeverZero) {
    Rule rule;
    rule.mask().op(VRAX_OPR_COL_NUMTEXT, 0).seed("numbers");
    ASSERT_EQ(rule.start(), 0);
    std::vector<std::string> texts;
    for (int n = 10; n < 10000; n += 7) texts.push_back(std::to_string(n));
    for (int n = 0; n < 10; ++n) texts.push_back("-" + std::to_string(n * 1111 + 10) + ".0" + std::to_string(n));
    std::vector<std::string> out = coltest::MaskTexts(rule, texts);
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(out[i].size(), texts[i].size());
        const size_t first = texts[i][0] == '-' ? 1 : 0;
        EXPECT_NE(out[i][first], '0') << texts[i] << " -> " << out[i];
        for (size_t k = 0; k < texts[i].size(); ++k)
            EXPECT_EQ(IsDigit(out[i][k]), IsDigit(texts[i][k])) << texts[i] << " -> " << out[i];
    }
    std::vector<std::string> singles;
    for (int d = 0; d < 10; ++d) singles.push_back(std::to_string(d));
    std::vector<std::string> mapped = coltest::MaskTexts(rule, singles);
    EXPECT_NE(std::find(mapped.begin(), mapped.end(), "0"), mapped.end());
}

TEST_F(ColNumeric, TwoDigitFirstGroupIsNotSwappedLaterOnesAre) {
    // In plain text "12" is written swapped; numeric text keeps the order of
    // the first group, so the two modes differ for most seeds.
    int differ = 0;
    for (const char *seed : {"a", "b", "c", "d", "e", "f"}) {
        auto withSeed = [seed](Rule &r) { r.seed(seed); };
        auto numeric = [seed](Rule &r) { r.seed(seed).op(VRAX_OPR_COL_NUMTEXT, 0); };
        differ += MaskWith("12", withSeed) != MaskWith("12", numeric);
    }
    EXPECT_GT(differ, 0);
}

// After another letter numeric text mode starts again as plain text over the
// text as it stands, so the digits before it are transformed twice.
TEST_F(ColNumeric, LetterRestartsInPlainTextMode) {
    const std::string once = MaskNumber("12");
    EXPECT_EQ(MaskNumber("12AB"), Mask(once + "AB"));
    EXPECT_EQ(MaskNumber("3.5x"), Mask(MaskNumber("3.5") + "x"));
}

// Numeric columns are masked in numeric text mode unless binary mode is asked.
TEST_F(ColNumeric, NumericColumnsStayValidNumbers) {
    const std::vector<int32_t> ints = {1, 12, 345, -6789, 2147483, 100000, -1000};
    Rule rule(KEL_DT_INT32, 4, 4);
    rule.mask();
    ASSERT_EQ(rule.start(), 0);
    std::vector<Value> in;
    for (int32_t v : ints) in.push_back(Value::of(v));
    std::vector<coltest::Outcome> out = rule.run(in);
    for (size_t i = 0; i < ints.size(); ++i) {
        ASSERT_EQ(out[i].status, 0) << ints[i];
        int32_t r = 0;
        std::memcpy(&r, out[i].bytes.data(), sizeof r);
        EXPECT_EQ(std::to_string(r).size(), std::to_string(ints[i]).size()) << ints[i] << " -> " << r;
        EXPECT_EQ(r < 0, ints[i] < 0);
    }

    Rule dec(KEL_DT_DECIMAL, 20, 32);
    dec.mask();
    ASSERT_EQ(dec.start(), 0);
    const std::string d = dec.run({Value::charz("-1234.50")})[0].text;
    ASSERT_EQ(d.size(), 8u);
    EXPECT_EQ(d[0], '-');
    EXPECT_EQ(d[5], '.');
    EXPECT_NE(d[1], '0');

    Rule dbl(KEL_DT_DOUBLE, 8, 8);
    dbl.mask();
    ASSERT_EQ(dbl.start(), 0);
    std::vector<coltest::Outcome> f = dbl.run({Value::of(3.25), Value::of(-1.5e10)});
    for (const coltest::Outcome &o : f) {
        ASSERT_EQ(o.status, 0);
        double r = 0;
        std::memcpy(&r, o.bytes.data(), sizeof r);
        EXPECT_TRUE(std::isfinite(r));
    }
}

}  // namespace
