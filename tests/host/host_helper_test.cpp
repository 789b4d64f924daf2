// The host helper of include/kel_host.hpp: framework session, instances,
// error draining with row and column, row set reuse, text conversion, and
// the native date records of kel_provider.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "kel_host.hpp"
#include "tst_plugin.h"

namespace {

using namespace kel::host;

// Tests of the kel::host helper. A Framework holds the session, and each Instance loads a provider
// library by name with an InitRequest of columns and operands. A RowSetBuilder lays out the rows
// that service() runs, and errors() drains the thread's error list once, giving row, column,
// message and tokens. A Framework must be up before any Instance; the fixture asserts this in
// SetUp. The tst provider's TST_OPR_ operands make init, service or terminate fail on demand, and
// further tests cover the request builders, UTF-8/UTF-16 conversion and the byte layouts of Value.
constexpr const char *kTst = "libKELTSTPrvLib";
constexpr const char *kTstNoInfo = "libKELTSTNoInfoPrvLib";

static_assert(sizeof(KELDate) == 6 && offsetof(KELDate, day) == 4);
static_assert(sizeof(KELTime) == 6 && offsetof(KELTime, second) == 4);
// A KELTimestamp is 16 bytes with second at offset 10 and fraction at offset 12, which leaves four
// bytes for the fraction.
static_assert(sizeof(KELTimestamp) == 16 && offsetof(KELTimestamp, second) == 10 &&
              offsetof(KELTimestamp, fraction) == 12);

// A table of two text columns, the source being the second.
void TwoColumns(InitRequest &request) {
    request.cols.add(KEL_DT_CHARZ, 20, "ID").add(KEL_DT_CHARZ, 20, "CARD");
    request.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLINDEX, 1);
}

// The steps run in order. The first session is up, and a second Framework is refused without
// ending it. term() is refused while an instance is open. Once the instance is destroyed, term()
// ends the session, and after that a new Framework can start a new one.
TEST(HostFramework, SessionStartsOnceAndEndsWhenNoInstanceIsOpen) {
    Framework first;
    ASSERT_EQ(first.rc(), 0);
    {
        Framework second;  // the first one is up: refused, and leaves it alone
        EXPECT_EQ(second.rc(), KEL_ERR_ALREADY_INITIALISED);
    }
    InitRequest request;
    TwoColumns(request);
    {
        Instance instance(kTst, request);
        ASSERT_EQ(instance.rc(), 0);
        EXPECT_EQ(first.term(), KEL_ERR_INSTANCES_REGISTERED);
        EXPECT_EQ(first.rc(), 0) << "still up while an instance is open";
    }
    EXPECT_EQ(first.term(), 0);
    // After term() succeeds, rc() turns nonzero; rc() stands for whether this object's session is
    // up.
    EXPECT_NE(first.rc(), 0);
    Framework again;  // ended for good: a new session starts
    EXPECT_EQ(again.rc(), 0);
}

TEST(HostFramework, CatalogueFolderWithoutSlashIsFound) {
    FrameworkOptions options;
    // The message folder is given without a trailing slash. A message that begins "KEL4107E: "
    // together with formatRc 0 shows that the catalogue there was found.
    options.messageDir = KEL_LIB_DIR;
    Framework fw(options);
    ASSERT_EQ(fw.rc(), 0);
    InitRequest request;
    TwoColumns(request);
    request.ops.add(TST_OPR_SERVICE_ERROR, 4107);
    Instance instance(kTst, request);
    ASSERT_EQ(instance.rc(), 0);
    RowSetBuilder rows({});
    rows.row({Value::charz("1"), Value::charz("4111")});
    ASSERT_EQ(instance.service(rows.get()), 0);
    std::vector<Error> errors = instance.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].formatRc, 0);
    EXPECT_EQ(errors[0].message.rfind("KEL4107E: ", 0), 0u) << errors[0].message;
}

class HostInstance : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fw_.rc(), 0); }
    Framework fw_;
};

TEST_F(HostInstance, FailedInitErrorsAreDrainedWithTheirColumn) {
    InitRequest request;
    TwoColumns(request);
    // Init fails with 4107, so the instance is not active. Its error is read from the thread's
    // list with row 0 and column -1, because it is tied to no row. The column name comes from the
    // error's token.
    request.ops.add(TST_OPR_FAIL_INIT, 4107);
    Instance instance(kTst, request);
    EXPECT_EQ(instance.rc(), 4107);
    EXPECT_FALSE(instance.active());
    std::vector<Error> errors = instance.errors();  // the thread's list
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 4107);
    EXPECT_EQ(errors[0].row, 0);
    EXPECT_EQ(errors[0].columnName, "TSTCOL");
    EXPECT_EQ(errors[0].column, -1);
    EXPECT_EQ(errors[0].token(VRAX_TOKID_COLNAME), "TSTCOL");
}

