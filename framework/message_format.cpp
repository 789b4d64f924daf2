/*
 * Builds the texts handed to the host from a catalogue message and an error entry. Replace splits
 * a text at '%' characters and substitutes each piece that starts with the placeholder prefix with
 * the text of the matching token slot of the entry. MessageText tries the main text, then each
 * variant, until every placeholder is answered. FormatMessage puts prefix, number and suffix in
 * front of that text and cuts each of its three results to its buffer through WriteBounded.
 */
#include "message_format.h"

#include <cstring>

#include "kel/common.h"

namespace kelfw {
namespace {

constexpr char16_t kPrefix[] = u"VRAX_TOKID_";
// The number of units in kPrefix without its terminator.
constexpr size_t kPrefixChars = 11;
constexpr char16_t kUnknown[] = u"[UNKNOWN TOKEN]";

const kel_utf16 *W(const std::u16string &s) { return reinterpret_cast<const kel_utf16 *>(s.c_str()); }

bool IsPlaceholder(const std::u16string &piece) {
    return piece.size() >= kPrefixChars &&
           kel::CompareNoCaseW(W(piece), reinterpret_cast<const kel_utf16 *>(kPrefix),
                               kPrefixChars) == 0;
}

// Text of the first slot whose token name is the whole placeholder; *found
// tells whether a slot matched.
std::u16string TokenText(const std::u16string &placeholder, const ErrorEntry *entry, bool *found) {
    *found = true;
    // An entry with a tokenCount of 0 or less still has its first slot examined.
    int16_t slots = entry->tokenCount > 0 ? entry->tokenCount : 1;
    for (int16_t k = 0; k < slots; ++k) {
        const ErrorToken &slot = entry->tokens[k];
        // Slots whose id lies outside the token-name range are skipped.
        if (slot.id < 0 || slot.id > VRAX_TOKID_COUNT) continue;
        // Comparing placeholder.size() + 1 units includes the terminator, so the placeholder must
        // equal the whole token name, not merely begin with it.
        if (kel::CompareNoCaseW(W(placeholder), kel::TokenNameW(slot.id), placeholder.size() + 1) != 0)
            continue;
        // A matched slot with null text counts as found and yields empty text.
        if (!slot.text) return {};
        return std::u16string(reinterpret_cast<const char16_t *>(slot.text));
    }
    *found = false;
    return kUnknown;
}

// Replaces the placeholders; counts those no slot of the entry answers.
std::u16string Replace(const std::u16string &text, const ErrorEntry *entry, int *unknown) {
    std::u16string out;
    size_t start = 0;
    // Example: "A %VRAX_TOKID_LIB_NAME% B" splits into "A ", the placeholder and " B". The '%'
    // characters never reach the output, two '%' in a row give an empty piece that is skipped, and
    // the <= lets the piece after the last '%' be handled before start passes the end.
    while (start <= text.size()) {
        size_t end = text.find(u'%', start);
        if (end == std::u16string::npos) end = text.size();
        if (end > start) {
            std::u16string piece = text.substr(start, end - start);
            bool found = true;
            out += IsPlaceholder(piece) ? TokenText(piece, entry, &found) : piece;
            if (!found) ++*unknown;
        }
        start = end + 1;
    }
    return out;
}

// Copies text into out (room units including the terminator), cut to fit
// without splitting a surrogate pair.
void WriteBounded(const std::u16string &text, kel_utf16 *out, size_t room) {
    if (!out || room == 0) return;
    // Example: with room 5 and a 9-unit text, n is 4; if unit 3 is a high surrogate, n drops to 3
    // so no half pair is written.
    size_t n = text.size() < room - 1 ? text.size() : room - 1;
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
    std::memcpy(out, text.data(), n * sizeof(kel_utf16));
    out[n] = 0;
}

}  // namespace

std::u16string ReplacePlaceholders(const std::u16string &text, const ErrorEntry *entry) {
    int unknown = 0;
    return Replace(text, entry, &unknown);
}

std::u16string MessageText(const CatalogueMessage &msg, const ErrorEntry *entry) {
    int unknown = 0;
    std::u16string first = Replace(msg.field[kMsgText], entry, &unknown);
    // Variants are tried only when the main text left a placeholder unanswered; when none is
    // complete, the main text is used anyway.
    if (unknown == 0) return first;
    for (const std::u16string &variant : msg.textVariants) {
        unknown = 0;
        std::u16string text = Replace(variant, entry, &unknown);
        if (unknown == 0) return text;
    }
    return first;
}

void FormatMessage(const CatalogueMessage &msg, const ErrorEntry *entry, kel_utf16 *source,
                   kel_utf16 *message, kel_utf16 *detail) {
    const std::u16string *f = msg.field;
    WriteBounded(f[kMsgPrefix] + f[kMsgNumber] + f[kMsgSuffix] + u": " +
                     MessageText(msg, entry),
                 message, KEL_MSG_MESSAGE_UNITS);
    WriteBounded(f[kMsgSrc], source, KEL_MSG_SOURCE_UNITS);
    WriteBounded(f[kMsgExplanation] + u"\n" + f[kMsgSystemAction] + u"\n" + f[kMsgUserResponse],
                 detail, KEL_MSG_DETAIL_UNITS);
}

}  // namespace kelfw
