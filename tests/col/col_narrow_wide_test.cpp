// Narrow sources of ASCII characters are masked on their bytes; anything
// else goes through UTF-16. Both must give the same outcome: result bytes,
// lengths, statuses, row flags and errors with their tokens. The UTF-16
// twin of a rule is the same rule with one more copy span far beyond every
// text, whose literal is not ASCII: it changes no result but keeps every
// value of the rule on UTF-16.
#include <gtest/gtest.h>

#include "col_test_util.h"

namespace {

using coltest::Outcome;
using coltest::Rule;
using kelhost::Value;

constexpr char kFarWideSpan[] = "(3000,1,\"\xC3\xA9\")";

struct RuleCase {
    const char *name;
    const char *copy;     // null: none
    const char *charset;  // null: none
    int32_t fixed;        // 0: none
    bool numeric;
    int32_t columnLength;
    int32_t room;
    bool separate;
};

const RuleCase kRules[] = {
    {"plain", nullptr, nullptr, 0, false, 200, 1024, true},
    {"numeric", nullptr, nullptr, 0, true, 200, 1024, true},
    {"copy spans", "(2,3)(8,2,\"XY\")", nullptr, 0, false, 200, 1024, true},
    {"charset", nullptr, "(-)\\r", 0, false, 200, 1024, true},
    {"charset upper", nullptr, "(A )\\u", 0, false, 200, 1024, true},
    {"fixed", nullptr, nullptr, 12, false, 200, 1024, true},
    {"fixed, room exact", nullptr, nullptr, 12, false, 200, 12, true},
    {"fixed, room one byte short", nullptr, nullptr, 12, false, 200, 11, true},
    {"column shorter than the text", nullptr, nullptr, 0, false, 10, 1024, true},
    // Short plain values are masked straight into their target when they
    // fit it; the first text is 37 characters long.
    {"plain, room exact", nullptr, nullptr, 0, false, 200, 37, true},
    {"plain, room one byte short", nullptr, nullptr, 0, false, 200, 36, true},
    {"plain, column as long as the text", nullptr, nullptr, 0, false, 37, 1024, true},
    {"plain, column one short", nullptr, nullptr, 0, false, 36, 1024, true},
    {"in place", nullptr, nullptr, 0, false, 200, 0, false},
    {"in place, fixed", nullptr, nullptr, 10, false, 200, 0, false},
    {"in place, column shorter than the text", nullptr, nullptr, 0, false, 10, 0, false},
};

const char *const kTexts[] = {
    "shipped for address asked since email",
    "Call Ann at 555-0172",
    "ABCD abcd AbCd 1234 12 1 a Zz",
    "Zo\xC3\xAB \xC3\x9Cnal",            // two-byte characters
    "a\xF0\x9F\x98\x80" "b 12",          // a four-byte character
    "-0.0567",
    "1.5E+10",
    "0012e5e",
    "12a",
    "{|}~\x7F x",
    "  lead and trail  ",
    "   ",
    "",
    "x",
    "9",
    // A character beyond ASCII in the last bytes of texts of 8 bytes or
    // more: only the last, overlapping word of the check reads them.
    "abcdef\xC3\xA9",
    "abcdefg\xC3\xA9",
    "abcdefgh\xC3\xA9",
    "abcdefghijklmno\xC3\xA9",
    // Narrow texts are copied in 16-byte pieces from 16 to 64 bytes.
    "abcdefghijklmnop",
    "Lorem ipsum dolor sit amet 1234567890, consectetur adipiscing el",
    "Lorem ipsum dolor sit amet 1234567890, consectetur adipiscing eli",
    // Short values (up to 76 characters) are masked straight into their
    // target; their codes are read 48 or 80 at a time.
    "abc 12x4 Zq9 words and 1a2b3c4d digits mixed",                                  // 44
    "abc 12x4 Zq9 words and 1a2b3c4d digits mixedZ",                                 // 45
    "Refund 42 for order A17B, customer called back twice; new card 4411 since m",   // 75
    "Refund 42 for order A17B, customer called back twice; new card 4411 since ma",  // 76
    "Refund 42 for order A17B, customer called back twice; new card 4411 since mar", // 77
    // Short values are checked for characters beyond ASCII as their codes
    // are read: in the first vector, a middle one and the last.
    "\xC3\xA9tude 42 notes, late",
    "Refund 42 for order A17B, customer ca\xC3\xA9lled back twice 4411",
    "Refund 42 for order A17B, customer called back twice; new card 4411 sin\xC3\xA9",
};

void Configure(Rule &rule, const RuleCase &c, bool wideTwin) {
    rule.mask().seed("narrow-wide");
    std::string copy = c.copy ? c.copy : "";
    if (wideTwin) copy += kFarWideSpan;
    if (!copy.empty()) rule.op(VRAX_OPR_COL_COPY, copy);
    if (c.charset) rule.op(VRAX_OPR_COL_CHARSET, c.charset);
    if (c.fixed) rule.op(VRAX_OPR_COL_FIXEDLEN, c.fixed);
    if (c.numeric) rule.op(VRAX_OPR_COL_NUMTEXT, 0);
}

std::string Errors(Rule &rule) {
    std::string out;
    for (const kelhost::Err &e : rule.errors()) {
        out += std::to_string(e.code);
        out += '@';
        out += std::to_string(e.row);
        for (const kelhost::Err::Token &t : e.tokens) {
            out += ' ';
            out += std::to_string(t.id);
            out += '=';
            out += t.text;
        }
        out += "; ";
    }
    return out;
}

class ColNarrowWide : public FrameworkTest {};

TEST_F(ColNarrowWide, AsciiBytesAndUtf16GiveTheSameOutcome) {
    std::vector<Value> values;
    for (const char *t : kTexts) values.push_back(Value::charz(t));
    values.push_back(Value::null());
    for (const RuleCase &c : kRules) {
        Rule narrow(KEL_DT_CHARZ, c.columnLength, c.room, c.separate ? 1 : 0);
        Rule wide(KEL_DT_CHARZ, c.columnLength, c.room, c.separate ? 1 : 0);
        Configure(narrow, c, false);
        Configure(wide, c, true);
        ASSERT_EQ(narrow.start(), 0) << c.name;
        ASSERT_EQ(wide.start(), 0) << c.name;
        int32_t rcNarrow = 0, rcWide = 0;
        const std::vector<Outcome> a = narrow.run(values, &rcNarrow);
        const std::vector<Outcome> b = wide.run(values, &rcWide);
        EXPECT_EQ(rcNarrow, rcWide) << c.name;
        for (size_t i = 0; i < values.size(); ++i) {
            const std::string what = std::string(c.name) + ": " + (i < std::size(kTexts) ? kTexts[i] : "NULL");
            EXPECT_EQ(a[i].bytes, b[i].bytes) << what;
            EXPECT_EQ(a[i].status, b[i].status) << what;
            EXPECT_EQ(a[i].failed, b[i].failed) << what;
        }
        EXPECT_EQ(Errors(narrow), Errors(wide)) << c.name;
    }
}

}  // namespace
