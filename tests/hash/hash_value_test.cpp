// Hash values: the hash itself, several sources with separator and remove
// set, upper-casing, fixed values for null/blank/empty rows, seeds.
#include <cstdlib>
#include <ctime>

#include "hash_test_util.h"

using namespace hashtest;

namespace {

// Tests of the hash operation, run through the HashTest helpers. Basics takes the comma-separated
// source columns, operands are added to init.ops, and HashRows serves the rows and returns one
// int32 result per row. Most expected values come from RefHash with the same text, seed and
// maximum, so these tests pin how the bytes are put together rather than the hash arithmetic; only
// the first test pins an absolute number. Two parameterised suites cover how several sources are
// joined and the fixed values for null, blank and empty input. The seed tests cover three further
// seed sources: an environment variable, a per-row column and the clock.
class HashValue : public HashTest {
protected:
    void SetUp() override {
        HashTest::SetUp();
        StandardColumns();
    }
    // One row: sources a and b, destination and seed slots, text slot.
    static std::vector<Value> Row(Value a, Value b = Txt("x"), int32_t seed = 0) {
        return {std::move(a), std::move(b), I32(0), I32(seed), Txt("")};
    }
};

// This is the one absolute value in the file: no seed operand (so seed 0), maximum 100 and text
// "abc" give 15. RefHash is not used here, so this test also catches a change that moves the code
// and RefHash together.
TEST_F(HashValue, SeedZeroMaximumHundredAbcGivesFifteen) {
    Basics("A", "H");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100);
    EXPECT_EQ(HashRows({Row(Txt("abc"))}), std::vector<int32_t>{15});
}

TEST_F(HashValue, EqualInputsGiveEqualResultsWithinTheRange) {
    Basics("A", "H");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 1000).add(VRAX_OPR_HASH_SEED, 77);
    // The first and third rows carry the same text, so they must get the same number. Both are
    // also checked against RefHash with seed 77.
    std::vector<int32_t> out = HashRows({Row(Txt("Smith")), Row(Txt("Jones")), Row(Txt("Smith"))});
    EXPECT_EQ(out[0], out[2]);
    EXPECT_EQ(out[0], static_cast<int32_t>(RefHash("Smith", 77, 1000)));
    EXPECT_EQ(out[1], static_cast<int32_t>(RefHash("Jones", 77, 1000)));
}

TEST_F(HashValue, MaximumOneMakesEveryHashedRowOne) {
    Basics("A", "H");
    // With maximum 1 both rows are expected to give 1, so the range is expected to start at 1, not
    // at 0.
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 1);
    EXPECT_EQ(HashRows({Row(Txt("a")), Row(Txt("zzz"))}), (std::vector<int32_t>{1, 1}));
}

// Composition of several sources: separator, remove set and their order.
struct ComposeCase {
    const char *name;
    // The operands are added in this order, because the order changes the result (see
    // SepThenRemove and RemoveThenSep).
    std::vector<std::pair<uint16_t, std::string>> textOps;  // in list order
    std::string a, b;
    // These are the exact bytes given to RefHash with seed 0 and maximum 100000.
    std::string composed;  // the bytes that are hashed
};

class HashCompose : public HashValue, public ::testing::WithParamInterface<ComposeCase> {};

TEST_P(HashCompose, HashesTheComposedBytes) {
    const ComposeCase &c = GetParam();
    Basics("A,B", "H");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100000);
    for (const auto &op : c.textOps) init.ops.add(op.first, op.second);
    EXPECT_EQ(HashRows({Row(Txt(c.a), Txt(c.b))})[0],
              static_cast<int32_t>(RefHash(c.composed, 0, 100000)));
}

// Each case's name becomes its test name. Worked trace for SepThenRemove: the separator "|" is
// added first, then the remove set "-", which also makes "-" the separator. "a-1" becomes "a1" and
// "b-2" becomes "b2", and they are joined as "a1-b2". In RemoveThenSep the later "|" wins, which
// gives "a1|b2".
INSTANTIATE_TEST_SUITE_P(
    Cases, HashCompose,
    ::testing::Values(
        ComposeCase{"Separator", {{VRAX_OPR_HASH_SEP, "|"}}, "a", "b", "a|b"},
        ComposeCase{"NoSeparatorIsLikeOneColumn", {}, "a", "b", "ab"},
        // The remove operand also sets the separator to its first character.
        ComposeCase{"SepThenRemove", {{VRAX_OPR_HASH_SEP, "|"}, {VRAX_OPR_HASH_TRIMCHAR, "-"}},
                    "a-1", "b-2", "a1-b2"},
        ComposeCase{"RemoveThenSep", {{VRAX_OPR_HASH_TRIMCHAR, "-"}, {VRAX_OPR_HASH_SEP, "|"}},
                    "a-1", "b-2", "a1|b2"},
        ComposeCase{"LeadingSpacesStay", {{VRAX_OPR_HASH_SEP, ";"}}, "  a", "b", "  a;b"},
        ComposeCase{"EmptyColumnGivesEmptyText", {{VRAX_OPR_HASH_SEP, "|"}}, "", "b", "|b"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HashValue, NullSourceContributesEmptyTextNotAnEarlierRowsText) {
    Basics("A,B", "H");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100000).add(VRAX_OPR_HASH_SEP, "|");
    // The null row comes after a row with text, so a value left over from "left" would show up as
    // "left|b". The expected "|b" shows that a null source adds an empty text.
    std::vector<int32_t> out = HashRows({Row(Txt("left"), Txt("b")), Row(kNull, Txt("b"))});
    EXPECT_EQ(out[0], static_cast<int32_t>(RefHash("left|b", 0, 100000)));
    EXPECT_EQ(out[1], static_cast<int32_t>(RefHash("|b", 0, 100000)));
}

TEST_F(HashValue, UpperCaseFlagAppliesToTextAndRemoveSet) {
    Basics("A", "H");
    // The upper-case flag applies to the remove set too. "x" becomes "X" and "axbXc" becomes
    // "AXBXC"; both X characters are then removed, which leaves "ABC".
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100000)
        .add(VRAX_OPR_HASH_TRIMCHAR, "x")
        .add(VRAX_OPR_HASH_FLAGS, VRAX_HASH_FLAG_UPPER);
    EXPECT_EQ(HashRows({Row(Txt("axbXc"))})[0], static_cast<int32_t>(RefHash("ABC", 0, 100000)));
}