TEST_F(HostInstance, RowErrorsCarryRowColumnAndMessage) {
    struct Case {
        int32_t code;
        bool inCatalogue;
    };
    // Code 4107 has a catalogue entry and 32000 does not. Without an entry, formatRc is nonzero
    // and the message is empty.
    for (const Case &c : {Case{4107, true}, Case{32000, false}}) {
        SCOPED_TRACE(c.code);
        InitRequest request;
        TwoColumns(request);
        request.ops.add(TST_OPR_SERVICE_ERROR, c.code);
        Instance instance(kTst, request);
        ASSERT_EQ(instance.rc(), 0);
        ASSERT_TRUE(instance.errors().empty());
        RowSetBuilder rows({{0, 0}, {0, 0}});
        rows.row({Value::charz("1"), Value::charz("secret-a")})
            .row({Value::charz("2"), Value::charz("secret-b")})
            .row({Value::charz("3"), Value::charz("secret-c")});
        RowSet *set = rows.get();
        // Marking the second row as processed before service makes it be skipped. The errors then
        // name rows 1 and 3, so row numbers in errors count from 1.
        rows.rowDef(1).processed = 1;  // already worked on: no error
        ASSERT_EQ(instance.service(set), 0);
        std::vector<Error> errors = instance.errors();
        ASSERT_EQ(errors.size(), 2u);
        const int32_t expectedRows[] = {1, 3};
        for (size_t i = 0; i < errors.size(); ++i) {
            EXPECT_EQ(errors[i].code, c.code);
            EXPECT_EQ(errors[i].row, expectedRows[i]);
            EXPECT_EQ(errors[i].column, 1);
            EXPECT_TRUE(errors[i].hasToken(VRAX_TOKID_SRCDATA));
            EXPECT_EQ(errors[i].formatRc == 0, c.inCatalogue);
            EXPECT_EQ(!errors[i].message.empty(), c.inCatalogue);
        }
        if (c.inCatalogue) {
            EXPECT_NE(errors[0].message.find("index 1 is outside"), std::string::npos);
        }
        // A second call returns nothing, because errors() drains the list.
        EXPECT_TRUE(instance.errors().empty()) << "drained once";
    }
}

TEST_F(HostInstance, DrainingAnUnknownTokenReportsTheCode) {
    int32_t rc = 0;
    // An unknown token gives an empty list and sets rc to KEL_ERR_TOKEN_UNKNOWN.
    EXPECT_TRUE(drainErrors(0x10000FFFu, &rc).empty());
    EXPECT_EQ(rc, KEL_ERR_TOKEN_UNKNOWN);
}

