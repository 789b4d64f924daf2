// Column transform configuration through Provider_Init: operand checks in
// either order, seeds, copy parameters, character sets, GetInfo.
#include <gtest/gtest.h>

#include <cstdlib>

#include "col_test_util.h"

namespace {

using coltest::Rule;

// One operand as sent to Init: an id with either a number or, when text is not null, a text value.
struct Op {
    uint16_t id;
    int32_t value;
    const char *text;  // null: a value operand
};

// A configuration that Init must refuse: the test name, the operands in the order sent, and the
// expected return and error code.
struct RefusalCase {
    const char *name;
    std::vector<Op> ops;
    int32_t code;
};

constexpr int32_t kKeep = VRAX_COL_MASK_KEEPLEN;
constexpr int32_t kFree = VRAX_COL_MASK_FREELEN;

// Parameterized over kRefusals, and each case builds a fresh Rule.
class ColConfig : public FrameworkTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ColConfig, RefusedWithItsCodeAndRecord) {
    const RefusalCase &c = GetParam();
    Rule rule;
    for (const Op &op : c.ops) {
        if (op.text)
            rule.op(op.id, std::string(op.text));
        else
            rule.op(op.id, op.value);
    }
    // Besides the return code, the last error record must carry the same code, row 0 since no row
    // is being served, and formatRc 0.
    EXPECT_EQ(rule.start(), c.code);
    std::vector<kelhost::Err> errors = rule.errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().code, c.code);
    EXPECT_EQ(errors.back().row, 0);
    EXPECT_EQ(errors.back().formatRc, 0) << "catalogue entry for " << c.code;
}

const RefusalCase kRefusals[] = {
    {"MethodRandom", {{VRAX_OPR_METHOD, VRAX_METHOD_RANDOM, nullptr}, {VRAX_OPR_COL_MASK, kFree, nullptr}}, 5633},
    {"MethodTwice", {{VRAX_OPR_METHOD, VRAX_METHOD_MASK, nullptr}, {VRAX_OPR_METHOD, VRAX_METHOD_MASK, nullptr}, {VRAX_OPR_COL_MASK, kFree, nullptr}}, 5635},
    {"MaskTwice", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_MASK, kFree, nullptr}}, 5636},
    {"MaskValue", {{VRAX_OPR_COL_MASK, 1, nullptr}}, 5656},
    {"NoMask", {{VRAX_OPR_COL_NUMTEXT, 0, nullptr}}, 5657},
    {"KeepThenFixed", {{VRAX_OPR_COL_MASK, kKeep, nullptr}, {VRAX_OPR_COL_FIXEDLEN, 10, nullptr}}, 5655},
    {"FixedThenKeep", {{VRAX_OPR_COL_FIXEDLEN, 10, nullptr}, {VRAX_OPR_COL_MASK, kKeep, nullptr}}, 5655},
    {"SeedTwice", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_SEED, 0, "a"}, {VRAX_OPR_COL_SEED_TIME, 0, nullptr}}, 5638},
    {"SeedQuoteOpen", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_SEED, 0, "\"abc"}}, 5644},
    {"SeedEnvNotSet", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_SEED_ENV, 0, "KEL_COL_TEST_UNSET_VARIABLE"}}, 5645},
    {"CopyTwice", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "(1,2)"}, {VRAX_OPR_COL_COPY, 0, "(1,2)"}}, 5639},
    {"FixedTwice", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_FIXEDLEN, 5, nullptr}, {VRAX_OPR_COL_FIXEDLEN, 5, nullptr}}, 5640},
    {"NumTextTwice", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_NUMTEXT, 0, nullptr}, {VRAX_OPR_COL_NUMTEXT, 0, nullptr}}, 5641},
    {"CharsetTwice", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_CHARSET, 0, "(-)"}, {VRAX_OPR_COL_CHARSET, 0, "(-)"}}, 5642},
    {"BinaryTwice", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_BINARY, 1, nullptr}, {VRAX_OPR_COL_BINARY, 1, nullptr}}, 5666},
    {"BinaryThenFixed", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_BINARY, 1, nullptr}, {VRAX_OPR_COL_FIXEDLEN, 5, nullptr}}, 5667},
    {"FixedThenBinary", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_FIXEDLEN, 5, nullptr}, {VRAX_OPR_COL_BINARY, 1, nullptr}}, 5667},
    {"BinaryThenCopy", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_BINARY, 1, nullptr}, {VRAX_OPR_COL_COPY, 0, "(1,2)"}}, 5668},
    {"CopyThenBinary", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "(1,2)"}, {VRAX_OPR_COL_BINARY, 1, nullptr}}, 5668},
    {"BinaryThenCharset", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_BINARY, 1, nullptr}, {VRAX_OPR_COL_CHARSET, 0, "(-)"}}, 5669},
    {"CharsetThenBinary", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_CHARSET, 0, "(-)"}, {VRAX_OPR_COL_BINARY, 1, nullptr}}, 5669},
    {"BinaryThenNumText", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_BINARY, 1, nullptr}, {VRAX_OPR_COL_NUMTEXT, 0, nullptr}}, 5670},
    {"NumTextThenBinary", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_NUMTEXT, 0, nullptr}, {VRAX_OPR_COL_BINARY, 1, nullptr}}, 5670},
    // Copy parameters.
    {"CopyOverlap", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "(1,3)(2,2)"}}, 5651},
    {"CopyUnbalanced", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "(1,3"}}, 5646},
    {"CopyNoComma", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "(1)"}}, 5647},
    {"CopyOddQuotes", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "(1,3,\"X)"}}, 5648},
    {"CopyStartZero", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "(0,3)"}}, 5649},
    {"CopyEmpty", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, ""}}, 5649},
    {"CopyLengthZero", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "(1,0)"}}, 5650},
    {"CopyEmptyLiteral", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "(1,3,\"\")"}}, 5652},
    {"CopyLongLiteral", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "(1,2,\"XYZ\")"}}, 5653},
    {"CopyBeyondAnyBuffer", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "(1,2000000000,\"a\")"}}, 5654},
    // Character sets.
    {"CharsetUpperWithSmall", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_CHARSET, 0, "(abc)\\u"}}, 5665},
    {"CharsetBadSuffix", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_CHARSET, 0, "(abc)\\x"}}, 5664},
    {"CharsetNoParen", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_CHARSET, 0, "abc"}}, 5664},
    {"CharsetBadEscape", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_CHARSET, 0, "(a\\b)"}}, 5664},
    {"CharsetUnclosed", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_CHARSET, 0, "(abc"}}, 5664},
    {"CharsetLoneBackslash", {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_CHARSET, 0, "(a)\\"}}, 5664},
};

