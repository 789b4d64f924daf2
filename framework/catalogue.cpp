/*
 * Loads the XML message catalogue into one process-wide map keyed by retCode, answers look-ups
 * with copies of entries and empties the map on close. OpenCatalogue narrows the UTF-16 path,
 * parses the file with pugixml and, for each <message> whose code parses, stores the eight fields
 * and any further <msgText> elements as UTF-16. All three functions share the map, so a second
 * open discards the first catalogue.
 */
#include "catalogue.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "VRAXDataCnv.h"
#include "kel/common.h"

namespace kelfw {
namespace {

// Same order as CatalogueField, since each field is filled by its enum index.
constexpr const char *kFieldNames[kFieldCount] = {
    "msgPrefix", "msgNumber",      "msgSuffix",       "msgText",
    "msgSrc",    "msgExplanation", "msgSystemAction", "msgUserResponse"};
constexpr const char *kKeyField = "retCode";

std::unordered_map<int32_t, CatalogueMessage> &Index() {
    static std::unordered_map<int32_t, CatalogueMessage> index;
    return index;
}

// UTF-8 field value -> UTF-16, cut to 512 characters (never inside a
// surrogate pair).
std::u16string FieldValue(const char *utf8) {
    // One unit per UTF-8 byte plus the terminator is enough: no UTF-8 sequence yields more UTF-16
    // units than it has bytes.
    std::vector<kel_utf16> wide(std::strlen(utf8) + 1, 0);
    if (VRAXCnv_NToW(utf8, wide.data(), static_cast<int32_t>(wide.size())) != 0) return {};
    size_t n = kel::WLen(wide.data());
    if (n > kFieldChars) {
        n = kFieldChars;
        // A high surrogate left last would lose its pair, so it goes too: 520 units with a high
        // surrogate at position 511 keep 511.
        if (wide[n - 1] >= 0xD800 && wide[n - 1] < 0xDC00) --n;
    }
    return std::u16string(reinterpret_cast<const char16_t *>(wide.data()), n);
}

// The retCode of a message: its attribute, or a child element of that name.
bool MessageCode(const pugi::xml_node &message, int32_t *code) {
    const char *text = message.attribute(kKeyField).value();
    if (!*text) text = message.child(kKeyField).text().get();
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text) return false;
    *code = static_cast<int32_t>(value);
    return true;
}

}  // namespace

int32_t OpenCatalogue(const kel_utf16 *path) {
    Index().clear();
    if (!path) return KEL_ERR_CATALOGUE_LOAD;
    size_t units = kel::WLen(path);
    std::vector<char> narrow(units * 3 + 1, 0);
    if (VRAXCnv_WToN(path, narrow.data(), static_cast<int32_t>(narrow.size())) != 0) return -1;

    pugi::xml_document doc;
    if (!doc.load_file(narrow.data())) return KEL_ERR_CATALOGUE_LOAD;
    pugi::xml_node root = doc.child("catalogue");
    if (!root) return KEL_ERR_CATALOGUE_PREPARE;

    for (pugi::xml_node m = root.child("message"); m; m = m.next_sibling("message")) {
        int32_t code = 0;
        if (!MessageCode(m, &code) || Index().count(code)) continue;
        CatalogueMessage msg;
        for (int f = 0; f < kFieldCount; ++f)
            msg.field[f] = FieldValue(m.child(kFieldNames[f]).text().get());
        pugi::xml_node text = m.child(kFieldNames[kMsgText]);
        // Starts after the first <msgText>, which already sits in field[kMsgText].
        for (text = text.next_sibling(kFieldNames[kMsgText]); text; text = text.next_sibling(kFieldNames[kMsgText]))
            msg.textVariants.push_back(FieldValue(text.text().get()));
        Index().emplace(code, std::move(msg));
    }
    return 0;
}

int32_t LookupMessage(int32_t code, CatalogueMessage *out) {
    auto it = Index().find(code);
    if (it == Index().end()) return KEL_ERR_CATALOGUE_NO_ENTRY;
    *out = it->second;
    return 0;
}

int32_t CloseCatalogue() {
    Index().clear();
    return 0;
}

}  // namespace kelfw
