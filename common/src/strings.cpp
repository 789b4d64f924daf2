// UTF-16 string utilities: length, bounded copies, character removal.
#include "kel/common.h"

namespace kel {

size_t WLen(const kel_utf16 *text) {
    if (text == nullptr) return 0;
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

void CopyW(const kel_utf16 *text, kel_utf16 *out, size_t room) {
    if (out == nullptr || room == 0) return;
    size_t n = 0;
    if (text != nullptr) {
        for (; n + 1 < room && text[n] != 0; ++n) out[n] = text[n];
    }
    out[n] = 0;
}

// Decodes UTF-8 (ASCII stays as it is); a malformed sequence becomes U+FFFD.
// A character that does not fit whole is left out, and the text ends there.
void AsciiToW(const char *text, kel_utf16 *out, size_t room) {
    if (out == nullptr || room == 0) return;
    size_t n = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text != nullptr ? text : "");
    while (*p != 0) {
        uint32_t cp = 0xFFFD;
        int extra = 0;
        if (*p < 0x80) { cp = *p; }
        else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
        else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
        else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
        ++p;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) { cp = 0xFFFD; break; }
            cp = (cp << 6) | (*p & 0x3F);
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x10000) {
            if (n + 1 >= room) break;
            out[n++] = static_cast<kel_utf16>(cp);
        } else {
            if (n + 2 >= room) break;
            cp -= 0x10000;
            out[n++] = static_cast<kel_utf16>(0xD800 + (cp >> 10));
            out[n++] = static_cast<kel_utf16>(0xDC00 + (cp & 0x3FF));
        }
    }
    out[n] = 0;
}

// Drops every character of `set` from `text`. The result goes to `work`,
// which must hold WLen(text) + 1 units (the result is never longer), or, when
// work is null, is built in place. The text itself is left unchanged unless
// it is the destination (writeBack 1, or no work buffer). *newLength
// receives the result's length.
int32_t RemoveCharacters(kel_utf16 *text, int32_t *newLength, const kel_utf16 *set,
                         kel_utf16 *work, uint8_t writeBack) {
    if (text == nullptr) return -1;
    kel_utf16 *out = work != nullptr ? work : text;
    // The ASCII members of the set as bits, so that most characters are
    // told apart without a walk over the set; others still walk it.
    uint64_t ascii[2] = {0, 0};
    bool wide = false;
    for (const kel_utf16 *s = set; s != nullptr && *s != 0; ++s) {
        if (*s < 0x80) ascii[*s >> 6] |= uint64_t{1} << (*s & 63);
        else wide = true;
    }
    size_t n = 0;
    for (size_t i = 0; text[i] != 0; ++i) {
        const kel_utf16 c = text[i];
        bool drop = c < 0x80 && ((ascii[c >> 6] >> (c & 63)) & 1) != 0;
        for (const kel_utf16 *s = set; c >= 0x80 && wide && *s != 0 && !drop; ++s) drop = *s == c;
        if (!drop) out[n++] = c;
    }
    out[n] = 0;
    if (writeBack == 1 && out != text) {
        for (size_t i = 0; i <= n; ++i) text[i] = out[i];
    }
    if (newLength != nullptr) *newLength = static_cast<int32_t>(n);
    return 0;
}

}  // namespace kel
