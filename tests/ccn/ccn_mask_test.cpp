// Masking of card numbers: issuer kept, account digits scrambled, Luhn digit
// recomputed; refusals, statuses, ignore-invalid and the error limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "ccn_test_util.h"

using namespace ccntest;
using kelhost::Value;

namespace {

class CcnMask : public FrameworkTest {};

std::string Sorted(std::string s) {
    // Sorting a scrambled group lets a test check which digits it holds without depending on their
    // order.
    std::sort(s.begin(), s.end());
    return s;
}

TEST_F(CcnMask, KeepsIssuerScramblesAccountAndIsRepeatable) {
    // The same card twice must give the same masked result, compared at the end of the test.
    std::vector<std::string> out = MaskAll({"4111111111111111", "4111111111111111"});
    ASSERT_EQ(out.size(), 2u);
    const std::string &m = out[0];
    ASSERT_EQ(m.size(), 16u) << m;
    EXPECT_EQ(m.substr(0, 6), "411112");  // 4111 is odd: digits 5-6 go 11 -> 12
    // Both groups hold a fixed set of four digits in some order, although every source digit in
    // positions 6 to 13 is 1.
    EXPECT_EQ(Sorted(m.substr(6, 4)), "6789");
    EXPECT_EQ(Sorted(m.substr(10, 4)), "0123");
    for (int i = 0; i < 4; ++i) {  // the same reordering in both blocks
        // Each digit of the second group is its partner in the first plus 4 mod 10, e.g. 6 gives 0
        // and 9 gives 3, matching the sets 6789 and 0123.
        EXPECT_EQ(m[10 + i] - '0', (m[6 + i] - '0' + 4) % 10) << m;
    }
    // Source digit 14, a 1, is kept; only the final check digit is recomputed.
    EXPECT_EQ(m[14], '1');
    EXPECT_TRUE(LuhnValid(m)) << m;
    EXPECT_EQ(out[1], m);
}

TEST_F(CcnMask, Issuer6KeepsSixDigits) {
    CcnSetup s;
    s.ccnFlags = VRAX_FLAG_CCN_ISSUER6;
    std::string m = MaskAll({"4111111111111111"}, s)[0];
    // With ISSUER6 the first six digits stay as they were, unlike the 411112 of the default.
    EXPECT_EQ(m.substr(0, 6), "411111") << m;
    EXPECT_TRUE(LuhnValid(m)) << m;
}

TEST_F(CcnMask, EvenIssuerDecrementsDigitsFiveAndSix) {
    // 5500 is even: 00 - 1 wraps to 99; 3499 is odd: 99 + 1 wraps to 00.
    std::vector<std::string> out =
        MaskAll({WithLuhn("550000123456789"), WithLuhn("34999912345678")});
    EXPECT_EQ(out[0].substr(0, 6), "550099") << out[0];
    EXPECT_EQ(out[1].substr(0, 6), "349900") << out[1];
}

// Every issuer row and every length it admits: results are valid, keep the
// issuer prefix and the length, and leave the digits between the scrambled
// group and the check digit as they were.
TEST_F(CcnMask, ResultsPassLuhnAndKeepPrefixAndLength) {
    // Each pair is an issuer prefix and a total length including the check digit.
    const std::vector<std::pair<std::string, int>> issuers = {
        {"1800", 15}, {"2014", 15}, {"2131", 15}, {"2149", 15}, {"300", 14}, {"305", 14},
        {"34", 15},   {"36", 14},   {"37", 15},   {"38", 14},   {"39", 16},   {"4", 13},
        {"4", 16},    {"51", 16},   {"55", 16},   {"6011", 16}, {"6012", 16}, {"9", 19},
        {"9", 13},    {"7", 17},    {"8", 18}};
    std::vector<std::string> cards;
    for (const auto &[prefix, length] : issuers) {
        for (int seed = 0; seed < 5; ++seed) {
            std::string body = prefix;
            for (int i = static_cast<int>(body.size()); i < length - 1; ++i) {
                // Filler digit (seed*7 + i*3 + 1) % 10, e.g. seed 0, i 4 gives 3; seed*7 mod 10
                // differs for seeds 0 to 4, so each issuer gets five different bodies.
                body += static_cast<char>('0' + (seed * 7 + i * 3 + 1) % 10);
            }
            cards.push_back(WithLuhn(body));
        }
    }
    std::vector<std::string> out = MaskAll(cards);
    ASSERT_EQ(out.size(), cards.size());
    for (size_t i = 0; i < cards.size(); ++i) {
        const std::string &c = cards[i], &m = out[i];
        ASSERT_EQ(m.size(), c.size()) << c << " -> " << m;
        EXPECT_TRUE(LuhnValid(m)) << c << " -> " << m;
        // Only four digits are compared because digits 5 and 6 are stepped by one under the
        // default flags.
        EXPECT_EQ(m.substr(0, 4), c.substr(0, 4)) << c << " -> " << m;
        // Digits from kept up to the check digit must be unchanged: for 16 digits that is digit 14
        // alone, for 13 digits digits 10 and 11.
        const size_t kept = c.size() > 15 ? 14 : 10;
        EXPECT_EQ(m.substr(kept, c.size() - 1 - kept), c.substr(kept, c.size() - 1 - kept));
    }
}

// One malformed card, with the code expected both as the column status and as the logged error.
struct RefusalCase {
    const char *name;
    std::string card;
    int32_t status;
};

TEST_F(CcnMask, RefusalsFailTheRowWithTheirCode) {
    // 12 and 20 digits fall outside the accepted lengths, while 15 digits starting with 4 meet an
    // issuer row that wants 16; zeros with a letter show the digit check comes before the all-zero
    // check.
    const RefusalCase cases[] = {
        {"15 digits for an issuer of 16", WithLuhn("41111111111111"), CCN_ERR_ISSUER_LENGTH},
        {"12 digits", WithLuhn("41111111111"), CCN_ERR_LENGTH},
        {"20 digits", WithLuhn("4111111111111111111"), CCN_ERR_LENGTH},
        {"wrong check digit", "4111111111111112", CCN_ERR_CHECK_DIGIT},
        {"letter", "41111111111111a1", CCN_ERR_NOT_DIGITS},
        {"inner space", "4111111 11111111", CCN_ERR_NOT_DIGITS},
        {"all zeros", "0000000000000000", CCN_ERR_ALL_ZEROS},
        {"zeros and a letter", "00000000000000a0", CCN_ERR_NOT_DIGITS},
        {"byte above ASCII", "4111111111111\xC3\xA9" "1", CCN_ERR_NOT_DIGITS},
    };
    for (const RefusalCase &c : cases) {
        auto init = MakeInit({});
        kelhost::Instance inst("CCN", *init);
        ASSERT_EQ(inst.rc(), 0);
        kelhost::RowSetBuilder rows(Layout());
        rows.row({Id(1), Value::charz(c.card)});
        ASSERT_EQ(inst.service(rows.get()), 0) << c.name;
        // A refusal fails the row yet still marks it processed, while the service call itself
        // returns 0.
        EXPECT_EQ(rows.value(0, 1).status, c.status) << c.name;
        EXPECT_EQ(rows.rowDef(0).failed, 1) << c.name;
        EXPECT_EQ(rows.rowDef(0).processed, 1) << c.name;
        std::vector<kelhost::Err> errors = inst.errors();
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].code, c.status) << c.name;
        EXPECT_EQ(errors[0].row, 1) << c.name;
        // The all-zeros error is not required to carry the source digits as a token.
        if (c.status != CCN_ERR_ALL_ZEROS) {
            EXPECT_EQ(errors[0].token(VRAX_TOKID_SRCDATA), c.card) << c.name;
        }
        if (c.status == CCN_ERR_ISSUER_LENGTH) {
            // SRCLEN and EXPSRCLEN give the found and the required length, 15 against 16.
            EXPECT_EQ(errors[0].token(VRAX_TOKID_SRCLEN), "15");
            EXPECT_EQ(errors[0].token(VRAX_TOKID_EXPSRCLEN), "16");
        }
    }
}

