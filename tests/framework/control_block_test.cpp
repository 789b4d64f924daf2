// Construction of the ControlBlock from the host's request: refusals with
// their tokens, and what the provider finds in a ControlBlock that passed.
#include <functional>

#include "fw_test_util.h"

using namespace kelhost;
using namespace fwtest;

namespace {

// One request that Provider_Init must refuse. build fills the Init, tweak edits the built block
// before the call, code is both the return value and the logged error's code, and tokens are that
// error's tokens in order.
struct Refusal {
    const char *name;
    std::function<void(Init &)> build;
    std::function<void(InitBlock *)> tweak;  // applied to the block, may be null
    int32_t code;
    std::vector<std::pair<int32_t, std::string>> tokens;
};

// Columns A, B and C sit at indexes 0 to 2, so index 3 is one past the end and the column count
// token reads "3".
void ThreeColumns(Init &i) { i.cols.add(KEL_DT_CHAR, 10, "A").add(KEL_DT_CHAR, 10, "B").add(KEL_DT_CHAR, 10, "C"); }
// A switch operand, which every case except NoSwitch adds so that init gets past the switch check
// to the refusal under test.
void Switch(Init &i) { i.ops.add(VRAX_OPR_SWITCH_LITERAL, "X"); }

// A function-local static, built once and shared by the test, the instantiation's range and its
// name generator, so a parameter index means the same case in all three. Notes on the cases:
// unquoted names are reported upper-cased ("nosuch" gives "NOSUCH"), quoted ones keep their case,
// and a 300-character name is reported in full. OperandCountZeroWithList keeps the list but zeroes
// the count, so its token reads "NOT NULL".
const std::vector<Refusal> &Refusals() {
    static const std::vector<Refusal> cases = {
        {"NoOperands", [](Init &i) { ThreeColumns(i); }, nullptr, KEL_ERR_NO_OPERANDS,
         {{VRAX_TOKID_OPERAND_COUNT, "0"}, {VRAX_TOKID_OPERAND_LIST, "NULL"}}},
        {"OperandCountZeroWithList", [](Init &i) { Switch(i); ThreeColumns(i); },
         [](InitBlock *b) { b->operandCount = 0; }, KEL_ERR_NO_OPERANDS,
         {{VRAX_TOKID_OPERAND_COUNT, "0"}, {VRAX_TOKID_OPERAND_LIST, "NOT NULL"}}},
        {"NoColumns", [](Init &i) { Switch(i); }, nullptr, KEL_ERR_NO_COLUMNS,
         {{VRAX_TOKID_COL_COUNT, "0"}, {VRAX_TOKID_COL_LIST, "NULL"}}},
        {"NoSwitch", [](Init &i) { i.ops.add(VRAX_OPR_SOURCE_COLINDEX, 0).add(VRAX_OPR_METHOD, VRAX_METHOD_MASK); ThreeColumns(i); },
         nullptr, KEL_ERR_NO_SWITCH, {}},
        {"NoSource", [](Init &i) { Switch(i); ThreeColumns(i); }, nullptr, KEL_ERR_NO_SOURCE, {}},
        {"IndexMinusOne", [](Init &i) { Switch(i); i.ops.add(VRAX_OPR_SOURCE_COLINDEX, -1); ThreeColumns(i); },
         nullptr, KEL_ERR_SOURCE_NO_VALUE, {{VRAX_TOKID_SRC_COLTYPE, "VRAX_OPR_SOURCE_COLINDEX"}}},
        {"EmptyName", [](Init &i) { Switch(i); i.ops.add(VRAX_OPR_SOURCE_COLNAME, ""); ThreeColumns(i); },
         nullptr, KEL_ERR_SOURCE_NO_VALUE, {{VRAX_TOKID_SRC_COLTYPE, "VRAX_OPR_SOURCE_COLNAME"}}},
        {"NullName", [](Init &i) { Switch(i); i.ops.addNullText(VRAX_OPR_SOURCE_COLNAME); ThreeColumns(i); },
         nullptr, KEL_ERR_SOURCE_NO_VALUE, {{VRAX_TOKID_SRC_COLTYPE, "VRAX_OPR_SOURCE_COLNAME"}}},
        {"NullList", [](Init &i) { Switch(i); i.ops.addNullText(VRAX_OPR_SOURCE_COLS); ThreeColumns(i); },
         nullptr, KEL_ERR_SOURCE_NO_VALUE, {{VRAX_TOKID_SRC_COLTYPE, "VRAX_OPR_SOURCE_COLS"}}},
        {"ValidateWithRandom", [](Init &i) { Switch(i); i.ops.add(VRAX_OPR_SOURCE_COLINDEX, 0).add(VRAX_OPR_FLAGS, 1).add(VRAX_OPR_METHOD, VRAX_METHOD_RANDOM); ThreeColumns(i); },
         nullptr, KEL_ERR_FLAGS_WITH_RANDOM,
         {{VRAX_TOKID_FLAG, "VRAX_FLAG_VALIDATE_INPUT"}, {VRAX_TOKID_FLAG, "VRAX_FLAG_IGNORE_INVALID"}}},
        {"IgnoreWithRandomNoSource", [](Init &i) { Switch(i); i.ops.add(VRAX_OPR_FLAGS, 2).add(VRAX_OPR_METHOD, VRAX_METHOD_RANDOM); ThreeColumns(i); },
         nullptr, KEL_ERR_FLAGS_WITH_RANDOM,
         {{VRAX_TOKID_FLAG, "VRAX_FLAG_VALIDATE_INPUT"}, {VRAX_TOKID_FLAG, "VRAX_FLAG_IGNORE_INVALID"}}},
        {"NameNotFound", [](Init &i) { Switch(i); i.ops.add(VRAX_OPR_SOURCE_COLNAME, "nosuch"); ThreeColumns(i); },
         nullptr, KEL_ERR_COLUMN_NOT_FOUND, {{VRAX_TOKID_COLNAME, "NOSUCH"}}},
        {"QuotedNameKeepsCase", [](Init &i) { Switch(i); i.ops.add(VRAX_OPR_SOURCE_COLNAME, "\"a\""); ThreeColumns(i); },
         nullptr, KEL_ERR_COLUMN_NOT_FOUND, {{VRAX_TOKID_COLNAME, "\"a\""}}},
        {"NameLongerThanAColumnName", [](Init &i) { Switch(i); i.ops.add(VRAX_OPR_SOURCE_COLNAME, std::string(300, 'a')); i.cols.add(KEL_DT_CHAR, 1, std::string(255, 'A')); },
         nullptr, KEL_ERR_COLUMN_NOT_FOUND, {{VRAX_TOKID_COLNAME, std::string(300, 'A')}}},
        {"ListTrailingComma", [](Init &i) { Switch(i); i.ops.add(VRAX_OPR_SOURCE_COLS, "A,B,"); ThreeColumns(i); },
         nullptr, KEL_ERR_COLLIST_PARSE, {{VRAX_TOKID_SRC_COLLIST, "A,B,"}}},
        {"ListMisplacedQuote", [](Init &i) { Switch(i); i.ops.add(VRAX_OPR_SOURCE_COLS, "A,B\"C"); ThreeColumns(i); },
         nullptr, KEL_ERR_COLLIST_PARSE, {{VRAX_TOKID_SRC_COLLIST, "A,B\"C"}}},
        {"ListNameNotFound", [](Init &i) { Switch(i); i.ops.add(VRAX_OPR_SOURCE_COLS, "a, nosuch"); ThreeColumns(i); },
         nullptr, KEL_ERR_COLUMN_NOT_FOUND, {{VRAX_TOKID_COLNAME, "NOSUCH"}}},
        {"IndexPastTheEnd", [](Init &i) { Switch(i); i.ops.add(VRAX_OPR_SOURCE_COLINDEX, 3); ThreeColumns(i); },
         nullptr, KEL_ERR_SOURCE_INDEX_RANGE, {{VRAX_TOKID_COLINDEX, "3"}, {VRAX_TOKID_COL_COUNT, "3"}}},
        {"NegativeIndex", [](Init &i) { Switch(i); i.ops.add(VRAX_OPR_SOURCE_COLINDEX, -2); ThreeColumns(i); },
         nullptr, KEL_ERR_SOURCE_INDEX_RANGE, {{VRAX_TOKID_COLINDEX, "-2"}, {VRAX_TOKID_COL_COUNT, "3"}}},
    };
    return cases;
}

// The parameter is an index into Refusals().
class RefusalTest : public FrameworkTest, public testing::WithParamInterface<size_t> {};

// Beyond the code, the test checks that the token stays 0, that exactly one error is logged at row
// 0, and that Loaded(kTst) is false afterwards.
TEST_P(RefusalTest, IsRefusedWithItsCodeAndTokens) {
    const Refusal &c = Refusals()[GetParam()];
    Init init;
    c.build(init);
    InitBlock *block = init.block();
    if (c.tweak) c.tweak(block);
    SvcToken token = 0;
    EXPECT_EQ(Provider_Init(&token, kTst, block, 1), c.code);
    EXPECT_EQ(token, 0u);
    std::vector<Err> errs = ReadErrors(0);
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, c.code);
    EXPECT_EQ(errs[0].row, 0);
    ASSERT_EQ(errs[0].tokens.size(), c.tokens.size());
    for (size_t k = 0; k < c.tokens.size(); ++k) {
        EXPECT_EQ(errs[0].tokens[k].id, c.tokens[k].first) << k;
        EXPECT_EQ(errs[0].tokens[k].text, c.tokens[k].second) << k;
    }
    EXPECT_FALSE(Loaded(kTst));
}