// The case name becomes the test name, so names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Refusals, ColConfig, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

class ColInit : public FrameworkTest {};

TEST_F(ColInit, AcceptedConfigurations) {
    // Forms Init must take: separate and nested copy groups, a signed number with spaces, a
    // literal exactly as long as its length, an empty charset, an escaped parenthesis and
    // backslash with two suffixes, and an operand id of another provider.
    const std::vector<std::vector<Op>> accepted = {
        {{VRAX_OPR_METHOD, VRAX_METHOD_MASK, nullptr}, {VRAX_OPR_COL_MASK, kFree, nullptr}},
        {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "(1,3)(4,2)"}},
        {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "((1,3),(8,2))"}},
        {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_COPY, 0, "( +1 , 3 )(8,2,\"XY\")"}},
        {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_CHARSET, 0, "(ABC)\\u"}},
        {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_CHARSET, 0, "()"}},
        {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_CHARSET, 0, "(\\)\\\\)\\r\\u"}},
        {{VRAX_OPR_COL_MASK, kKeep, nullptr}, {VRAX_OPR_COL_SEED_TIME, 0, nullptr}},
        {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_FIXEDLEN, VRAX_COL_FIXEDLEN_SOURCE, nullptr}},
        {{VRAX_OPR_COL_MASK, kFree, nullptr}, {VRAX_OPR_COL_BINARY, VRAX_COL_BINARY_KEEPMAGNITUDE, nullptr}},
        {{0x1801, 7, nullptr}, {VRAX_OPR_COL_MASK, kFree, nullptr}},  // another provider's id: passed over
    };
    for (size_t i = 0; i < accepted.size(); ++i) {
        Rule rule;
        for (const Op &op : accepted[i]) {
            if (op.text)
                rule.op(op.id, std::string(op.text));
            else
                rule.op(op.id, op.value);
        }
        // The index names the configuration that failed.
        EXPECT_EQ(rule.start(), 0) << "configuration " << i;
    }
}