TEST_F(CcnMask, IssuerRowsAndLengths) {
    std::vector<std::string> out =
        MaskAll({WithLuhn("411111111111"), WithLuhn("601211111111111"), WithLuhn("41111111111111")});
    // WithLuhn makes this a 13-digit card.
    EXPECT_EQ(out[0].size(), 13u) << "13 digits starting with 4 match the exact-length row";
    EXPECT_EQ(out[1].size(), 16u) << "6012 matches no row and is masked without length check";
    // A refused card comes back from MaskAll as ! followed by its code.
    EXPECT_EQ(out[2], "!" + std::to_string(CCN_ERR_ISSUER_LENGTH));
}

TEST_F(CcnMask, IgnoreInvalidPassesSourceOn) {
    CcnSetup s;
    s.flags = VRAX_FLAG_IGNORE_INVALID;
    auto init = MakeInit(s);
    kelhost::Instance inst("CCN", *init);
    ASSERT_EQ(inst.rc(), 0);
    const std::string cards[] = {"411111111111", "41111111111111111111", "4111111111111112",
                                 "4111x11111111111", "0000000000000000"};
    kelhost::RowSetBuilder rows(Layout());
    for (const std::string &c : cards) rows.row({Id(0), Value::charz(c)});
    ASSERT_EQ(inst.service(rows.get()), 0);
    const int32_t expected[] = {CCN_ERR_LENGTH, CCN_ERR_LENGTH, CCN_ERR_CHECK_DIGIT,
                                CCN_ERR_NOT_DIGITS, CCN_ERR_ALL_ZEROS};
    // The first four cards are validity refusals: under IGNORE_INVALID their rows do not fail and
    // the source text is passed on, though the status still holds the code.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows.value(i, 1).status, expected[i]) << cards[i];
        EXPECT_EQ(rows.rowDef(i).failed, 0) << cards[i];
        EXPECT_EQ(rows.resultText(i, 1), cards[i]) << "passed on unchanged";
    }
    // All zeros is not a validity refusal that may be ignored.
    EXPECT_EQ(rows.value(4, 1).status, CCN_ERR_ALL_ZEROS);
    EXPECT_EQ(rows.rowDef(4).failed, 1);
    // All five rows log an error, the ignored refusals included.
    EXPECT_EQ(inst.errors().size(), 5u);
}