TEST_F(HostInstance, InfoAnswersAndRefusals) {
    InitRequest request;
    TwoColumns(request);
    Instance instance(kTst, request);
    ASSERT_EQ(instance.rc(), 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(instance.info(TST_INFO_SNAPSHOT, &bytes), 0);
    ASSERT_EQ(bytes.size(), sizeof(TstSnapshot));
    TstSnapshot snapshot;
    // The bytes are copied into a TstSnapshot rather than cast, and the size check before this
    // ensures the copy reads no more than was returned. The values match TwoColumns: one source at
    // index 1 and two columns.
    std::memcpy(&snapshot, bytes.data(), sizeof snapshot);
    EXPECT_EQ(snapshot.sourceCount, 1);
    EXPECT_EQ(snapshot.sourceIndexes[0], 1);
    EXPECT_EQ(snapshot.columnCount, 2);

    // The vector is filled first so the test can see that a refused request empties it.
    std::vector<int16_t> columns{7};
    EXPECT_EQ(instance.columnInfo(VRAX_INFO_SOURCE_COLS, &columns), KEL_ERR_INFO_UNSUPPORTED);
    EXPECT_TRUE(columns.empty());

    InitRequest plain;
    TwoColumns(plain);
    Instance noInfo(kTstNoInfo, plain);
    ASSERT_EQ(noInfo.rc(), 0);
    EXPECT_EQ(noInfo.info(TST_INFO_SNAPSHOT, &bytes), KEL_ERR_NO_GETINFO);
    // The refusal also queues one error on the thread's list.
    EXPECT_EQ(noInfo.errors().size(), 1u);
}

TEST_F(HostInstance, TermKeepsTheInstanceWhenTheProviderRefuses) {
    // These requests are declared before the instance, so they are destroyed after it.
    InitRequest request, plain;  // outlive the instance
    TwoColumns(request);
    TwoColumns(plain);
    request.ops.add(TST_OPR_FAIL_TERMINATE, 77);
    Instance instance(kTst, request);
    ASSERT_EQ(instance.rc(), 0);
    // The provider refuses the first terminate with 77, and the instance stays active. A second
    // term() succeeds. The same object can then init again, but only while it has no open
    // instance.
    EXPECT_EQ(instance.term(), 77);
    EXPECT_TRUE(instance.active());
    EXPECT_EQ(instance.term(), 0);
    EXPECT_FALSE(instance.active());
    EXPECT_EQ(instance.init(kTst, plain), 0) << "the object opens a new instance";
    EXPECT_EQ(instance.init(kTst, plain), KEL_ERR_INSTANCE_EXISTS) << "only one at a time";
}

TEST_F(HostInstance, ProviderDetailsListTheLoadableProviders) {
    // rc starts at -1 so the test can see providerDetails overwrite it with 0.
    int32_t rc = -1;
    std::vector<ProviderDetails> details = providerDetails(&rc);
    EXPECT_EQ(rc, 0);
    bool card = false;
    for (const ProviderDetails &d : details)
        card = card || (d.displayName == "Credit Card" && d.description == "Masking library for credit card numbers");
    EXPECT_TRUE(card);
    EXPECT_LE(details.size(), 7u);
}

// Credit card masking over a row set served again and again.
class HostRowSet : public HostInstance {
protected:
    void SetUp() override {
        HostInstance::SetUp();
        request_.cols.add(KEL_DT_CHARZ, 20, "CARD");
        request_.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLINDEX, 0);
        ASSERT_EQ(instance_.init("CCN", request_), 0);
    }
    // Returns the row's result bytes up to the first NUL, or the whole buffer if there is none.
    std::string Text(RowSetBuilder &rows, size_t row) {
        std::vector<uint8_t> b = rows.result(row, 0);
        return std::string(b.begin(), std::find(b.begin(), b.end(), 0));
    }
    InitRequest request_;
    Instance instance_;
};

TEST_F(HostRowSet, ServedAgainFromScratch) {
    RowSetBuilder rows({{0, 32}});
    rows.row({Value::charz("4111111111111111")}).row({Value::charz("5500005555555559")});
    RowSet *set = rows.get();
    ASSERT_EQ(instance_.service(set), 0);
    const std::string first = Text(rows, 0), second = Text(rows, 1);
    const int32_t written = rows.value(0, 0).dstLength;
    ASSERT_EQ(first.size(), 16u);
    EXPECT_NE(first, "4111111111111111");
    EXPECT_EQ(rows.rowDef(0).processed, 1);

    // Served again as it is, the first row finds the length it was given
    // as its capacity; shrunk below the result, the row fails.
    rows.rowDef(0).processed = 0;
    // Served again, the row finds its own dstLength and takes it as its capacity. At 4 the
    // 16-character result does not fit, so the value's status is set and the row counts as failed.
    rows.value(0, 0).dstLength = 4;
    ASSERT_EQ(instance_.service(set), 0);
    EXPECT_NE(rows.value(0, 0).status, 0);
    EXPECT_EQ(rows.rowDef(0).failed, 1);
    // The row error is drained here so the thread's list is empty for the later service.
    instance_.errors();

    // get() gives every row and value its starting state back.
    ASSERT_EQ(instance_.service(rows.get()), 0);
    EXPECT_EQ(rows.value(0, 0).status, 0);
    EXPECT_EQ(rows.rowDef(0).failed, 0);
    EXPECT_EQ(rows.value(0, 0).dstLength, written);
    EXPECT_EQ(Text(rows, 0), first);
    EXPECT_EQ(Text(rows, 1), second);
}

TEST_F(HostRowSet, ClearedBuilderTakesTheNextBatch) {
    RowSetBuilder rows({{0, 32}});
    rows.row({Value::charz("4111111111111111")}).row({Value::charz("5500005555555559")});
    ASSERT_EQ(instance_.service(rows.get()), 0);
    const std::string visa = Text(rows, 0);

    rows.clear();
    rows.row({Value::charz("378282246310005")});
    // After clear(), get(true) builds the set from the new rows only: one row, whose next pointer
    // is null.
    RowSet *set = rows.get(true);
    EXPECT_EQ(set->rowCount, 1);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.rowDef(0).next, nullptr);
    ASSERT_EQ(instance_.service(set), 0);
    EXPECT_EQ(Text(rows, 0).size(), 15u);

    rows.clear();
    rows.row({Value::charz("4111111111111111")}).row({Value::null()});
    set = rows.get(true);
    // With two rows, the first row's next points at the second.
    EXPECT_EQ(rows.rowDef(0).next, &rows.rowDef(1)) << "chained rows";
    ASSERT_EQ(instance_.service(set), 0);
    // The same card gives the same masked text in a reused buffer as in the first batch, so no
    // bytes left from earlier decide the result.
    EXPECT_EQ(Text(rows, 0), visa) << "a reused buffer masks as a fresh one";
    // The null row is marked srcNull and still counted as processed.
    EXPECT_EQ(rows.value(1, 0).srcNull, 1);
    EXPECT_EQ(rows.rowDef(1).processed, 1);
}

