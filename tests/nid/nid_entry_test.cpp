// The provider entry: initialisation of the countries, the row loop, the
// country dispatch and the information requests, through the framework.
#include <gtest/gtest.h>

#include "kel_host.h"
#include "nid_test_util.h"

using namespace nidtest;
using kelhost::Err;

class NidEntry : public FrameworkTest {};

TEST_F(NidEntry, TextColumnEnablesEveryCountry) {
    int32_t rc = -1;
    // A default NidSetup uses a text column, so every country initialises and no error is
    // recorded.
    std::vector<Err> errors = InitErrors(NidSetup{}, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(errors.empty());
}

// Only Canada and the United States accept numeric columns: the four other
// countries report the column type and their initialisation failure.
TEST_F(NidEntry, NumericColumnLeavesOnlyCanadaAndUnitedStates) {
    NidSetup s;
    // An INT32 source column with France selected, one of the four countries that refuse numeric
    // columns.
    s.type = KEL_DT_INT32;
    s.length = 4;
    s.country = "FR";
    auto init = MakeInit(s);
    kelhost::Instance inst("NID", *init);
    ASSERT_EQ(inst.rc(), 0);
    kelhost::RowSetBuilder rows(Layout());
    rows.row({Id(1), kelhost::Value::of(int32_t{123456789})})
        .row({Id(2), kelhost::Value::of(int32_t{987654321})});
    ASSERT_EQ(inst.service(rows.get()), 0);
    for (size_t i = 0; i < 2; ++i) {
        // Both rows fail with country-disabled because France failed to initialise, not because of
        // their values.
        EXPECT_EQ(rows.value(i, 1).status, NID_ERR_COUNTRY_DISABLED);
        EXPECT_EQ(rows.rowDef(i).failed, 1);
    }
    std::vector<Err> errors = inst.errors();
    // One datatype error for each refusing country, four in all.
    EXPECT_EQ(CountCode(errors, NID_ERR_DATATYPE), 4);
    for (int32_t code : {NID_ERR_FR_INIT, NID_ERR_ES_INIT, NID_ERR_IT_INIT, NID_ERR_UK_INIT}) {
        EXPECT_EQ(CountCode(errors, code), 1) << code;
    }
    EXPECT_EQ(CountCode(errors, NID_ERR_CA_INIT), 0);
    EXPECT_EQ(CountCode(errors, NID_ERR_US_INIT), 0);
    EXPECT_EQ(CountCode(errors, NID_ERR_COUNTRY_DISABLED), 2);
    for (const Err &e : errors) {
        if (e.code == NID_ERR_COUNTRY_DISABLED) {
            // The disabled-country error names France through its country token.
            EXPECT_EQ(e.token(VRAX_TOKID_COUNTRY), "France");
        }
    }
}

TEST_F(NidEntry, SwitchLiteralComparesTwoLettersIgnoringCase) {
    // Only the first two letters, in any case, select the country, so "USA" and "uS-whatever" both
    // select the United States.
    for (const char *literal : {"us", "Us", "USA", "uS-whatever"}) {
        NidSetup s;
        s.country = literal;
        EXPECT_EQ(MaskOne("123-45-6789", s).substr(0, 3), "123") << literal;
    }
    NidSetup unknown;
    unknown.country = "XX";
    int32_t rc = 0;
    std::vector<Err> errors;
    // XX matches no country, so the call itself returns the unknown-country code after recording a
    // single error at row 1, although two rows were given.
    std::vector<Outcome> out = RunRows({"123-45-6789", "123-45-6789"}, unknown, VRAX_METHOD_DEFAULT,
                                   &rc, &errors);
    EXPECT_EQ(rc, NID_ERR_UNKNOWN_COUNTRY);
    EXPECT_EQ(CountCode(errors, NID_ERR_UNKNOWN_COUNTRY), 1);
    EXPECT_EQ(errors.back().row, 1);
}

TEST_F(NidEntry, DisabledCountryFailsItsRows) {
    NidSetup s;
    s.country = "UK";
    s.params = {{VRAX_OPR_NID_UK_FLAGS, 2}};  // refused: the United Kingdom is disabled
    std::vector<Err> errors;
    std::vector<Outcome> out = RunRows({"AB123456C", "AB123456C"}, s, VRAX_METHOD_DEFAULT,
                                       nullptr, &errors);
    for (const Outcome &o : out) {
        EXPECT_EQ(o.status, NID_ERR_COUNTRY_DISABLED);
        EXPECT_TRUE(o.failed);
    }
    EXPECT_EQ(CountCode(errors, NID_ERR_COUNTRY_DISABLED), 2);
    // The other countries still work in the same instance configuration.
    s.country = "US";
    EXPECT_EQ(MaskOne("123-45-6789", s).substr(0, 4), "123-");
}

TEST_F(NidEntry, SwitchOtherThanLiteralRefusesEveryRow) {
    NidSetup s;
    // With a non-literal switch the call still returns 0, and each row fails with its own error.
    s.literalSwitch = false;
    std::vector<Err> errors;
    int32_t rc = -1;
    std::vector<Outcome> out = RunRows({"123-45-6789", "123-45-6789"}, s, VRAX_METHOD_DEFAULT, &rc,
                                   &errors);
    EXPECT_EQ(rc, 0);
    for (const Outcome &o : out) {
        EXPECT_EQ(o.status, NID_ERR_UNKNOWN_COUNTRY);
        EXPECT_TRUE(o.failed);
    }
    EXPECT_EQ(CountCode(errors, NID_ERR_UNKNOWN_COUNTRY), 2);
}

TEST_F(NidEntry, MethodsResolveOrAreRefused) {
    NidSetup s;
    int32_t rc = 0;
    // A method code the provider does not resolve refuses the whole call instead of failing single
    // rows.
    std::vector<Outcome> out = RunRows({"123-45-6789"}, s, 0x1409, &rc);
    EXPECT_EQ(rc, NID_ERR_METHOD);
    EXPECT_EQ(out[0].status, 0);  // no row was looked at
    // The default method resolves to masking, so both calls give the same text.
    EXPECT_EQ(RunRows({"123-45-6789"}, s, VRAX_METHOD_DEFAULT)[0].text,
              RunRows({"123-45-6789"}, s, VRAX_METHOD_MASK)[0].text);
    // With the setup's method set to random, a call using the default method draws a random
    // number, so an unparsable source still succeeds.
    s.method = VRAX_METHOD_RANDOM;
    Outcome random = RunRows({"not a number"}, s, VRAX_METHOD_DEFAULT)[0];
    EXPECT_EQ(random.status, 0);
    EXPECT_EQ(random.text.size(), 9u);  // no source: no separator
}

TEST_F(NidEntry, NullSource) {
    NidSetup s;
    auto init = MakeInit(s);
    kelhost::Instance inst("NID", *init);
    ASSERT_EQ(inst.rc(), 0);
    kelhost::RowSetBuilder rows(Layout());
    rows.row({Id(1), NullValue()});
    ASSERT_EQ(inst.service(rows.get(), VRAX_METHOD_MASK), 0);
    // Masking a NULL source fails the row and leaves the destination NULL.
    EXPECT_EQ(rows.value(0, 1).status, NID_ERR_SOURCE_NULL);
    EXPECT_EQ(rows.rowDef(0).failed, 1);
    EXPECT_EQ(rows.value(0, 1).dstNull, 1);

    kelhost::RowSetBuilder random(Layout());
    random.row({Id(1), NullValue()});
    // The same instance under the random method needs no source, so a NULL source still receives
    // nine digits.
    ASSERT_EQ(inst.service(random.get(), VRAX_METHOD_RANDOM), 0);
    EXPECT_EQ(random.value(0, 1).status, 0);
    EXPECT_EQ(Digits(random.resultText(0, 1)).size(), 9u);
}

TEST_F(NidEntry, OnlySpacesIsAStatusNotAFailure) {
    std::vector<Err> errors;
    // Five spaces: the status is recorded as an error entry, but the row does not fail and the
    // spaces pass through unchanged.
    Outcome o = RunRows({"     "}, NidSetup{}, VRAX_METHOD_DEFAULT, nullptr, &errors)[0];
    EXPECT_EQ(o.status, NID_STATUS_ONLY_SPACES);
    EXPECT_FALSE(o.failed);
    EXPECT_EQ(o.text, "     ");
    EXPECT_EQ(CountCode(errors, NID_STATUS_ONLY_SPACES), 1);
}

TEST_F(NidEntry, EmptySourcePassesOnUnchanged) {
    Outcome o = RunRows({""}, NidSetup{})[0];
    // An empty source passes through with the framework's passed-text status and without a
    // failure.
    EXPECT_EQ(o.status, KEL_STATUS_PASSED_TEXT);
    EXPECT_FALSE(o.failed);
}

TEST_F(NidEntry, GetInfoAnswersTheSourceIndex) {
    auto init = MakeInit(NidSetup{});
    kelhost::Instance inst("NID", *init);
    ASSERT_EQ(inst.rc(), 0);
    // Both requests answer the same int16 source index, 1, and need exactly two bytes.
    for (uint16_t request : {VRAX_INFO_SOURCE_COLS, VRAX_INFO_TARGET_COL}) {
        uint32_t size = 0;
        // A null buffer asks only for the size: 2 bytes, one int16.
        EXPECT_EQ(Provider_GetInfo(inst.token(), request, nullptr, &size), 0);
        EXPECT_EQ(size, 2u);
        int16_t answer = -1;
        size = 1;
        // A one-byte buffer is refused and the answer is left untouched at -1.
        EXPECT_EQ(Provider_GetInfo(inst.token(), request, &answer, &size), NID_ERR_INFO_BUFFER_SMALL);
        EXPECT_EQ(answer, -1);
        size = 2;
        EXPECT_EQ(Provider_GetInfo(inst.token(), request, &answer, &size), 0);
        EXPECT_EQ(answer, 1);
    }
    uint32_t size = 2;
    int16_t answer = 0;
    // This request id is answered as unsupported.
    EXPECT_EQ(Provider_GetInfo(inst.token(), 0xE03, &answer, &size), NID_ERR_INFO_UNSUPPORTED);
}

TEST_F(NidEntry, ErrorLimitStopsAtTheThirdServiceFailure) {
    NidSetup s;
    // Error limit 3 with five NULL rows: every NULL fails, and the third failure ends the call, so
    // rows 3 and 4 stay unprocessed.
    s.errorLimit = 3;
    auto init = MakeInit(s);
    kelhost::Instance inst("NID", *init);
    ASSERT_EQ(inst.rc(), 0);
    // Only row failures count here: drop anything Init recorded.
    inst.errors();
    kelhost::RowSetBuilder rows(Layout());
    for (int i = 0; i < 5; ++i) rows.row({Id(i), NullValue()});
    ASSERT_EQ(inst.service(rows.get(), VRAX_METHOD_MASK), 0);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rows.rowDef(i).processed, 1);
    for (size_t i = 3; i < 5; ++i) EXPECT_EQ(rows.rowDef(i).processed, 0);
}

