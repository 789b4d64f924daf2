// Text mode through Provider_Service: what scrambling keeps, copy items,
// fixed lengths, the character set pre-pass, wide text, and the row codes.
#include <gtest/gtest.h>

#include <random>

#include "col_test_util.h"

namespace {

using coltest::IsDigit;
using coltest::IsLetter;
using coltest::IsUpper;
using coltest::Mask;
using coltest::MaskWith;
using coltest::Rule;
using kelhost::Value;

class ColText : public FrameworkTest {};

// Every non-alphanumeric character stays in place, digits stay digits,
// letters stay letters with the case of their position.
void ExpectShapeKept(const std::string &in, const std::string &out) {
    ASSERT_EQ(in.size(), out.size()) << in;
    for (size_t i = 0; i < in.size(); ++i) {
        if (IsDigit(in[i])) {
            EXPECT_TRUE(IsDigit(out[i])) << in << " -> " << out << " at " << i;
        } else if (IsLetter(in[i])) {
            EXPECT_TRUE(IsLetter(out[i])) << in << " -> " << out << " at " << i;
            EXPECT_EQ(IsUpper(in[i]), IsUpper(out[i])) << in << " -> " << out << " at " << i;
        } else {
            EXPECT_EQ(in[i], out[i]) << in << " -> " << out << " at " << i;
        }
    }
}

TEST_F(ColText, KeepsSeparatorsDigitsLettersAndCasePattern) {
    std::mt19937 gen(7);
    const std::string alphabet = "abcXYZ0189 -./,:@#()";
    std::vector<std::string> texts = {"Call Mr. O'Neil at +44 (0)20 7946-0958 re: PO#A17-b",
                                      "ABCD abcd AbCd aBcD 1234 12 1 a Zz", "x", "9"};
    for (int n = 0; n < 200; ++n) {
        std::string t;
        for (int k = 0, len = 1 + n % 23; k < len; ++k) t += alphabet[gen() % alphabet.size()];
        texts.push_back(t);
    }
    Rule rule;
    rule.mask().seed("shape");
    ASSERT_EQ(rule.start(), 0);
    std::vector<std::string> out = coltest::MaskTexts(rule, texts);
    int changed = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        ExpectShapeKept(texts[i], out[i]);
        changed += out[i] != texts[i];
    }
    EXPECT_GT(changed, 150);
    // Deterministic: the same value masks alike in every row and call.
    EXPECT_EQ(coltest::MaskTexts(rule, {texts[0], texts[0]}),
              (std::vector<std::string>{out[0], out[0]}));
}

TEST_F(ColText, TextWithoutLettersOrDigitsIsUnchanged) {
    EXPECT_EQ(Mask("-- / .. ,;: ()[] ~"), "-- / .. ,;: ()[] ~");
    // Symbols of the upper half of Latin-1 are no letters either.
    EXPECT_EQ(Mask("\xC2\xA2\xC2\xA3\xC2\xA5\xC2\xA9 \xC3\xA9"), "\xC2\xA2\xC2\xA3\xC2\xA5\xC2\xA9 \xC3\xA9");
}

TEST_F(ColText, CopyItemKeepsOrOverwritesItsSpanAndBoundsTheGroups) {
    auto copy = [](const std::string &param) {
        return [param](Rule &r) { r.op(VRAX_OPR_COL_COPY, param); };
    };
    const std::string kept = MaskWith("abcdef", copy("(3,2)"));
    EXPECT_EQ(kept.substr(2, 2), "cd");
    EXPECT_EQ(kept.substr(0, 2), Mask("ab"));  // the group before the span ends at "b"
    const std::string literal = MaskWith("abcdef", copy("(3,2,\"XY\")"));
    EXPECT_EQ(literal.substr(2, 2), "XY");
    EXPECT_EQ(literal.substr(0, 2), kept.substr(0, 2));
    EXPECT_EQ(MaskWith("abcdef", copy("(1,5,\"ab\")")).substr(0, 5), "ababa");
    // A span beyond the text changes nothing; a literal stops at the text's end.
    EXPECT_EQ(MaskWith("abcdef", copy("(40,2,\"XY\")")), Mask("abcdef"));
    EXPECT_EQ(MaskWith("abcdef", copy("(6,3,\"XYZ\")")).substr(5), "X");
}