// Each instantiated test takes its case's name in place of its index.
INSTANTIATE_TEST_SUITE_P(Cases, RefusalTest, testing::Range<size_t>(0, Refusals().size()),
                         [](const testing::TestParamInfo<size_t> &info) {
                             return std::string(Refusals()[info.param].name);
                         });

// Starts an instance and returns its snapshot (the test fails when refused).
TstSnapshot Accepted(Init &init) {
    // The instance is ended before returning, so no test leaves it loaded. On refusal a default
    // snapshot comes back, so the caller's expectations fail instead of reading an instance that
    // does not exist.
    SvcToken token = 0;
    int32_t rc = Provider_Init(&token, kTst, init.block(), 1);
    EXPECT_EQ(rc, 0);
    if (rc != 0) return TstSnapshot{};
    TstSnapshot s = Snapshot(token);
    EXPECT_EQ(Provider_Term(token), 0);
    return s;
}

// Index 2 is column C; a source given by index gives exactly one source reference.
TEST_F(FrameworkTest, SourceIndexSelectsThatColumn) {
    Init init;
    Switch(init);
    init.ops.add(VRAX_OPR_SOURCE_COLINDEX, 2);
    ThreeColumns(init);
    TstSnapshot s = Accepted(init);
    EXPECT_EQ(s.sourceCount, 1);
    EXPECT_EQ(s.sourceIndexes[0], 2);
    EXPECT_EQ(s.sourceIsColumnCopy, 1);
}

