// Case mapping of UTF-16 units. ASCII, Latin-1 and Latin Extended-A are
// mapped by fixed rules, so column names compare the same whatever locale
// the host runs under; other characters go through the C runtime's wide
// case mapping (which follows the host's locale).
#include <cwctype>

#include "kel/common.h"

namespace kel {

namespace {

enum class Case { kUpper, kLower };

// Latin Extended-A pairs: in these ranges the upper-case letter sits at an
// even (evenUpper) or odd code, its lower-case partner right after it.
struct PairRange {
    kel_utf16 first, last;
    bool evenUpper;
};
constexpr PairRange kPairRanges[] = {
    {0x0100, 0x012F, true}, {0x0132, 0x0137, true}, {0x0139, 0x0148, false},
    {0x014A, 0x0177, true}, {0x0179, 0x017E, false},
};

bool MapFixed(kel_utf16 c, Case to, kel_utf16 *out) {
    if (c < 0x80) {
        if (to == Case::kUpper && c >= u'a' && c <= u'z') c = c - 0x20;
        if (to == Case::kLower && c >= u'A' && c <= u'Z') c = c + 0x20;
        *out = c;
        return true;
    }
    if (c < 0x100) {
        if (to == Case::kUpper && c >= 0xE0 && c <= 0xFE && c != 0xF7) c = c - 0x20;
        else if (to == Case::kUpper && c == 0xFF) c = 0x178;
        else if (to == Case::kLower && c >= 0xC0 && c <= 0xDE && c != 0xD7) c = c + 0x20;
        *out = c;
        return true;
    }
    if (c > 0x17F) return false;
    for (const PairRange &r : kPairRanges) {
        if (c < r.first || c > r.last) continue;
        const bool isUpper = ((c & 1) == 0) == r.evenUpper;
        if (to == Case::kUpper && !isUpper) c = c - 1;
        if (to == Case::kLower && isUpper) c = c + 1;
        *out = c;
        return true;
    }
    switch (c) {
    case 0x0130: *out = to == Case::kLower ? u'i' : c; break;
    case 0x0131: *out = to == Case::kUpper ? u'I' : c; break;
    case 0x0178: *out = to == Case::kLower ? 0xFF : c; break;
    case 0x017F: *out = to == Case::kUpper ? u'S' : c; break;
    default: *out = c; break;
    }
    return true;
}

kel_utf16 MapCase(kel_utf16 c, Case to) {
    kel_utf16 mapped;
    if (MapFixed(c, to, &mapped)) return mapped;
    if (c >= 0xD800 && c <= 0xDFFF) return c;  // half of a surrogate pair
    const wint_t w = to == Case::kUpper ? std::towupper(c) : std::towlower(c);
    return w <= 0xFFFF && !(w >= 0xD800 && w <= 0xDFFF) ? static_cast<kel_utf16>(w) : c;
}

}  // namespace

kel_utf16 ToUpperW(kel_utf16 c) { return MapCase(c, Case::kUpper); }
kel_utf16 ToLowerW(kel_utf16 c) { return MapCase(c, Case::kLower); }

// Whole texts: ASCII letters in line (the same fixed rule as MapFixed),
// everything else through MapCase.
void UpperW(kel_utf16 *text) {
    if (text == nullptr) return;
    for (; *text != 0; ++text) {
        const kel_utf16 c = *text;
        *text = c < 0x80 ? static_cast<kel_utf16>(c >= u'a' && c <= u'z' ? c - 0x20 : c)
                         : ToUpperW(c);
    }
}

void LowerW(kel_utf16 *text) {
    if (text == nullptr) return;
    for (; *text != 0; ++text) {
        const kel_utf16 c = *text;
        *text = c < 0x80 ? static_cast<kel_utf16>(c >= u'A' && c <= u'Z' ? c + 0x20 : c)
                         : ToLowerW(c);
    }
}

void NormaliseName(kel_utf16 *text) {
    if (text == nullptr || text[0] == u'"') return;
    UpperW(text);
}

int CompareNoCaseW(const kel_utf16 *a, const kel_utf16 *b, size_t maxUnits) {
    if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
    for (size_t i = 0; i < maxUnits; ++i) {
        const int ca = ToUpperW(a[i]), cb = ToUpperW(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) break;
    }
    return 0;
}

int CompareNoCase(const char *a, const char *b, size_t maxChars) {
    if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
    for (size_t i = 0; i < maxChars; ++i) {
        const unsigned char ua = static_cast<unsigned char>(a[i]);
        const unsigned char ub = static_cast<unsigned char>(b[i]);
        // Narrow texts are UTF-8: only ASCII letters fold.
        const int ca = ua < 0x80 ? ToUpperW(ua) : ua, cb = ub < 0x80 ? ToUpperW(ub) : ub;
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) break;
    }
    return 0;
}

}  // namespace kel