TEST(HostRequest, ColumnNamesAndOperandTexts) {
    EXPECT_TRUE(Columns::nameFits(std::string(255, 'A')));
    // Names are limited to 255 characters. 254 'A's plus a two-byte UTF-8 sequence is 256 bytes
    // and is still accepted, so the limit is not counted in bytes.
    EXPECT_FALSE(Columns::nameFits(std::string(256, 'A')));
    Columns cols;
    EXPECT_THROW(cols.add(KEL_DT_CHAR, 1, std::string(256, 'A')), std::length_error);
    cols.add(KEL_DT_CHAR, 1, std::string(254, 'A') + "\xC3\xA9");
    EXPECT_EQ(utf8(cols[0].name), std::string(254, 'A') + "\xC3\xA9");

    // Texts keep their addresses while more operands are added.
    Operands ops;
    // 200 texts make the list grow many times. Each text must still read back afterwards, so
    // earlier texts keep their storage.
    for (int i = 0; i < 200; ++i) ops.add(VRAX_OPR_SOURCE_COLNAME, std::to_string(i) + "C");
    // addNullText stores a null text pointer, as the check on ops[200] shows.
    ops.addNullText(VRAX_OPR_SWITCH_LITERAL);
    ASSERT_EQ(ops.count(), 201);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(utf8(ops[static_cast<size_t>(i)].text), std::to_string(i) + "C");
    EXPECT_EQ(ops[200].text, nullptr);
}

TEST(HostText, Utf8AndUtf16) {
    struct Case {
        const char *utf8;
        std::u16string units;
        const char *back;  // utf8 of units
    };
    // Each invalid UTF-8 input becomes one or more replacement characters, and converting back
    // gives that character's three-byte UTF-8 form.
    const Case cases[] = {
        {"", u"", ""},
        {"Caf\xC3\xA9 \xE2\x82\xAC", u"Caf\u00E9 \u20AC", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!", "\xF0\x9F\x98\x80!"},
        {"a\xC3(b", u"a\uFFFD(b", "a\xEF\xBF\xBD(b"},            // cut sequence
        {"\xE2\x82", u"\uFFFD", "\xEF\xBF\xBD"},                  // cut at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
        {"\xED\xA0\x80", u"\uFFFD", "\xEF\xBF\xBD"},              // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD", "\xEF\xBF\xBD"},          // beyond U+10FFFF
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf16(c.utf8), c.units);
        EXPECT_EQ(utf8(c.units), c.back);
    }
    // Each lone surrogate becomes a replacement character. With n = 2, the high surrogate is the
    // last unit read and is also replaced, and a null pointer gives an empty string.
    const kel_utf16 lone[] = {'a', 0xD800, 'b', 0xDC00, 0};
    EXPECT_EQ(utf8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(utf8(lone, 2), "a\xEF\xBF\xBD") << "a high surrogate at the end of n units";
    EXPECT_EQ(utf8(nullptr), "");
}

TEST(HostValue, LayoutsOfTheTextTypes) {
    struct Case {
        Value value;
        std::vector<uint8_t> bytes;
    };
    // chars has no terminator and charz ends in one NUL byte. varchar has a two-byte length, low
    // byte first, before the text. The wide types use two-byte units, so wvarchar's length 4
    // counts bytes, and wcharz ends in a two-byte NUL. The date stores its year low byte first,
    // then month and day in two bytes each.
    const Case cases[] = {
        {Value::chars("ab"), {'a', 'b'}},
        {Value::charz("ab"), {'a', 'b', 0}},
        {Value::varchar("ab"), {2, 0, 'a', 'b'}},
        {Value::wchars("a\xC3\xA9"), {'a', 0, 0xE9, 0}},
        {Value::wcharz("a"), {'a', 0, 0, 0}},
        {Value::wvarchar("ab"), {4, 0, 'a', 0, 'b', 0}},
        {Value::of(KELDate{2024, 2, 29}), {0xE8, 0x07, 2, 0, 29, 0}},
    };
    for (const Case &c : cases) EXPECT_EQ(c.value.bytes, c.bytes);
    EXPECT_TRUE(Value::null().isNull);
}

}  // namespace