TEST_F(ColText, FixedLengthCutsOrRepeatsBeforeMasking) {
    auto fixed = [](int32_t n) { return [n](Rule &r) { r.op(VRAX_OPR_COL_FIXEDLEN, n); }; };
    EXPECT_EQ(MaskWith("abc", fixed(8)), Mask("abcabcab"));
    EXPECT_EQ(MaskWith("abcdefghij", fixed(8)), Mask("abcdefgh"));
    EXPECT_EQ(MaskWith("abc", fixed(VRAX_COL_FIXEDLEN_SOURCE)), Mask("abc"));
    EXPECT_EQ(MaskWith("abc", fixed(-7)), Mask("abc"));  // a negative length keeps the text's own
}

TEST_F(ColText, CharacterSetPrePass) {
    auto set = [](const std::string &s) { return [s](Rule &r) { r.op(VRAX_OPR_COL_CHARSET, s); }; };
    EXPECT_EQ(MaskWith("aAbB", set("(A)\\u")), MaskWith("bB", set("(A)\\u")));
    EXPECT_EQ(MaskWith("a-b  ", set("(-)\\r")), MaskWith("ab", set("(-)\\r")));
    const std::string closed = MaskWith("ab -", set("(-)\\r"));
    EXPECT_EQ(closed.size(), 3u);
    EXPECT_EQ(closed.back(), ' ');
    EXPECT_EQ(MaskWith("a)b\\c", set("(\\)\\\\)")), MaskWith("abc", set("(\\)\\\\)")));
    EXPECT_EQ(MaskWith("a-b", set("()")), Mask("a-b"));
    EXPECT_EQ(MaskWith("--//", set("(-/)")), "");  // nothing kept: an empty result
}

TEST_F(ColText, WideTextInPlaceAndSeparate) {
    const std::string in = "Zoë Ünal, 4 Rue d'Alésia";
    Rule separate(KEL_DT_WCHARZ);
    separate.mask();
    ASSERT_EQ(separate.start(), 0);
    const std::string a = coltest::MaskTexts(separate, {in})[0];
    Rule inPlace(KEL_DT_WCHARZ, 200, 0, 0);
    inPlace.mask();
    ASSERT_EQ(inPlace.start(), 0);
    EXPECT_EQ(coltest::MaskTexts(inPlace, {in})[0], a);
    EXPECT_NE(a, in);
    EXPECT_EQ(kelhost::u16(a).size(), kelhost::u16(in).size());
    EXPECT_EQ(a.substr(2, 2), "ë");  // not a letter of the transform
}

TEST_F(ColText, PassedOnBlankAndNullValues) {
    Rule rule;
    rule.mask();
    ASSERT_EQ(rule.start(), 0);
    std::vector<coltest::Outcome> out = rule.run({Value::charz(""), Value::charz("   "), Value::null()});
    EXPECT_EQ(out[0].status, KEL_STATUS_PASSED_TEXT);
    EXPECT_EQ(out[0].failed, 0);
    EXPECT_EQ(out[1].status, KEL_COL_STATUS_BLANK);
    EXPECT_EQ(out[1].text, "   ");
    EXPECT_EQ(out[1].failed, 0);
    EXPECT_EQ(out[2].status, KEL_COL_ERR_SOURCE_NULL);
    EXPECT_EQ(out[2].failed, 1);
    std::vector<kelhost::Err> errors = rule.errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].code, KEL_STATUS_PASSED_TEXT);
    EXPECT_EQ(errors[1].code, KEL_COL_STATUS_BLANK);
    EXPECT_EQ(errors[1].row, 2);
    EXPECT_EQ(errors[2].code, KEL_COL_ERR_SOURCE_NULL);
    EXPECT_EQ(errors[2].row, 3);

    Rule numeric(KEL_DT_INT32, 4, 16);
    numeric.mask();
    ASSERT_EQ(numeric.start(), 0);
    kelhost::RowSetBuilder b = numeric.rows();
    b.row({Value::of<int32_t>(5)});
    RowSet *set = b.get();
    b.value(0, 0).srcLength = 0;  // a value of no bytes
    ASSERT_EQ(numeric.instance().service(set), 0);
    EXPECT_EQ(b.value(0, 0).status, KEL_STATUS_PASSED_NUMERIC);
}