TEST_F(NidEntry, RowSetAndRowRefusals) {
    auto init = MakeInit(NidSetup{});
    kelhost::Instance inst("NID", *init);
    ASSERT_EQ(inst.rc(), 0);
    RowSet empty{};
    // A value-initialised RowSet is refused as a whole.
    EXPECT_EQ(inst.service(&empty), NID_ERR_EMPTY_ROWSET);

    kelhost::RowSetBuilder shortRow(Layout());
    // A row holding only the id lacks the source at index 1, the index GetInfo reports, so the
    // call is refused.
    shortRow.row({Id(1)});
    EXPECT_EQ(inst.service(shortRow.get()), NID_ERR_SOURCE_INDEX);

    kelhost::RowSetBuilder rows(Layout());
    rows.row({Id(1), kelhost::Value::charz("123-45-6789")})
        .row({Id(2), kelhost::Value::charz("123-45-6789")});
    RowSet *set = rows.get();
    rows.rowDef(0).processed = 1;  // already worked on: left untouched
    // Row 1 has no destination buffer, so it fails on its own while row 0 is left as it was.
    rows.value(1, 1).dstData = nullptr;
    ASSERT_EQ(inst.service(set), 0);
    EXPECT_EQ(rows.value(0, 1).status, 0);
    EXPECT_EQ(rows.value(0, 1).dstLength, 64);
    EXPECT_EQ(rows.value(1, 1).status, NID_ERR_NO_DEST_BUFFER);
    EXPECT_EQ(rows.rowDef(1).failed, 1);
}