// A refused Init releases its state (LeakSanitizer checks the rest), and a
// later instance on the same library works.
TEST_F(ColInit, RefusedInitLeavesNothingBehind) {
    // Repeating the refusal three times runs the release path again on each pass.
    for (int i = 0; i < 3; ++i) {
        Rule bad;
        bad.mask().op(VRAX_OPR_COL_COPY, "(1,5,\"ab\")(9,2)").op(VRAX_OPR_COL_CHARSET, "(x)\\u");
        EXPECT_EQ(bad.start(), 5665);
    }
    // A later instance still works: empty text masks to empty, and two characters stay two.
    EXPECT_EQ(coltest::Mask("").size(), 0u);
    EXPECT_EQ(coltest::Mask("--").size(), 2u);
}

TEST_F(ColInit, SeedTextRules) {
    // Masks one fixed sentence with only the seed varied, so any difference comes from the seed.
    auto masked = [](const std::string &seed) {
        return coltest::MaskWith("Meeting at 10:45, room B-12", [&](Rule &r) { r.seed(seed); });
    };
    const std::string base = masked("Secret-42");
    EXPECT_EQ(masked("\"Secret-42\""), base);           // quotes are not part of the text
    EXPECT_EQ(masked("Secret 42"), base);                // hyphens and spaces add nothing
    EXPECT_EQ(masked("Sécret-42"), masked("Scret-42"));  // neither do non-ASCII characters
    EXPECT_NE(masked("secret-42"), base);                // case counts
    EXPECT_NE(masked("Another secret"), base);
    EXPECT_NE(coltest::Mask("Meeting at 10:45, room B-12"), base);  // fixed seed alone differs

    // A seed taken from the environment with the same text must give the same result as the seed
    // operand.
    setenv("KEL_COL_TEST_SEED", "Secret-42", 1);
    EXPECT_EQ(coltest::MaskWith("Meeting at 10:45, room B-12",
                                [](Rule &r) { r.op(VRAX_OPR_COL_SEED_ENV, "KEL_COL_TEST_SEED"); }),
              base);
    // EXPECT_EQ does not leave the test, so this line is reached even when the comparison fails,
    // and later tests do not see the variable.
    unsetenv("KEL_COL_TEST_SEED");
}

TEST_F(ColInit, QuotedSeedTokenAndMaskToken) {
    Rule quoted;
    // A seed with an unclosed quote is refused with 5644, and the error token holds the raw text,
    // quote included.
    quoted.mask().seed("\"open");
    ASSERT_EQ(quoted.start(), 5644);
    EXPECT_EQ(quoted.errors().back().token(VRAX_TOKID_SEED), "\"open");

    Rule badMask;
    // 70000 is refused with the same code as the value 1 in MaskValue.
    badMask.op(VRAX_OPR_COL_MASK, 70000);
    ASSERT_EQ(badMask.start(), 5656);
    EXPECT_EQ(badMask.errors().back().token(VRAX_TOKID_MASK), "70000");
}

TEST_F(ColInit, GetInfoAnswersTheSourceIndex) {
    Rule rule;
    rule.mask();
    ASSERT_EQ(rule.start(), 0);
    // The instance token is passed to Provider_GetInfo directly.
    const SvcToken token = rule.instance().token();
    uint32_t size = 0;
    // A null buffer asks only for the size: 2 bytes, room for one int16 index.
    EXPECT_EQ(Provider_GetInfo(token, VRAX_INFO_TARGET_COL, nullptr, &size), 0);
    EXPECT_EQ(size, 2u);
    int16_t index = -5;
    size = 1;
    // One byte is too small for the int16 answer and gives 64; with two bytes the call succeeds
    // and writes index 0.
    EXPECT_EQ(Provider_GetInfo(token, VRAX_INFO_SOURCE_COLS, &index, &size), 64);
    size = 2;
    EXPECT_EQ(Provider_GetInfo(token, VRAX_INFO_SOURCE_COLS, &index, &size), 0);
    EXPECT_EQ(index, 0);
    // An unknown request id fails with 63 and is recorded; the token holds the id in decimal,
    // 0xE05 = 14 × 256 + 5 = 3589.
    EXPECT_EQ(Provider_GetInfo(token, 0xE05, &index, &size), 63);
    std::vector<kelhost::Err> errors = rule.errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().code, 63);
    EXPECT_EQ(errors.back().token(VRAX_TOKID_INFO_REQUEST), "3589");
}

}  // namespace