TEST_F(CcnMask, SpacesEmptyAndNullSources) {
    auto init = MakeInit({});
    kelhost::Instance inst("CCN", *init);
    ASSERT_EQ(inst.rc(), 0);
    kelhost::RowSetBuilder rows(Layout());
    rows.row({Id(1), Value::charz("  4111111111111111   ")})
        .row({Id(2), Value::charz("      ")})
        .row({Id(3), Value::charz("")})
        .row({Id(4), NullCard()});
    ASSERT_EQ(inst.service(rows.get()), 0);
    EXPECT_EQ(rows.value(0, 1).status, 0);
    // Leading and trailing blanks are trimmed, so row 1 masks exactly like the bare number.
    EXPECT_EQ(rows.resultText(0, 1), MaskAll({"4111111111111111"})[0]);
    EXPECT_EQ(rows.value(1, 1).status, CCN_STATUS_ALL_SPACES);
    EXPECT_EQ(rows.rowDef(1).failed, 0);
    // All blanks is a status, not a failure, and the blanks are passed on unchanged.
    EXPECT_EQ(rows.resultText(1, 1), "      ");
    // An empty string is passed on as text with its own status.
    EXPECT_EQ(rows.value(2, 1).status, KEL_STATUS_PASSED_TEXT);
    EXPECT_EQ(rows.rowDef(2).failed, 0);
    EXPECT_EQ(rows.value(3, 1).status, CCN_ERR_NULL_SOURCE);
    EXPECT_EQ(rows.value(3, 1).dstNull, 1);
    // A null source fails the row and sets the destination null.
    EXPECT_EQ(rows.rowDef(3).failed, 1);
    std::vector<int32_t> codes;
    for (const kelhost::Err &e : inst.errors()) codes.push_back(e.code);
    // Row 1 logs nothing; the other three log in row order.
    EXPECT_EQ(codes, (std::vector<int32_t>{CCN_STATUS_ALL_SPACES, KEL_STATUS_PASSED_TEXT,
                                           CCN_ERR_NULL_SOURCE}));
}

TEST_F(CcnMask, ErrorLimitStopsTheRowSet) {
    CcnSetup s;
    // With a limit of 2, the failures of rows 1 and 2 stop the row set before row 3.
    s.errorLimit = 2;
    auto init = MakeInit(s);
    kelhost::Instance inst("CCN", *init);
    ASSERT_EQ(inst.rc(), 0);
    kelhost::RowSetBuilder rows(Layout());
    rows.row({Id(1), Value::charz("123")})
        .row({Id(2), Value::charz("4111111111111112")})
        .row({Id(3), Value::charz("4111111111111111")});
    RowSet *set = rows.get();
    ASSERT_EQ(inst.service(set), 0);
    EXPECT_EQ(rows.rowDef(0).failed, 1);
    EXPECT_EQ(rows.rowDef(1).failed, 1);
    // Row 3 is left unprocessed with status 0, currentRow must read 1, and only the two failures
    // are logged.
    EXPECT_EQ(rows.rowDef(2).processed, 0);
    EXPECT_EQ(rows.value(2, 1).status, 0);
    EXPECT_EQ(set->currentRow, 1);
    EXPECT_EQ(inst.errors().size(), 2u);
}

TEST_F(CcnMask, ProcessedRowsAreLeftAloneAndChainsAreFollowed) {
    auto init = MakeInit({});
    kelhost::Instance inst("CCN", *init);
    ASSERT_EQ(inst.rc(), 0);
    kelhost::RowSetBuilder rows(Layout());
    rows.row({Id(1), Value::charz("4111111111111111")}).row({Id(2), Value::charz("4111111111111111")});
    RowSet *set = rows.get(/*chained=*/true);
    // Row 0 is pre-marked processed, so the provider must skip it and still reach row 1 of the
    // chained set.
    set->rows[0].processed = 1;
    ASSERT_EQ(inst.service(set), 0);
    // dstLength keeps the value it was built with, showing row 0 was not written.
    EXPECT_EQ(rows.value(0, 1).dstLength, 64) << "untouched";
    EXPECT_EQ(rows.value(1, 1).status, 0);
    EXPECT_EQ(rows.resultText(1, 1).substr(0, 6), "411112");
    EXPECT_EQ(set->currentRow, 1);
}