// The unquoted operand "cust_name" is upper-cased and matches the unquoted column "Cust_Name" at
// index 1, not the quoted column at index 0. In the second half a quoted operand matches only the
// quoted column, again at index 1.
TEST_F(FrameworkTest, SourceNameMatchesAfterUpperCasingAndQuotedNamesExactly) {
    Init init;
    Switch(init);
    init.ops.add(VRAX_OPR_SOURCE_COLNAME, "cust_name");
    init.cols.add(KEL_DT_CHAR, 10, "\"cust_name\"").add(KEL_DT_CHAR, 10, "Cust_Name");
    TstSnapshot s = Accepted(init);
    EXPECT_EQ(s.sourceIndexes[0], 1);
    EXPECT_EQ(W(s.columnNames[0]), "\"cust_name\"");
    EXPECT_EQ(W(s.columnNames[1]), "CUST_NAME");
    EXPECT_EQ(utf8(init.cols[1].name), "Cust_Name");  // the host's descriptors are unchanged

    Init quoted;
    Switch(quoted);
    quoted.ops.add(VRAX_OPR_SOURCE_COLNAME, "\"cust_name\"");
    quoted.cols.add(KEL_DT_CHAR, 10, "Cust_Name").add(KEL_DT_CHAR, 10, "\"cust_name\"");
    EXPECT_EQ(Accepted(quoted).sourceIndexes[0], 1);
}

// Spaces after commas are ignored and names are upper-cased: "c" gives 2, "a" gives 0, "C" gives 2
// again.
TEST_F(FrameworkTest, SourceListGivesOneReferencePerNameInOrder) {
    Init init;
    Switch(init);
    init.ops.add(VRAX_OPR_SOURCE_COLS, "c, a,C");
    ThreeColumns(init);
    TstSnapshot s = Accepted(init);
    ASSERT_EQ(s.sourceCount, 3);
    EXPECT_EQ(s.sourceIndexes[0], 2);
    EXPECT_EQ(s.sourceIndexes[1], 0);
    EXPECT_EQ(s.sourceIndexes[2], 2);  // listed twice, referenced twice
    EXPECT_EQ(s.sourceIsColumnCopy, 1);
}

