// Making addresses: built from a prefix and counter or from names, drawn at
// random, or masked from an existing address.
#include <cstring>
#include <random>
#include <type_traits>

#include "VRAXDataCnv.h"
#include "eml_state.h"
#include "kel/common.h"

namespace kel::eml {
namespace {

// Public mail provider domains. Picked once and never to be changed: results
// of the random way and of domain replacement depend on the entries and
// their order. Domain replacement uses the first six only.
struct DomainEntry {
    kel_utf16 text[20];
    int16_t length;
};
const DomainEntry kEmailDomainTable[7] = {
    {{'g', 'm', 'a', 'i', 'l', '.', 'c', 'o', 'm'}, 9},
    {{'y', 'a', 'h', 'o', 'o', '.', 'c', 'o', 'm'}, 9},
    {{'o', 'u', 't', 'l', 'o', 'o', 'k', '.', 'c', 'o', 'm'}, 11},
    {{'h', 'o', 't', 'm', 'a', 'i', 'l', '.', 'c', 'o', 'm'}, 11},
    {{'a', 'o', 'l', '.', 'c', 'o', 'm'}, 7},
    {{'i', 'c', 'l', 'o', 'u', 'd', '.', 'c', 'o', 'm'}, 10},
    {{'m', 'a', 'i', 'l', '.', 'c', 'o', 'm'}, 8},
};

// A character's code: a unit, or a byte read unsigned.
inline uint32_t Code(kel_utf16 c) { return c; }
inline uint32_t Code(char c) { return static_cast<unsigned char>(c); }

template <typename Char>
uint32_t Djb2(const Char *text, int32_t length, uint32_t start) {
    uint32_t h = start;
    for (int32_t i = 0; i < length; ++i) h = 33u * h + Code(text[i]);
    return h;
}

// djb2 of a text forwards into *forward and backwards (as the reversed text
// would give) into *backward, in one pass; returns the sum of (unit mod 17)
// over its units as a 16-bit number. Four characters a step: h -> 33^4 h +
// 33^3 a + 33^2 b + 33 c + d is four steps of h -> 33 h + x (modulo 2^32),
// with one multiplication on each hash's chain instead of four.
template <typename Char>
uint16_t Djb2BothWays(const Char *text, int32_t length, uint32_t start, uint32_t *forward,
                      uint32_t *backward) {
    constexpr uint32_t k1 = 33u, k2 = k1 * 33u, k3 = k2 * 33u, k4 = k3 * 33u;
    uint32_t f = start, b = start;
    uint32_t m = 0;
    int32_t i = 0;
    for (; i + 4 <= length; i += 4) {
        const uint32_t a = Code(text[i]), c = Code(text[i + 1]), d = Code(text[i + 2]),
                       e = Code(text[i + 3]);
        const uint32_t ra = Code(text[length - 1 - i]), rc = Code(text[length - 2 - i]),
                       rd = Code(text[length - 3 - i]), re = Code(text[length - 4 - i]);
        f = k4 * f + (k3 * a + k2 * c + k1 * d + e);
        b = k4 * b + (k3 * ra + k2 * rc + k1 * rd + re);
        m += a % 17 + c % 17 + d % 17 + e % 17;
    }
    for (; i < length; ++i) {
        f = k1 * f + Code(text[i]);
        b = k1 * b + Code(text[length - 1 - i]);
        m += Code(text[i]) % 17;
    }
    *forward = f;
    *backward = b;
    return static_cast<uint16_t>(m);
}

// Writes the token's characters to out; returns how many (at most 17).
template <typename Char>
int32_t WriteToken(uint32_t h1, uint32_t h2, uint16_t m, Char *out) {
    // The decimal digits of h1, no padding, each written as its letter
    // straight to its place, from the right and two at a time (half as many
    // dependent divisions; nothing is stored to be read back).
    int32_t n = 1;
    for (uint64_t power = 10; power <= UINT32_MAX; power *= 10) n += h1 >= power;
    // Position p from the most significant digit d: '0' + d + p + p / 2 + 49.
    auto letter = [](uint32_t d, int32_t p) {
        return static_cast<Char>(u'0' + 49 + d + p + p / 2);
    };
    int32_t p = n;
    while (h1 >= 100) {
        const uint32_t pair = h1 % 100;
        h1 /= 100;
        --p;
        out[p] = letter(pair % 10, p);
        --p;
        out[p] = letter(pair / 10, p);
    }
    if (h1 >= 10) {
        --p;
        out[p] = letter(h1 % 10, p);
        h1 /= 10;
    }
    out[0] = letter(h1, 0);
    int32_t added = n;
    for (int b = 0; b < 4; ++b)
        out[added++] = static_cast<Char>(u'a' + ((h2 >> (8 * b)) & 0xFF) % 25);
    const unsigned last = m % 1000u;
    if (m > 99) out[added++] = static_cast<Char>(u'0' + last / 100);
    if (m > 9) out[added++] = static_cast<Char>(u'0' + last / 10 % 10);
    out[added++] = static_cast<Char>(u'0' + last % 10);
    return added;
}

// Appends count characters of text (UTF-16, or ASCII into a narrow address).
template <typename Char, typename From>
void AppendText(BasicAddress<Char> &a, const From *text, int32_t count) {
    if (count <= 0) return;
    // What fits goes in; the rest marks the address as too long.
    const int32_t room = kAddressUnits - 1 - a.length;
    const int32_t n = count < room ? count : room;
    if (n > 0) {
        if constexpr (std::is_same_v<Char, From>) {
            std::memmove(a.text + a.length, text, static_cast<size_t>(n) * sizeof(Char));
        } else {
            for (int32_t i = 0; i < n; ++i) a.text[a.length + i] = static_cast<Char>(text[i]);
        }
        a.length += n;
        a.text[a.length] = 0;
    }
    if (count > n) a.overflow = true;
}

template <typename Char>
void AppendChar(BasicAddress<Char> &a, Char c) {
    if (a.length >= kAddressUnits - 1) {
        a.overflow = true;
        return;
    }
    a.text[a.length++] = c;
    a.text[a.length] = 0;
}

// Letters from the decimal digits of h1 and the bytes of h2, then m.
// Returns the number of characters added.
template <typename Char>
int32_t MaskedToken(uint32_t h1, uint32_t h2, uint16_t m, BasicAddress<Char> &out) {
    constexpr int32_t kTokenMax = 10 + 4 + 3;
    if (out.length + kTokenMax < kAddressUnits) {
        // Room for any token: written in place.
        const int32_t added = WriteToken(h1, h2, m, out.text + out.length);
        out.length += added;
        out.text[out.length] = 0;
        return added;
    }
    Char token[kTokenMax];
    const int32_t added = WriteToken(h1, h2, m, token);
    AppendText(out, token, added);
    return added;
}

// Lower case up to the first zero character. Narrow addresses hold ASCII
// only, which LowerW maps the same way.
void Lower(kel_utf16 *text) { LowerW(text); }
void Lower(char *text) {
    for (; *text != 0; ++text) {
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text + 0x20);
    }
}

template <typename Char>
int32_t MaskAddress(const EmlState *st, const Char *text, int32_t length,
                    BasicAddress<Char> &out) {
    const uint32_t h0 =
        st->hashSeedLength > 0 ? Djb2(st->hashSeed, st->hashSeedLength, 5381u) : 5381u;
    int32_t at = 0;
    while (at < length && text[at] != '@') ++at;
    uint32_t h1 = 0, h2 = 0;
    const uint16_t m = Djb2BothWays(text, at, h0, &h1, &h2);
    const int32_t tokenLength = MaskedToken(h1, h2, m, out);
    AppendChar(out, static_cast<Char>('@'));

    const Char *domain = text + at + 1;
    const int32_t domainLength = length - at - 1;
    int32_t dot = 0;
    while (dot < domainLength && domain[dot] != '.') ++dot;
    if (dot == domainLength) return KEL_EML_ERR_DOMAIN_NO_DOT;
    if (st->domainMethod == kDomainReplace) {
        const DomainEntry &entry = kEmailDomainTable[(Djb2(domain, dot, h0) & 0xFF) % 6];
        AppendText(out, entry.text, entry.length);
        return out.overflow ? KEL_EML_ERR_ADDRESS_TOO_LONG : 0;
    }
    // Tokens are lower-case letters and digits already: only the domain's
    // own characters are lower-cased (up to the first zero unit, if any).
    int32_t lowerFrom = out.length;
    if (st->domainMethod == kDomainHash) {
        uint32_t l1 = 0, l2 = 0;
        Djb2BothWays(domain, dot, h0, &l1, &l2);
        MaskedToken(l1, l2, static_cast<uint16_t>(tokenLength), out);
        lowerFrom = out.length;
    } else {
        AppendText(out, domain, dot);
    }
    AppendText(out, domain + dot, domainLength - dot);  // the full stop and the rest
    Lower(out.text + lowerFrom);
    return out.overflow ? KEL_EML_ERR_ADDRESS_TOO_LONG : 0;
}

}  // namespace

