// Every code a component can raise formats through the framework without an
// unknown token. The codes and tokens of each component are read from its
// sources at run time (the code names it uses, the token ids it attaches), so
// a code added to a provider later is checked too; the date/time codes of
// the data conversion service, which every provider passes on, are checked
// with the exact tokens of each place that raises them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "header_codes.h"
#include "kel_provider.h"
#include "token_names.h"

namespace fs = std::filesystem;

namespace kel_catalog_test {
namespace {

struct Component {
    std::string name;
    std::vector<std::string> folders;  // relative to the source tree
};

// The components and the folders of their sources (common/kit: the entry
// points and row loop providers share). The SQL lookup data source reports
// to the host through the lookup provider, which passes on its codes with
// tokens of its own: its sources count with the lookup provider's.
const std::vector<Component> kComponents = {
    {"framework", {"framework", "common/src"}},
    {"NID", {"providers/nid", "common/src", "common/kit"}},
    {"CCN", {"providers/ccn", "common/src", "common/kit"}},
    {"EML", {"providers/eml", "common/src", "common/kit"}},
    {"HASH", {"providers/hash", "common/src", "common/kit"}},
    {"COL", {"providers/col", "common/src", "common/kit"}},
    {"AGE", {"providers/age", "common/src", "common/kit"}},
    {"LKP", {"providers/lkp", "lds/sql", "common/src", "common/kit"}},
};

// Date/time refusals of the data conversion service (54..59), passed on by
// every component that converts values.
constexpr int kFirstDateCode = 54, kLastDateCode = 59;

std::string ReadSources(const Component &c) {
    std::string text;
    for (const std::string &folder : c.folders)
        for (const fs::directory_entry &e : fs::directory_iterator(fs::path(KEL_SOURCE_DIR) / folder)) {
            std::string ext = e.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(e.path());
            std::stringstream s;
            s << in.rdbuf();
            text += s.str();
        }
    return text;
}

std::set<std::string> Identifiers(const std::string &text, const std::regex &pattern) {
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) names.insert(it->str());
    return names;
}

int TokenId(const std::string &name) {
    for (const TokenName &t : kTokenNames)
        if (name == t.name) return t.id;
    return 0;
}

std::u16string Narrow16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

std::string Narrow(const kel_utf16 *w) {
    std::string out;
    for (; *w; ++w) out += *w < 0x80 ? static_cast<char>(*w) : '?';
    return out;
}

// Formats `code` with one slot per token id; returns the message.
std::string Format(int32_t code, const std::vector<int> &tokens, int32_t *rc) {
    size_t slots = tokens.empty() ? 1 : tokens.size();
    std::vector<unsigned char> buffer(sizeof(ErrorEntry) + slots * sizeof(ErrorToken), 0);
    auto *entry = reinterpret_cast<ErrorEntry *>(buffer.data());
    entry->tokenCount = static_cast<int16_t>(tokens.size());
    entry->code = code;
    entry->row = 1;
    std::vector<std::u16string> texts;
    texts.reserve(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        texts.push_back(u"T" + Narrow16(std::to_string(tokens[i])));
        entry->tokens[i].id = tokens[i];
        entry->tokens[i].text = reinterpret_cast<kel_utf16 *>(texts.back().data());
    }
    std::vector<kel_utf16> source(KEL_MSG_SOURCE_UNITS), message(KEL_MSG_MESSAGE_UNITS), detail(KEL_MSG_DETAIL_UNITS);
    *rc = Provider_GetFormattedErrorMsg(entry, nullptr, source.data(), message.data(), detail.data());
    return *rc == 0 ? Narrow(message.data()) : std::string();
}

class RaisedCodes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static std::u16string folder = Narrow16(std::string(KEL_SOURCE_DIR) + "/catalog/");
        Operand op{};
        op.id = VRAX_OPR_MSG_DIR;
        op.text = reinterpret_cast<const kel_utf16 *>(folder.c_str());
        ASSERT_EQ(Provider_FrmwInit(&op, 1), 0);
    }
    static void TearDownTestSuite() { Provider_FrmwTerm(); }
};

TEST_F(RaisedCodes, EveryCodeOfEveryComponentFormatsWithItsTokens) {
    HeaderCodes headers = ReadHeaderCodes(CodeHeaders(KEL_INCLUDE_DIR, KEL_SERVICES_INCLUDE_DIR));
    const std::regex codeName("\\b[A-Z][A-Z0-9_]*_(ERR|STATUS)_[A-Z0-9_]+\\b");
    const std::regex tokenName("\\bVRAX_TOKID_[A-Z0-9_]+\\b");
    for (const Component &c : kComponents) {
        std::string text = ReadSources(c);
        std::vector<int> tokens;
        for (const std::string &t : Identifiers(text, tokenName))
            if (int id = TokenId(t); id > 0) tokens.push_back(id);
        std::set<long long> codes;
        for (const std::string &n : Identifiers(text, codeName))
            if (auto it = headers.codes.find(n); it != headers.codes.end() && it->second > 0) codes.insert(it->second);
        for (int code = kFirstDateCode; code <= kLastDateCode; ++code) codes.insert(code);
        ASSERT_GT(codes.size(), 6u) << c.name << ": no code names found in its sources";
        for (long long code : codes) {
            int32_t rc = 0;
            std::string message = Format(static_cast<int32_t>(code), tokens, &rc);
            EXPECT_EQ(rc, 0) << c.name << " raises " << code << ", which has no catalogue message";
            EXPECT_EQ(message.find("[UNKNOWN TOKEN]"), std::string::npos) << c.name << ", code " << code << ": " << message;
        }
    }
}

// The places that raise 54..59 attach different tokens; each reads whole.
TEST_F(RaisedCodes, DateCodesReadWholeWithTheTokensOfEachPlaceThatRaisesThem) {
    struct Case {
        const char *where;
        std::vector<int> tokens;
        const char *expected;  // part of the message
    };
    const Case cases[] = {
        {"AGE source or aged value", {VRAX_TOKID_SRCDST, VRAX_TOKID_TIMESTAMP}, "T45 date/time value T44"},
        {"HASH or LKP column", {VRAX_TOKID_COLINDEX, VRAX_TOKID_COLNAME}, "Column T4 (index T8)"},
        {"a column name only", {VRAX_TOKID_COLNAME}, "Column T4: the date/time value has no valid"},
        {"HASH date format", {VRAX_TOKID_SRCFORMAT}, "The date/time value has no valid"},
        {"LKP lookup without tokens", {}, "The date/time value has no valid"},
    };
    for (const Case &c : cases)
        for (int code = kFirstDateCode; code <= kLastDateCode; ++code) {
            int32_t rc = 0;
            std::string message = Format(code, c.tokens, &rc);
            ASSERT_EQ(rc, 0) << code;
            EXPECT_EQ(message.find("[UNKNOWN TOKEN]"), std::string::npos) << c.where << ": " << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << c.where << ": " << message;
        }
}

}  // namespace
}  // namespace kel_catalog_test
