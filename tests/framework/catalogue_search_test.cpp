// Where the framework finds its catalogue when the host names no folder, and
// the further texts of a message for entries with other tokens.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "fw_test_util.h"

using namespace kelhost;
using namespace fwtest;

namespace {

// Wraps the given message elements in an XML declaration and a catalogue root, so a test can write
// a complete catalogue file from one or more Message results.
std::string Catalogue(const std::string &messages) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n" + messages + "</catalogue>\n";
}

// Builds one catalogue entry whose prefix, number and suffix give the "KEL<code>E" that the tests
// expect at the start of the message, so code 16 gives "KEL16E: ". Each text becomes its own
// msgText element, in the order given.
std::string Message(int code, std::initializer_list<const char *> texts) {
    std::string m = "<message retCode=\"" + std::to_string(code) + "\"><msgPrefix>KEL</msgPrefix><msgNumber>" +
                    std::to_string(code) + "</msgNumber><msgSuffix>E</msgSuffix>";
    for (const char *t : texts) m += std::string("<msgText>") + t + "</msgText>";
    return m + "<msgSrc>TST</msgSrc><msgExplanation>E</msgExplanation><msgSystemAction>S</msgSystemAction>"
               "<msgUserResponse>U</msgUserResponse></message>\n";
}

// Builds an error entry in a zeroed raw buffer that has room for three trailing tokens, so callers
// pass at most three. A std::deque holds the UTF-16 copies because push_back leaves earlier
// elements in place, so each slot.text pointer stays valid until the formatting call. Returns the
// message as UTF-8 only when the call returns 0, and an empty string otherwise.
std::string FormatCode(int32_t code, std::initializer_list<std::pair<int32_t, const char *>> tokens, int32_t *rc) {
    std::deque<U16> texts;
    alignas(ErrorEntry) unsigned char raw[sizeof(ErrorEntry) + 3 * sizeof(ErrorToken)] = {};
    auto *e = reinterpret_cast<ErrorEntry *>(raw);
    e->code = code;
    for (const auto &t : tokens) {
        ErrorToken &slot = e->tokens[e->tokenCount++];
        slot.id = t.first;
        texts.push_back(u16(t.second));
        slot.text = const_cast<kel_utf16 *>(w(texts.back()));
    }
    kel_utf16 src[KEL_MSG_SOURCE_UNITS], msg[KEL_MSG_MESSAGE_UNITS], det[KEL_MSG_DETAIL_UNITS];
    *rc = Provider_GetFormattedErrorMsg(e, nullptr, src, msg, det);
    return *rc == 0 ? utf8(msg) : "";
}

// Runs in a fresh folder of its own as the current folder.
class CatalogueSearch : public testing::Test {
protected:
    // Saves the current folder and moves into a folder named after this process, so a search of
    // the current folder finds only the catalogue this test writes.
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        dir_ = testing::TempDir() + "kel_cwd_" + std::to_string(getpid()) + "/";
        mkdir(dir_.c_str(), 0700);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    // The catalogue a test may have written is deleted before rmdir, which would fail on a folder
    // that still holds a file.
    void TearDown() override {
        std::remove((dir_ + "VRAXErrMsgs_EN.xml").c_str());
        EXPECT_EQ(chdir(previous_), 0);
        rmdir(dir_.c_str());
    }
    char previous_[PATH_MAX] = {};
    std::string dir_;
};

// Only the "KEL16E: " prefix is checked, so any text the build's catalogue gives for that entry
// passes.
TEST_F(CatalogueSearch, WithoutAFolderTheCatalogueBesideTheLibraryIsRead) {
    // The current folder has no catalogue; the build's lies beside the library.
    ASSERT_EQ(Provider_FrmwInit(nullptr, 0), 0);
    int32_t rc = 0;
    std::string message = FormatCode(KEL_ERR_TOKEN_RANGE, {}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(message.rfind("KEL16E: ", 0), 0u) << message;
    EXPECT_EQ(Provider_FrmwTerm(), 0);
}

TEST_F(CatalogueSearch, ACatalogueInTheCurrentFolderComesFirst) {
    // The text differs from the build's catalogue, so the exact result shows which file was read.
    std::ofstream(dir_ + "VRAXErrMsgs_EN.xml") << Catalogue(Message(16, {"from the current folder"}));
    ASSERT_EQ(Provider_FrmwInit(nullptr, 0), 0);
    int32_t rc = 0;
    EXPECT_EQ(FormatCode(16, {}, &rc), "KEL16E: from the current folder");
    EXPECT_EQ(Provider_FrmwTerm(), 0);
}

TEST_F(CatalogueSearch, ABrokenCatalogueInTheCurrentFolderIsReportedNotSkipped) {
    // The XML is cut off; init must fail with the load error and not fall back to the catalogue
    // beside the library.
    std::ofstream(dir_ + "VRAXErrMsgs_EN.xml") << "<catalogue><message";
    EXPECT_EQ(Provider_FrmwInit(nullptr, 0), KEL_ERR_CATALOGUE_LOAD);
}

// Worked case: an entry carrying COLINDEX and COLNAME lacks the first text's SRCDST and TIMESTAMP,
// so the second text is chosen. An entry carrying only SRCDST fails both of the first two texts
// and gets "No tokens".
TEST_F(CatalogueSearch, TheFirstTextWhoseTokensTheEntryCarriesIsUsed) {
    std::ofstream(dir_ + "VRAXErrMsgs_EN.xml")
        << Catalogue(Message(9200, {"%VRAX_TOKID_SRCDST% value %VRAX_TOKID_TIMESTAMP%", "Column %VRAX_TOKID_COLNAME%",
                                    "No tokens"}) +
                     Message(9201, {"only %VRAX_TOKID_YEAR%"}));
    ASSERT_EQ(Provider_FrmwInit(nullptr, 0), 0);
    struct Case {
        int32_t code;
        std::initializer_list<std::pair<int32_t, const char *>> tokens;
        const char *expected;
    };
    const Case cases[] = {
        {9200, {{VRAX_TOKID_SRCDST, "Source"}, {VRAX_TOKID_TIMESTAMP, "2024-13-01"}}, "KEL9200E: Source value 2024-13-01"},
        {9200, {{VRAX_TOKID_COLINDEX, "2"}, {VRAX_TOKID_COLNAME, "BIRTH"}}, "KEL9200E: Column BIRTH"},
        {9200, {{VRAX_TOKID_SRCDST, "Source"}}, "KEL9200E: No tokens"},
        {9200, {}, "KEL9200E: No tokens"},
        // A single text that the entry cannot fill still shows what it can.
        {9201, {}, "KEL9201E: only [UNKNOWN TOKEN]"},
    };
    for (const Case &c : cases) {
        int32_t rc = 0;
        EXPECT_EQ(FormatCode(c.code, c.tokens, &rc), c.expected);
        EXPECT_EQ(rc, 0);
    }
    EXPECT_EQ(Provider_FrmwTerm(), 0);
}

}  // namespace