void Append(Address &a, const kel_utf16 *text, int32_t count) { AppendText(a, text, count); }

void Append(Address &a, kel_utf16 c) { AppendChar(a, c); }

int32_t BuildEmailAddress(EmlState *st, const kel_utf16 *domain, int32_t domainLength,
                          const kel_utf16 *first, int32_t firstLength,
                          const kel_utf16 *second, int32_t secondLength, Address &out) {
    const bool names = (st->options & kOptNames) != 0;
    if (!names || (st->options & kRowFirstNameNull)) {
        Append(out, st->prefix, st->prefixLength);
    } else if (firstLength + secondLength < 1) {
        Append(out, W(u"noname"), 6);
    } else if (st->options & kOptInitial) {
        Append(out, first, firstLength > 0 ? 1 : 0);
    } else {
        Append(out, first, firstLength);
    }
    if (secondLength > 0) {
        if (st->separator != 0) Append(out, st->separator);
        Append(out, second, secondLength);
    } else {
        kel_utf16 digits[12] = {};
        if (VRAXCnv_UInt64ToWText(st->counter, digits, 11, 0) != 0) return KEL_EML_ERR_COUNTER;
        Append(out, digits, static_cast<int32_t>(WLen(digits)));
        st->counter++;
    }
    Append(out, u'@');
    Append(out, domain, domainLength);
    if (st->options & kOptLower)
        LowerW(out.text);
    else if (st->options & kOptUpper)
        UpperW(out.text);
    return out.overflow ? KEL_EML_ERR_ADDRESS_TOO_LONG : 0;
}

int32_t RandomEML(EmlState *st, Address &out) {
    // Each host thread draws from its own generator.
    thread_local std::mt19937 generator{std::random_device{}()};
    const uint32_t r = std::uniform_int_distribution<uint32_t>(0, 32767)(generator);
    const DomainEntry &entry = kEmailDomainTable[r % 7];
    return BuildEmailAddress(st, entry.text, entry.length, nullptr, 0, nullptr, 0, out);
}

int32_t MaskEML(const EmlState *st, const kel_utf16 *text, int32_t length, Address &out) {
    return MaskAddress(st, text, length, out);
}

int32_t MaskEML(const EmlState *st, const char *text, int32_t length, NarrowAddress &out) {
    return MaskAddress(st, text, length, out);
}

}  // namespace kel::eml