TEST_F(HashValue, RemoveSetLongerThanAnyTextIsHandled) {
    // A remove set far longer than the texts and than 4,102 characters.
    std::string set(9000, '#');
    set += "-";
    Basics("A", "H");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100000).add(VRAX_OPR_HASH_TRIMCHAR, set);
    EXPECT_EQ(HashRows({Row(Txt("a-b#c"))})[0], static_cast<int32_t>(RefHash("abc", 0, 100000)));
}

// Null, blank and empty sources give the fixed values.
struct FixedCase {
    const char *name;
    std::string sources;
    // There are always two values, because Row takes both A and B even when only A is a source.
    std::vector<Value> ab;  // values of A and B
    int32_t expected;
};

class HashFixed : public HashValue, public ::testing::WithParamInterface<FixedCase> {};

TEST_P(HashFixed, WritesTheFixedValue) {
    const FixedCase &c = GetParam();
    Basics(c.sources, "H");
    // Every case uses maximum 100 and remove set "*". The "***" case is therefore empty after
    // removal, yet it is expected to count as null (-1), not as empty (-3).
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100).add(VRAX_OPR_HASH_TRIMCHAR, "*");
    EXPECT_EQ(HashRows({Row(c.ab[0], c.ab[1])})[0], c.expected);
}

// With no fixed-value operands, null gives -1, blank gives -2, empty gives -3, and a mix of null
// and empty gives -4.
INSTANTIATE_TEST_SUITE_P(
    Cases, HashFixed,
    ::testing::Values(FixedCase{"SingleNull", "A", {kNull, Txt("x")}, -1},
                      FixedCase{"SingleBlank", "A", {Txt("   "), Txt("x")}, -2},
                      FixedCase{"SingleEmpty", "A", {Txt(""), Txt("x")}, -3},
                      FixedCase{"OnlyRemovedCharsCountAsNull", "A", {Txt("***"), Txt("x")}, -1},
                      FixedCase{"AllNull", "A,B", {kNull, kNull}, -1},
                      FixedCase{"AllBlank", "A,B", {Txt(" "), Txt("  ")}, -2},
                      FixedCase{"AllEmpty", "A,B", {Txt(""), Txt("")}, -3},
                      FixedCase{"NullAndEmptyAreMixed", "A,B", {kNull, Txt("")}, -4}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HashValue, ConfiguredFixedValuesReplaceTheDefaults) {
    Basics("A,B", "H");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100)
        .add(VRAX_OPR_HASH_ALLNULL_VALUE, 0)
        .add(VRAX_OPR_HASH_MIXED_VALUE, 999);
    // The all-null row gets the configured 0. The row with a null and a blank gets the configured
    // 999, so null mixed with blank also counts as mixed.
    EXPECT_EQ(HashRows({Row(kNull, kNull), Row(kNull, Txt(" "))}), (std::vector<int32_t>{0, 999}));
}

TEST_F(HashValue, SeedFromEnvironmentVariable) {
    // The value has spaces around it, and the expected seed 4242 shows they are accepted. The
    // overwrite flag is 1, and the variable stays set for the rest of the process.
    setenv("KEL_HASH_TEST_SEED", " 4242 ", 1);
    Basics("A", "H");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100000).add(VRAX_OPR_HASH_SEED_ENV, "KEL_HASH_TEST_SEED");
    EXPECT_EQ(HashRows({Row(Txt("abc"))})[0], static_cast<int32_t>(RefHash("abc", 4242, 100000)));
}

TEST_F(HashValue, SeedFromSeedColumnPerRow) {
    Basics("A", "H");
    // The seed column is named "s", and Row's seed slot gives the two rows seeds 5 and 6 for the
    // same text. The results must match RefHash with each row's own seed.
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100000).add(VRAX_OPR_HASH_SEED_COLNAME, "s");
    std::vector<int32_t> out = HashRows({Row(Txt("abc"), Txt("x"), 5), Row(Txt("abc"), Txt("x"), 6)});
    EXPECT_EQ(out[0], static_cast<int32_t>(RefHash("abc", 5, 100000)));
    EXPECT_EQ(out[1], static_cast<int32_t>(RefHash("abc", 6, 100000)));
}

TEST_F(HashValue, SeedFromTimeIsTheCurrentSecond) {
    Basics("A", "H");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 2000000000).add(VRAX_OPR_HASH_SEED_TIME, 0);
    // The clock can tick while the rows are served, so every second from before to after is tried,
    // and one match is enough.
    const uint32_t before = static_cast<uint32_t>(time(nullptr));
    const int32_t got = HashRows({Row(Txt("abc"))})[0];
    const uint32_t after = static_cast<uint32_t>(time(nullptr));
    bool matched = false;
    for (uint32_t t = before; t <= after; ++t)
        matched = matched || got == static_cast<int32_t>(RefHash("abc", t, 2000000000));
    EXPECT_TRUE(matched);
}

}  // namespace