TEST_F(ColText, BlankInPlaceIsTransformedAndProcessedRowsAreSkipped) {
    Rule rule(KEL_DT_CHARZ, 200, 0, 0);
    rule.mask();
    ASSERT_EQ(rule.start(), 0);
    kelhost::RowSetBuilder b = rule.rows();
    b.row({Value::charz("  ")}).row({Value::charz("abc")});
    RowSet *set = b.get();
    b.rowDef(1).processed = 1;
    ASSERT_EQ(rule.instance().service(set), 0);
    EXPECT_EQ(b.resultText(0, 0, false, true), "  ");
    EXPECT_EQ(b.value(0, 0).status, 0);
    EXPECT_EQ(b.resultText(1, 0, false, true), "abc");
}

// Values that do not fit are refused with a row code, never written past a buffer.
TEST_F(ColText, OversizedSourceAndResultAreRefused) {
    Rule wide(KEL_DT_WCHARZ);
    wide.mask();
    ASSERT_EQ(wide.start(), 0);
    std::vector<coltest::Outcome> out = wide.run({Value::wcharz(std::string(5000, 'a'))});
    EXPECT_EQ(out[0].status, KEL_COL_ERR_SOURCE_TOO_LONG);
    EXPECT_EQ(out[0].failed, 1);
    EXPECT_TRUE(out[0].bytes.empty());  // the destination claims no bytes
    EXPECT_EQ(wide.errors().back().token(VRAX_TOKID_EXPSRCLEN), "4096");

    Rule narrowLong;
    narrowLong.mask();
    ASSERT_EQ(narrowLong.start(), 0);
    EXPECT_EQ(narrowLong.run({Value::charz(std::string(4097, 'b'))})[0].status,
              KEL_COL_ERR_SOURCE_TOO_LONG);

    for (int16_t type : {KEL_DT_CHARZ, KEL_DT_WCHARZ}) {
        Rule small(type, 50, 12);
        small.mask().op(VRAX_OPR_COL_FIXEDLEN, 40);
        ASSERT_EQ(small.start(), 0);
        out = small.run({coltest::Text(type, "abc")});
        EXPECT_EQ(out[0].status, KEL_COL_ERR_RESULT_TOO_LONG) << type;
        EXPECT_EQ(out[0].failed, 1);
        EXPECT_EQ(small.errors().back().token(VRAX_TOKID_BUFFER_SIZE), "12");
    }
    // In place the room is the source's own length.
    Rule inPlace(KEL_DT_CHARZ, 50, 0, 0);
    inPlace.mask().op(VRAX_OPR_COL_FIXEDLEN, 10);
    ASSERT_EQ(inPlace.start(), 0);
    EXPECT_EQ(inPlace.run({Value::charz("abc")})[0].status, KEL_COL_ERR_RESULT_TOO_LONG);
}

// Narrow text is measured in UTF-8 bytes and UTF-16 units: results of
// characters of two, three and four bytes at the edge of the room, and
// sources of four-byte characters (or their lone lead bytes) at the edge
// of the work text's 4096 units.
TEST_F(ColText, MultiByteTextAtTheEdgeOfItsRoom) {
    const std::string mixed = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // 9 bytes, 4 units
    const std::string euros = "1\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";  // 10 bytes, 4 units
    std::string pairs2048, pairs2049, leads2048, leads2049;
    for (int i = 0; i < 2048; ++i) pairs2048 += "\xF0\x9F\x98\x80";
    pairs2049 = pairs2048 + "\xF0\x9F\x98\x80";
    leads2048 = std::string(2048, '\xF0');
    leads2049 = leads2048 + '\xF0';
    struct Case {
        std::string source;
        int32_t room;
        int32_t status;
        const char *need;    // SRCLEN token of a refusal
    };
    const Case cases[] = {
        {mixed, 8, KEL_COL_ERR_RESULT_TOO_LONG, "9"},
        {mixed, 9, 0, nullptr},
        {mixed, 11, 0, nullptr},
        {mixed, 12, 0, nullptr},
        {euros, 9, KEL_COL_ERR_RESULT_TOO_LONG, "10"},
        {euros, 10, 0, nullptr},
        {euros, 12, 0, nullptr},
        {pairs2048, 9000, 0, nullptr},
        {pairs2049, 9000, KEL_COL_ERR_SOURCE_TOO_LONG, "4098"},
        {leads2049, 9000, KEL_COL_ERR_SOURCE_TOO_LONG, "4098"},
    };
    for (const Case &c : cases) {
        Rule rule(KEL_DT_CHARZ, 9000, c.room);
        rule.mask();
        ASSERT_EQ(rule.start(), 0);
        const std::vector<coltest::Outcome> out = rule.run({Value::charz(c.source)});
        SCOPED_TRACE(testing::Message() << c.source.size() << " bytes, room " << c.room);
        EXPECT_EQ(out[0].status, c.status);
        EXPECT_EQ(out[0].failed, c.status == 0 ? 0 : 1);
        if (c.status == 0) {
            // Characters other than letters and digits keep their place.
            EXPECT_EQ(out[0].bytes.size(), c.source.size());
            EXPECT_EQ(out[0].text.substr(1), c.source.substr(1));
        } else {
            EXPECT_EQ(rule.errors().back().token(VRAX_TOKID_SRCLEN), c.need);
        }
    }
    // Lone lead bytes within the units the work text holds are read as the
    // conversion reads them, whatever it makes of them.
    Rule leads(KEL_DT_CHARZ, 9000, 20000);
    leads.mask();
    ASSERT_EQ(leads.start(), 0);
    EXPECT_NE(leads.run({Value::charz(leads2048)})[0].status, KEL_COL_ERR_SOURCE_TOO_LONG);
}