// Method 0 and VRAX_METHOD_DEFAULT are both stored as VRAX_METHOD_MASK. For the other operands
// only the low 16 bits are kept: 0x10005 gives an error limit of 5 and 0x10004 trace flags of 4.
// The second source index, 1, replaces 0, and the switch value replaces the literal, so no switch
// text remains.
TEST_F(FrameworkTest, LaterOperandsWinAndMethodDefaultsToMask) {
    struct Case {
        int32_t method;
        int16_t stored;
    } cases[] = {{0, VRAX_METHOD_MASK}, {VRAX_METHOD_DEFAULT, VRAX_METHOD_MASK},
                 {VRAX_METHOD_MASK, VRAX_METHOD_MASK}, {VRAX_METHOD_RANDOM, VRAX_METHOD_RANDOM}};
    for (const Case &c : cases) {
        Init init;
        // Set explicitly so the stored separateDest of 0 comes from the request.
        init.separateDest = 0;
        init.ops.add(VRAX_OPR_SWITCH_LITERAL, "X")
            .add(VRAX_OPR_SWITCH_VALUE, 0x1FFFF)  // the last switch wins; low 16 bits, signed
            .add(VRAX_OPR_SOURCE_COLINDEX, 0)
            .add(VRAX_OPR_SOURCE_COLINDEX, 1)
            .add(VRAX_OPR_ERROR_LIMIT, 0x10005)
            .add(VRAX_OPR_TRACE_FLAGS, 0x10004)
            .add(VRAX_OPR_FLAGS, 0x100)  // provider bits only
            .add(VRAX_OPR_METHOD, c.method);
        ThreeColumns(init);
        TstSnapshot s = Accepted(init);
        EXPECT_EQ(s.method, c.stored);
        EXPECT_EQ(s.switchKind, VRAX_OPR_SWITCH_VALUE);
        EXPECT_EQ(s.switchValue, -1);
        EXPECT_EQ(s.hasSwitchText, 0);
        EXPECT_EQ(s.sourceIndexes[0], 1);
        EXPECT_EQ(s.errorLimit, 5);
        EXPECT_EQ(s.traceFlags, 4);
        EXPECT_EQ(s.flags, 0x100);
        EXPECT_EQ(s.separateDest, 0);
    }
}

// Random with no source operand is accepted: the source count is 0 and the first source index
// keeps its zero, yet sourceIsColumnCopy is still 1.
TEST_F(FrameworkTest, RandomMethodWithoutSourceHasNoSourceColumn) {
    Init init;
    init.ops.add(VRAX_OPR_SWITCH_COLNAME, "b").add(VRAX_OPR_METHOD, VRAX_METHOD_RANDOM);
    ThreeColumns(init);
    TstSnapshot s = Accepted(init);
    EXPECT_EQ(s.sourceCount, 0);
    EXPECT_EQ(s.sourceIndexes[0], 0);
    EXPECT_EQ(s.switchKind, VRAX_OPR_SWITCH_COLNAME);
    EXPECT_EQ(W(s.switchText), "b");  // a copy of the text as given
    EXPECT_EQ(s.sourceIsColumnCopy, 1);
}

// The block starts at the second element of each array and links back to the first, so init must
// follow next and not memory order. The chain's first column is "first", which becomes index 0,
// and "second" then resolves to index 1.
TEST_F(FrameworkTest, ScatteredChainsAreFollowedThroughTheirLinks) {
    // Operands and columns in reverse memory order, linked through next.
    Init init;
    init.ops.add(VRAX_OPR_SOURCE_COLNAME, "second").add(VRAX_OPR_SWITCH_EMPTY, 0);
    init.cols.add(KEL_DT_CHAR, 1, "second").add(KEL_DT_CHAR, 1, "first");
    InitBlock *block = init.block();
    block->operands = &init.ops[1];
    init.ops[1].next = &init.ops[0];
    block->columns = &init.cols[1];
    init.cols[1].next = &init.cols[0];
    SvcToken token = 0;
    ASSERT_EQ(Provider_Init(&token, kTst, block, 1), 0);
    TstSnapshot s = Snapshot(token);
    EXPECT_EQ(W(s.columnNames[0]), "FIRST");
    EXPECT_EQ(s.sourceIndexes[0], 1);
    EXPECT_EQ(s.switchKind, VRAX_OPR_SWITCH_EMPTY);
    EXPECT_EQ(Provider_Term(token), 0);
}

// The host's name fills its whole field with no terminator; the stored copy keeps TST_NAME_UNITS -
// 1 units, upper-cased, leaving room for a terminator.
TEST_F(FrameworkTest, UnterminatedHostColumnNameIsCutToTheField) {
    Init init;
    Switch(init);
    init.ops.add(VRAX_OPR_SOURCE_COLINDEX, 0);
    init.cols.add(KEL_DT_CHAR, 1, "x");
    for (kel_utf16 &u : init.cols[0].name) u = 'n';  // all 256 units, no terminator
    TstSnapshot s = Accepted(init);
    EXPECT_EQ(s.columnCount, 1);
    EXPECT_EQ(W(s.columnNames[0]), std::string(TST_NAME_UNITS - 1, 'N'));
}

}  // namespace
