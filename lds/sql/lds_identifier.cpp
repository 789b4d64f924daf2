// Table, schema and column names: only valid identifiers or properly quoted
// names reach SQL, and they always go quoted by the driver's quote character.
#include "kel/common.h"
#include "lds_state.h"

namespace lds {
namespace {

bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x80;
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::u16string FromUnits(const kel_utf16 *text, size_t maxUnits) {
    std::u16string out;
    if (!text) return out;
    for (size_t i = 0; i < maxUnits && text[i]; ++i) out.push_back(static_cast<char16_t>(text[i]));
    return out;
}

bool ParseIdentifier(const std::u16string &text, Identifier *out) {
    *out = Identifier{};
    if (text.empty()) return false;
    if (text.front() == u'"') {
        if (text.size() < 3 || text.back() != u'"') return false;
        std::u16string name;
        for (size_t i = 1; i + 1 < text.size(); ++i) {
            char16_t c = text[i];
            if (c == u'"') {
                // Inside quotes a quote is written twice.
                if (i + 2 >= text.size() || text[i + 1] != u'"') return false;
                ++i;
            }
            if (c < 0x20) return false;
            name.push_back(c);
        }
        if (name.empty()) return false;
        out->name = name;
        out->quoted = true;
        out->given = true;
        return true;
    }
    if (!IsLetter(text.front())) return false;
    for (char16_t c : text)
        if (!IsLetter(c) && !IsDigit(c) && c != u'$') return false;
    out->name = text;
    out->given = true;
    return true;
}

std::u16string QuoteIdentifier(const std::u16string &name, const std::u16string &quote) {
    std::u16string out = quote;
    for (size_t i = 0; i < name.size(); ++i) {
        if (!quote.empty() && name.compare(i, quote.size(), quote) == 0) {
            out += quote + quote;
            i += quote.size() - 1;
        } else {
            out.push_back(name[i]);
        }
    }
    return out + quote;
}

std::u16string IdentifierSql(const Identifier &id, const std::u16string &quote) {
    // A plain identifier is safe as it is and keeps the database's own case
    // folding; a quoted one is quoted again with the driver's character.
    return id.quoted ? QuoteIdentifier(id.name, quote) : id.name;
}

bool SameName(const Identifier &id, const std::u16string &catalogName) {
    if (id.quoted) return id.name == catalogName;
    return id.name.size() == catalogName.size() &&
           kel::CompareNoCaseW(reinterpret_cast<const kel_utf16 *>(id.name.c_str()),
                               reinterpret_cast<const kel_utf16 *>(catalogName.c_str()),
                               SIZE_MAX) == 0;
}

}  // namespace lds