TEST_F(ColText, ServiceRefusals) {
    Rule rule;
    rule.mask();
    ASSERT_EQ(rule.start(), 0);
    kelhost::RowSetBuilder one = rule.rows();
    one.row({Value::charz("abc")});
    EXPECT_EQ(rule.instance().service(one.get(), VRAX_METHOD_RANDOM), KEL_COL_ERR_METHOD);
    EXPECT_EQ(rule.errors().back().token(VRAX_TOKID_METHOD), "5127");

    RowSet empty{};
    EXPECT_EQ(rule.instance().service(&empty), KEL_COL_ERR_NO_ROWS);
    kelhost::Err e = rule.errors().back();
    EXPECT_EQ(e.token(VRAX_TOKID_ROW_COUNT), "0");
    EXPECT_EQ(e.token(VRAX_TOKID_ROWS_LIST), "NULL");

    kelhost::RowSetBuilder noValues = rule.rows();
    noValues.row(std::vector<Value>{});
    EXPECT_EQ(rule.instance().service(noValues.get()), KEL_COL_ERR_FEW_VALUES);

    // A later row without the value: 5659 for that row only.
    kelhost::RowSetBuilder mixed = rule.rows();
    mixed.row({Value::charz("abc")}).row(std::vector<Value>{});
    EXPECT_EQ(rule.instance().service(mixed.get()), 0);
    EXPECT_EQ(mixed.rowDef(1).failed, 1);
    EXPECT_EQ(rule.errors().back().code, KEL_COL_ERR_NO_VALUE);

    Rule fixedChar(KEL_DT_CHAR, 10);
    fixedChar.mask();
    ASSERT_EQ(fixedChar.start(), 0);
    EXPECT_EQ(fixedChar.run({Value::chars("abcdefghij")}).size(), 1u);
    EXPECT_EQ(fixedChar.errors().back().code, KEL_COL_ERR_DATATYPE);
}

TEST_F(ColText, ErrorLimitStopsTheRowSet) {
    Rule rule;
    rule.mask().op(VRAX_OPR_ERROR_LIMIT, 2);
    ASSERT_EQ(rule.start(), 0);
    int32_t rc = 0;
    std::vector<coltest::Outcome> out =
        rule.run({Value::null(), Value::charz("ok"), Value::null(), Value::null()}, &rc);
    EXPECT_EQ(rc, KEL_COL_ERR_SOURCE_NULL);
    EXPECT_EQ(out[2].status, KEL_COL_ERR_SOURCE_NULL);
    EXPECT_EQ(out[3].status, 0);  // not reached
}

TEST_F(ColText, DestinationMissing) {
    Rule rule(KEL_DT_CHARZ, 20, 0, 1);
    rule.mask();
    ASSERT_EQ(rule.start(), 0);
    std::vector<coltest::Outcome> out = rule.run({Value::charz("abc")});
    EXPECT_EQ(out[0].status, KEL_COL_ERR_DEST_NULL);
    EXPECT_EQ(out[0].failed, 1);
}

}  // namespace