TEST_F(NidEntry, LaterParameterWins) {
    NidSetup s;
    // Two values for the same operand: the later one, DOT, wins, so offset 3 of the result is a
    // dot.
    s.params = {{VRAX_OPR_NID_US_SEP, NID_SEP_SPACE}, {VRAX_OPR_NID_US_SEP, NID_SEP_DOT}};
    EXPECT_EQ(MaskOne("123456789", s).substr(3, 1), ".");
}

TEST_F(NidEntry, IgnoreInvalidPassesTheSourceOn) {
    NidSetup s;
    // With IGNORE_INVALID a badly separated source passes through unchanged with its error status,
    // but the row does not fail.
    s.flags = VRAX_FLAG_IGNORE_INVALID;
    std::vector<Outcome> out = RunRows({"12-345-6789", "666-12-3456"}, s);
    EXPECT_EQ(out[0].status, NID_ERR_SOURCE_SEPARATOR);
    EXPECT_FALSE(out[0].failed);
    EXPECT_EQ(out[0].text, "12-345-6789");
    // An area never issued is not in the invalid-source set.
    EXPECT_EQ(out[1].status, NID_ERR_US_AREA_NOT_ISSUED);
    EXPECT_TRUE(out[1].failed);
}

TEST_F(NidEntry, InPlaceMasking) {
    NidSetup s;
    // In-place and separate destinations must produce the same text for the same source.
    s.separateDest = 0;
    Outcome in = RunRows({"123-45-6789"}, s)[0];
    s.separateDest = 1;
    Outcome separate = RunRows({"123-45-6789"}, s)[0];
    EXPECT_EQ(in.status, 0);
    EXPECT_EQ(in.text, separate.text);
}

