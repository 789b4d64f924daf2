// Formatted messages from a catalogue of known texts: placeholders, literal
// "%", missing codes, field and buffer limits.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "fw_test_util.h"

using namespace kelhost;
using namespace fwtest;

namespace {

// Builds one catalogue element in which retCode and msgNumber both carry the code. The prefix,
// number and suffix form the "KEL<code>E: " head of a message, msgSrc becomes the source, and
// explanation, system action and user response, joined by newlines, form the detail.
std::string Message(int code, const std::string &text, const std::string &explanation = "Expl") {
    return "<message retCode=\"" + std::to_string(code) + "\"><msgPrefix>KEL</msgPrefix><msgNumber>" +
           std::to_string(code) + "</msgNumber><msgSuffix>E</msgSuffix><msgText>" + text +
           "</msgText><msgSrc>TST</msgSrc><msgExplanation>" + explanation +
           "</msgExplanation><msgSystemAction>Sys</msgSystemAction><msgUserResponse>User"
           "</msgUserResponse></message>\n";
}

// The framework started on a catalogue written for the test.
class CatalogueTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps concurrent test processes from sharing one
        // catalogue.
        dir_ = testing::TempDir() + "kel_catalogue_" + std::to_string(getpid()) + "/";
        mkdir(dir_.c_str(), 0700);
        std::ofstream xml(dir_ + "VRAXErrMsgs_EN.xml");
        // The catalogue covers several cases: a duplicate 9001 whose first text must win,
        // 600-character fields, an overlong message, entities with UTF-8 text, code 12 for the
        // missing-column error, and an element with no code at all.
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n"
            << Message(9001, "Column %VRAX_TOKID_COLNAME% at %VRAX_TOKID_COLINDEX%.")
            << Message(9001, "duplicate: the first one wins")
            << Message(9002, std::string(600, 'T'), std::string(600, 'x'))
            << Message(9003, std::string(200, 'm') + "%VRAX_TOKID_COLNAME%%VRAX_TOKID_COLNAME%")
            << Message(9004, "Caf\xC3\xA9 &lt;%VRAX_TOKID_COLNAME%&gt;")
            << Message(12, "Column %VRAX_TOKID_COLNAME% not found")
            << "<message><msgText>no code</msgText></message>\n"
            << "</catalogue>\n";
        // The file is closed, and so flushed, before the framework reads it.
        xml.close();
        Operands ops;
        ops.add(VRAX_OPR_MSG_DIR, dir_);
        ASSERT_EQ(Provider_FrmwInit(ops.data(), ops.count()), 0);
    }
    void TearDown() override {
        // The framework is ended before the file and folder are removed. rmdir succeeds only once
        // the folder is empty.
        EXPECT_EQ(Provider_FrmwTerm(), 0);
        std::remove((dir_ + "VRAXErrMsgs_EN.xml").c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_;
};

// A host-built entry of up to four tokens.
struct Entry {
    // A deque keeps earlier elements at fixed addresses as new ones are pushed, so the text
    // pointers stored in the slots stay valid.
    std::deque<U16> texts;
    // The buffer is aligned and zeroed, so tokenCount starts at 0 and a slot without text keeps a
    // null text pointer.
    alignas(ErrorEntry) unsigned char raw[sizeof(ErrorEntry) + 3 * sizeof(ErrorToken)] = {};
    ErrorEntry *e = reinterpret_cast<ErrorEntry *>(raw);
    Entry(int32_t code, std::initializer_list<std::pair<int32_t, const char *>> tokens) {
        e->code = code;
        for (const auto &t : tokens) {
            // tokenCount advances as each slot fills. More than four tokens would run past raw.
            ErrorToken &slot = e->tokens[e->tokenCount++];
            slot.id = t.first;
            // A null text leaves the slot's text pointer null, which the SlotWithoutText case
            // relies on.
            if (t.second) {
                texts.push_back(u16(t.second));
                slot.text = const_cast<kel_utf16 *>(w(texts.back()));
            }
        }
    }
};

struct Formatted {
    int32_t rc;
    std::string source, message, detail;
};

Formatted Format(const ErrorEntry *e) {
    // Exactly the documented sizes, so that a longer write is caught.
    auto src = std::make_unique<kel_utf16[]>(KEL_MSG_SOURCE_UNITS);
    auto msg = std::make_unique<kel_utf16[]>(KEL_MSG_MESSAGE_UNITS);
    auto det = std::make_unique<kel_utf16[]>(KEL_MSG_DETAIL_UNITS);
    // The first units are zeroed so that a call that writes nothing still reads back as empty
    // strings.
    src[0] = msg[0] = det[0] = 0;
    Formatted f;
    f.rc = Provider_GetFormattedErrorMsg(e, nullptr, src.get(), msg.get(), det.get());
    f.source = utf8(src.get());
    f.message = utf8(msg.get());
    f.detail = utf8(det.get());
    return f;
}

TEST_F(CatalogueTest, PlaceholdersAreReplacedByTheirTokenTexts) {
    Entry entry(9001, {{VRAX_TOKID_COLNAME, "cust"}, {VRAX_TOKID_COLINDEX, "3"}});
    Formatted f = Format(entry.e);
    ASSERT_EQ(f.rc, 0);
    // Both placeholders are filled in, and the first 9001 text is used while the duplicate is
    // ignored.
    EXPECT_EQ(f.message, "KEL9001E: Column cust at 3.");
    EXPECT_EQ(f.source, "TST");
    EXPECT_EQ(f.detail, "Expl\nSys\nUser");
}

TEST_F(CatalogueTest, CodeMissingFromTheCatalogueIsRefusedWithoutWriting) {
    Entry entry(4242, {});
    // Each buffer starts with 7, so an unchanged first unit proves nothing was written.
    kel_utf16 src[KEL_MSG_SOURCE_UNITS] = {7}, msg[KEL_MSG_MESSAGE_UNITS] = {7}, det[KEL_MSG_DETAIL_UNITS] = {7};
    EXPECT_EQ(Provider_GetFormattedErrorMsg(entry.e, nullptr, src, msg, det), KEL_ERR_CATALOGUE_NO_ENTRY);
    EXPECT_EQ(src[0], 7);
    EXPECT_EQ(msg[0], 7);
    EXPECT_EQ(det[0], 7);
}

TEST_F(CatalogueTest, LongFieldsAreCutTo512AndMessagesToTheirBuffer) {
    Entry longFields(9002, {});
    Formatted f = Format(longFields.e);
    ASSERT_EQ(f.rc, 0);
    // The 600-character text and the 600-character explanation are each cut to 512 units.
    EXPECT_EQ(f.message, "KEL9002E: " + std::string(512, 'T'));
    EXPECT_EQ(f.detail, std::string(512, 'x') + "\nSys\nUser");

    std::string big(3000, 'b');
    // Two 3000-character tokens far exceed the message buffer. The message fills the buffer minus
    // its terminator, and because all the text is ASCII, the UTF-8 length equals the unit count.
    Entry longTokens(9003, {{VRAX_TOKID_COLNAME, big.c_str()}});
    f = Format(longTokens.e);
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(f.message.size(), static_cast<size_t>(KEL_MSG_MESSAGE_UNITS - 1));
    // The 10 is the length of "KEL9003E: ".
    EXPECT_EQ(f.message.substr(0, 10 + 200), "KEL9003E: " + std::string(200, 'm'));
}

TEST_F(CatalogueTest, EntitiesAndNonAsciiTextSurvive) {
    Entry entry(9004, {{VRAX_TOKID_COLNAME, "\xE2\x82\xAC"}});
    Formatted f = Format(entry.e);
    ASSERT_EQ(f.rc, 0);
    // &lt; and &gt; become < and >, and the catalogue's é and the token's € pass through both
    // UTF-16 conversions.
    EXPECT_EQ(f.message, "KEL9004E: Caf\xC3\xA9 <\xE2\x82\xAC>");
}

// Placeholder rules, checked directly on the replacement through a
// catalogue entry whose text is the case.
struct PlaceholderCase {
    const char *name;
    const char *text;
    const char *expected;
};

// Test names and listings show the case's name, not its bytes.
void PrintTo(const PlaceholderCase &c, std::ostream *os) { *os << c.name; }

class PlaceholderTest : public testing::TestWithParam<PlaceholderCase> {};

// Each case writes its own catalogue in its own folder and starts and ends the framework itself,
// since this fixture starts nothing.
TEST_P(PlaceholderTest, Replaces) {
    std::string dir = testing::TempDir() + "kel_ph_" + std::to_string(getpid()) + "/";
    mkdir(dir.c_str(), 0700);
    {
        std::ofstream xml(dir + "VRAXErrMsgs_EN.xml");
        xml << "<catalogue>" << Message(9100, GetParam().text) << "</catalogue>";
    }
    Operands ops;
    ops.add(VRAX_OPR_MSG_DIR, dir);
    ASSERT_EQ(Provider_FrmwInit(ops.data(), ops.count()), 0);
    // COLNAME appears twice, and the expected results use only the first text, "cust". The SRCDATA
    // slot has no text.
    Entry entry(9100, {{VRAX_TOKID_COLNAME, "cust"},
                       {VRAX_TOKID_SRCDATA, nullptr},
                       {VRAX_TOKID_COLINDEX, "3"},
                       {VRAX_TOKID_COLNAME, "second"}});
    Formatted f = Format(entry.e);
    EXPECT_EQ(f.rc, 0);
    EXPECT_EQ(f.message, std::string("KEL9100E: ") + GetParam().expected);
    EXPECT_EQ(Provider_FrmwTerm(), 0);
    std::remove((dir + "VRAXErrMsgs_EN.xml").c_str());
    rmdir(dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PlaceholderTest,
    testing::Values(
        PlaceholderCase{"SameTokenTwiceAnyCase", "%VRAX_TOKID_COLNAME% and %vrax_tokid_ColName%", "cust and cust"},
        PlaceholderCase{"UnknownThenKnown", "%VRAX_TOKID_YEAR% before %VRAX_TOKID_COLINDEX%", "[UNKNOWN TOKEN] before 3"},
        PlaceholderCase{"NoSuchTokenName", "%VRAX_TOKID_NOSUCH%!", "[UNKNOWN TOKEN]!"},
        PlaceholderCase{"SlotWithoutText", "value [%VRAX_TOKID_SRCDATA%]", "value []"},
        PlaceholderCase{"LiteralPercent", "100% sure", "100 sure"},
        PlaceholderCase{"EmptyPiecesVanish", "%%a%%b%", "ab"},
        PlaceholderCase{"AdjacentPlaceholders", "at %VRAX_TOKID_COLINDEX%%VRAX_TOKID_COLNAME%", "at 3cust"},
        PlaceholderCase{"WholeTextIsPlaceholder", "VRAX_TOKID_COLINDEX", "3"},
        PlaceholderCase{"ShortPrefixIsText", "VRAX_TOKID", "VRAX_TOKID"},
        PlaceholderCase{"EmptyText", "", ""}),
    [](const testing::TestParamInfo<PlaceholderCase> &info) { return std::string(info.param.name); });

TEST_F(CatalogueTest, FormatsEntriesDeliveredByGetError) {
    Init init;
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLNAME, "missing");
    init.cols.add(KEL_DT_CHAR, 4, "A");
    SvcToken token = 0;
    // The entry comes from a real failed Init. It formats with the catalogue's code-12 text, and
    // the column name arrives upper-cased as MISSING.
    ASSERT_EQ(Provider_Init(&token, kTst, init.block(), 1), KEL_ERR_COLUMN_NOT_FOUND);
    std::vector<Err> errs = ReadErrors(0);
    ASSERT_EQ(errs.size(), 1u);
    ASSERT_EQ(errs[0].formatRc, 0);
    EXPECT_EQ(errs[0].message, "KEL12E: Column MISSING not found");
    EXPECT_EQ(errs[0].source, "TST");
}

}  // namespace