TEST_F(CcnMask, InPlaceWritesOverTheSource) {
    CcnSetup s;
    // separateDest 0 makes the result go into the source buffer, which is why it is read back with
    // inPlace true.
    s.separateDest = 0;
    auto init = MakeInit(s);
    kelhost::Instance inst("CCN", *init);
    ASSERT_EQ(inst.rc(), 0);
    kelhost::RowSetBuilder rows(Layout());
    rows.row({Id(1), Value::charz("4111111111111111")});
    ASSERT_EQ(inst.service(rows.get()), 0);
    EXPECT_EQ(rows.value(0, 1).status, 0);
    EXPECT_EQ(rows.resultText(0, 1, false, /*inPlace=*/true), MaskAll({"4111111111111111"})[0]);
}

TEST_F(CcnMask, RowSetRefusals) {
    auto init = MakeInit({});
    kelhost::Instance inst("CCN", *init);
    ASSERT_EQ(inst.rc(), 0);
    // The first row lacks the card column (index 1).
    kelhost::RowSetBuilder shortRows(Layout());
    shortRows.row({Id(1)});
    // A first row without the card column refuses the whole set, while a later such row only fails
    // itself and logs NO_VALUE.
    EXPECT_EQ(inst.service(shortRows.get()), CCN_ERR_COLINDEX);
    // A later row lacking it fails alone.
    kelhost::RowSetBuilder mixed(Layout());
    mixed.row({Id(1), Value::charz("4111111111111111")}).row({Id(2)});
    EXPECT_EQ(inst.service(mixed.get()), 0);
    EXPECT_EQ(mixed.rowDef(1).failed, 1);
    // Unknown method.
    kelhost::RowSetBuilder one(Layout());
    one.row({Id(1), Value::charz("4111111111111111")});
    // An unknown method refuses the call itself rather than a row.
    EXPECT_EQ(inst.service(one.get(), 0x1409), CCN_ERR_METHOD);
    // No separate destination buffer.
    kelhost::RowSetBuilder noDst({{4, 4}, {64, 0}});
    noDst.row({Id(1), Value::charz("4111111111111111")});
    EXPECT_EQ(inst.service(noDst.get()), 0);
    EXPECT_EQ(noDst.value(0, 1).status, CCN_ERR_NULL_DEST);
    // Destination too small for the result.
    kelhost::RowSetBuilder small({{4, 4}, {64, 8}});
    // 8 is less than the 16 digits of the masked card, so the result cannot be written.
    small.row({Id(1), Value::charz("4111111111111111")});
    EXPECT_EQ(inst.service(small.get()), 0);
    EXPECT_EQ(small.value(0, 1).status, CCN_ERR_RESULT_CONVERT);
    std::vector<int32_t> codes;
    for (const kelhost::Err &e : inst.errors()) codes.push_back(e.code);
    // Errors in call order: COLINDEX from the short set, NO_VALUE from the mixed set's second row,
    // then METHOD, NULL_DEST and RESULT_CONVERT.
    EXPECT_EQ(codes, (std::vector<int32_t>{CCN_ERR_COLINDEX, CCN_ERR_NO_VALUE, CCN_ERR_METHOD,
                                           CCN_ERR_NULL_DEST, CCN_ERR_RESULT_CONVERT}));
}

// Masking gives the same results in another process.
TEST_F(CcnMask, RepeatableAcrossProcesses) {
    const std::vector<std::string> cards = {"4111111111111111", "5500005555555559",
                                            "378282246310005", "6011111111111117",
                                            "4222222222222"};
    // The tool runs in its own process with the cards as arguments and must print one masked card
    // per line, matching MaskAll here.
    std::string command = CCN_MASK_TOOL;
    for (const std::string &c : cards) command += " " + c;
    auto run = [&command] {
        std::string out;
        FILE *pipe = popen(command.c_str(), "r");
        // If popen fails the lambda returns empty output, which fails the comparison below.
        if (pipe == nullptr) return out;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
        return out;
    };
    std::string expected;
    for (const std::string &m : MaskAll(cards)) expected += m + "\n";
    EXPECT_EQ(run(), expected);
    // A second run checks that repeated processes agree with each other as well.
    EXPECT_EQ(run(), expected);
}

}  // namespace