TEST_F(NidEntry, DetailsRecord) {
    int16_t count = 0;
    // A null records pointer asks for the count only; the second call fills the records.
    ASSERT_EQ(Provider_Enumerate(nullptr, &count), 0);
    std::vector<DetailsRecord> records(count);
    for (auto &r : records) r = DetailsRecord{};
    ASSERT_EQ(Provider_Enumerate(records.data(), &count), 0);
    bool found = false;
    for (const DetailsRecord &r : records) {
        // The provider's record is found by its display name among all the enumerated records.
        if (kelhost::utf8(r.displayName) == "National Identifier") {
            found = true;
            EXPECT_EQ(std::string(r.eyeCatcher, 4), "ZQRT");
            EXPECT_EQ(kelhost::utf8(r.description), "Masking library for national identifiers");
        }
    }
    EXPECT_TRUE(found);
}

// Every code of the provider has a catalogue entry.
TEST_F(NidEntry, EveryCodeHasACatalogueEntry) {
    const int32_t codes[] = {
        NID_ERR_ALLOC_BLOCK, NID_ERR_NO_COUNTRY, NID_ERR_DATATYPE, NID_ERR_NO_BLOCK,
        NID_ERR_NO_SOURCE_VALUE, NID_ERR_METHOD, NID_ERR_EMPTY_ROWSET, NID_ERR_SEPARATOR_CODE,
        NID_ERR_OPTIONS, NID_ERR_SOURCE_INDEX, NID_ERR_COUNTRY_DISABLED, NID_ERR_NO_DEST_BUFFER,
        NID_STATUS_ONLY_SPACES, NID_ERR_SOURCE_CONVERSION, NID_ERR_SOURCE_LENGTH,
        NID_ERR_SOURCE_SEPARATOR, NID_ERR_SOURCE_CHARACTERS, NID_ERR_SOURCE_NULL,
        NID_ERR_UNKNOWN_COUNTRY, NID_ERR_DEST_CONVERSION, NID_ERR_DECIMAL_PRECISION,
        NID_ERR_UK_INIT, NID_ERR_UK_FORM, NID_ERR_UK_PREFIX, NID_ERR_UK_NUMBER, NID_ERR_UK_SUFFIX,
        NID_ERR_US_INIT, NID_ERR_US_AREA, NID_ERR_US_AREA_NOT_ISSUED, NID_ERR_US_GROUP,
        NID_ERR_US_SERIAL, NID_ERR_US_EDITIONS, NID_ERR_US_EXHAUSTED, NID_ERR_CA_INIT,
        NID_ERR_CA_FIRST_EIGHT, NID_ERR_CA_NO_RESULT,
    };
    for (int32_t code : codes) {
        const kelcheck::Formatted f = kelcheck::FormatCode(code);
        EXPECT_EQ(f.rc, 0) << code;
        // Each code must format without error, and its message must contain the code's number.
        EXPECT_NE(f.message.find(std::to_string(code)), std::string::npos) << code;
    }
}

// A NULL source under the random method in place has no buffer to write to.
TEST_F(NidEntry, RandomIntoANullSourceInPlaceIsRefused) {
    NidSetup s;
    s.separateDest = 0;
    s.method = VRAX_METHOD_RANDOM;
    auto init = MakeInit(s);
    kelhost::Instance inst("NID", *init);
    ASSERT_EQ(inst.rc(), 0);
    kelhost::RowSetBuilder rows(Layout());
    rows.row({Id(1), NullValue()});
    // The set is built before srcData is cleared. With separateDest 0 the source buffer is also
    // the destination, so the row has nowhere to write.
    rows.get();
    rows.value(0, 1).srcData = nullptr;
    ASSERT_EQ(inst.service(rows.get()), 0);
    EXPECT_EQ(rows.value(0, 1).status, NID_ERR_NO_DEST_BUFFER);
    EXPECT_EQ(rows.rowDef(0).failed, 1);
}
