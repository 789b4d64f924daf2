// The message catalogue: well-formed entries, valid placeholders, and one
// entry for every result code the public headers define.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "header_codes.h"
#include "token_names.h"

namespace kel_catalog_test {
namespace {

// The eight fields each catalogue message must contain.
constexpr std::array<const char *, 8> kFields = {
    "msgPrefix", "msgNumber", "msgSuffix", "msgText",
    "msgSrc",    "msgExplanation", "msgSystemAction", "msgUserResponse"};

// Each catalogue value travels in a 513-unit UTF-16 field record.
constexpr size_t kFieldUnits = 512;

// Length in UTF-16 units of a UTF-8 text.
size_t Utf16Units(const std::string &utf8) {
    // Counts one unit for each byte that is not a continuation byte, and one more for each 4-byte
    // lead. For example, "é" (C3 A9) counts 1, and a character led by F0 counts 2. The input is
    // taken to be valid UTF-8.
    size_t units = 0;
    for (unsigned char byte : utf8) {
        if ((byte & 0xC0) != 0x80) ++units;    // first byte of a code point
        if ((byte & 0xF8) == 0xF0) ++units;    // outside the BMP: a surrogate pair
    }
    return units;
}

bool IsDigits(const std::string &text) {
    // An empty text is false, so a missing retCode attribute, whose value pugixml gives as "",
    // fails the check.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Loads the catalogue once per suite into static members. Each test asserts loaded_ before reading
// document_.
class Catalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loaded_ = document_.load_file(KEL_CATALOGUE_FILE); }
    // Copies the message elements under the root; the result is empty when there is no catalogue
    // root.
    static std::vector<pugi::xml_node> Messages() {
        std::vector<pugi::xml_node> messages;
        for (pugi::xml_node message : document_.child("catalogue").children("message"))
            messages.push_back(message);
        return messages;
    }
    static std::string Where(const pugi::xml_node &message) {
        return std::string("retCode ") + message.attribute("retCode").value();
    }
    static pugi::xml_document document_;
    static pugi::xml_parse_result loaded_;
};
// Out-of-class definitions of the static members.
pugi::xml_document Catalogue::document_;
pugi::xml_parse_result Catalogue::loaded_;

TEST_F(Catalogue, ParsesWithMessagesUnderTheRoot) {
    ASSERT_TRUE(loaded_) << KEL_CATALOGUE_FILE << ": " << loaded_.description() << " at offset "
                         << loaded_.offset;
    pugi::xml_node root = document_.child("catalogue");
    ASSERT_TRUE(root);
    // Only element children are checked, so comments and whitespace under the root are allowed.
    for (pugi::xml_node child : root.children()) {
        if (child.type() == pugi::node_element) {
            EXPECT_STREQ(child.name(), "message") << "unexpected element under the root";
        }
    }
    EXPECT_GT(Messages().size(), 300u);
}

// Each retCode must be numeric, must appear only once and must equal msgNumber textually. The
// prefix must be KEL, the suffix one of E, W and I, and the first msgText must not be empty.
TEST_F(Catalogue, EveryMessageHasItsEightFieldsAndAUniqueCode) {
    ASSERT_TRUE(loaded_);
    std::set<std::string> codes;
    for (const pugi::xml_node &message : Messages()) {
        std::string code = message.attribute("retCode").value();
        EXPECT_TRUE(IsDigits(code)) << "retCode '" << code << "' is not a number";
        EXPECT_TRUE(codes.insert(code).second) << "retCode " << code << " appears twice";
        std::map<std::string, int> seen;
        for (pugi::xml_node field : message.children())
            if (field.type() == pugi::node_element) ++seen[field.name()];
        // Compared before the loop below, because seen[name] there inserts a zero for any absent
        // field.
        EXPECT_EQ(seen.size(), kFields.size()) << Where(message) << " has other or missing fields";
        // msgText may be followed by further texts for entries with other tokens.
        for (const char *name : kFields)
            if (std::string(name) == "msgText")
                EXPECT_GE(seen[name], 1) << Where(message) << ": field " << name;
            else
                EXPECT_EQ(seen[name], 1) << Where(message) << ": field " << name;
        EXPECT_EQ(code, message.child_value("msgNumber")) << "msgNumber differs from retCode";
        EXPECT_STREQ(message.child_value("msgPrefix"), "KEL") << Where(message);
        std::string suffix = message.child_value("msgSuffix");
        EXPECT_TRUE(suffix == "E" || suffix == "W" || suffix == "I")
            << Where(message) << ": suffix '" << suffix << "'";
        EXPECT_FALSE(std::string(message.child_value("msgText")).empty()) << Where(message);
    }
}

// Every occurrence is checked, including repeated msgText entries, against the 512-unit limit.
TEST_F(Catalogue, EveryFieldFitsTheFieldRecord) {
    ASSERT_TRUE(loaded_);
    for (const pugi::xml_node &message : Messages())
        for (const char *name : kFields)
            for (pugi::xml_node field : message.children(name))
                EXPECT_LE(Utf16Units(field.child_value()), kFieldUnits) << Where(message) << ": " << name;
}

// Each id from 1 to 49 appears exactly once, and the count constant is one past the last id.
TEST(TokenNames, CoverIdsOneToFortyNineOnce) {
    std::set<int> ids;
    for (const TokenName &token : kTokenNames) {
        EXPECT_GE(token.id, 1) << token.name;
        EXPECT_LE(token.id, 49) << token.name;
        EXPECT_TRUE(ids.insert(token.id).second) << token.name << " repeats id " << token.id;
    }
    EXPECT_EQ(ids.size(), 49u);
    EXPECT_EQ(VRAX_TOKID_COUNT, 50);
}

// The formatter splits msgText at every "%" and replaces a piece that names a
// token; a stray "%" would vanish from the message, so "%" appears in msgText
// only around token names. The other fields are shown as written.
TEST_F(Catalogue, PlaceholdersNameErrorTokens) {
    ASSERT_TRUE(loaded_);
    std::set<std::string> names;
    for (const TokenName &token : kTokenNames) names.insert(token.name);
    for (const pugi::xml_node &message : Messages()) {
        for (pugi::xml_node textNode : message.children("msgText")) {
            std::string text = textNode.child_value();
            // An odd count fails here, and the scan below then stops at the unmatched "%".
            size_t percents = std::count(text.begin(), text.end(), '%');
            EXPECT_EQ(percents % 2, 0u) << Where(message) << ": unpaired % in msgText";
            size_t pos = 0;
            // Pairs each "%" with the next one and checks the text between them against the token
            // names. "a %X% b" yields the piece X, and the scan resumes after the closing "%".
            while ((pos = text.find('%', pos)) != std::string::npos) {
                size_t end = text.find('%', pos + 1);
                if (end == std::string::npos) break;
                std::string piece = text.substr(pos + 1, end - pos - 1);
                EXPECT_TRUE(names.count(piece)) << Where(message) << ": '%" << piece << "%' names no error token";
                pos = end + 1;
            }
            // The other fields are shown as written, so a token placeholder in them would never be
            // replaced.
            for (const char *name : kFields) {
                if (std::string(name) == "msgText") continue;
                EXPECT_EQ(std::string(message.child_value(name)).find("%VRAX_TOKID_"), std::string::npos)
                    << Where(message) << ": placeholders are replaced in msgText only (" << name << ")";
            }
        }
    }
}

// Spot checks of values read from the code headers, and of which names count as codes: error and
// status names do, token ids and KEL_OK do not.
TEST(HeaderCodes, FindsTheCodesOfEveryCodeHeader) {
    HeaderCodes found = ReadHeaderCodes(CodeHeaders(KEL_INCLUDE_DIR, KEL_SERVICES_INCLUDE_DIR));
    EXPECT_EQ(found.codes["KEL_ERR_ALLOC"], 1);
    EXPECT_EQ(found.codes["KEL_STATUS_PASSED_OTHER"], 255);
    EXPECT_EQ(found.codes["KEL_ERR_THBLK_ALLOC"], 1571);
    EXPECT_EQ(found.codes["VRAXOS_ERR_ARGS"], 1408);
    EXPECT_EQ(found.codes["VRAXTRACE_ERR_OPEN"], 1410);
    EXPECT_TRUE(IsCodeName("KEL_CCN_ERR_NO_SOURCE"));
    EXPECT_TRUE(IsCodeName("NID_STATUS_ONLY_SPACES"));
    EXPECT_FALSE(IsCodeName("VRAX_TOKID_COLNAME"));
    EXPECT_FALSE(IsCodeName("KEL_OK"));
}

TEST_F(Catalogue, EveryCodeDefinedInTheHeadersHasAMessage) {
    ASSERT_TRUE(loaded_);
    std::set<long long> catalogued;
    for (const pugi::xml_node &message : Messages())
        catalogued.insert(std::atoll(message.attribute("retCode").value()));
    HeaderCodes found = ReadHeaderCodes(CodeHeaders(KEL_INCLUDE_DIR, KEL_SERVICES_INCLUDE_DIR));
    // A code whose value cannot be read as a plain number is reported instead of being silently
    // skipped.
    for (const std::string &name : found.unreadable)
        ADD_FAILURE() << name << " is defined as a code but its value is not a plain number";
    for (const auto &[name, code] : found.codes) {
        if (code <= 0) continue;  // 0 is success; negative answers never reach the catalogue
        EXPECT_TRUE(catalogued.count(code)) << name << " (" << code << ") has no catalogue entry";
    }
}

}  // namespace
}  // namespace kel_catalog_test
