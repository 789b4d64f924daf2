// Making addresses: built from a prefix and counter or from names, drawn at
// random, or masked from an existing address.
#include <bit>
#include <cstring>
#include <random>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// A character's code modulo 17; bytes are looked up, which spares the
// multiplier for the hashes.
struct Mod17Table {
    uint8_t of[256];
    constexpr Mod17Table() : of() {
        for (int c = 0; c < 256; ++c) of[c] = static_cast<uint8_t>(c % 17);
    }
};
constexpr Mod17Table kMod17;
inline uint32_t Mod17(kel_utf16 c) { return c % 17u; }
inline uint32_t Mod17(char c) { return kMod17.of[static_cast<unsigned char>(c)]; }

// Eight bytes (the first one lowest) worked in the lanes of one word: the
// block's part of the forward hash (sum of c_j 33^(7-j)), of the backward
// one (sum of c_j 33^j) and its bytes modulo 17, summed in pairs in the
// four 16-bit lanes of a word (a lane of many blocks stays below 2^16 for
// the longest local part). Pairs 33 a + b
// stay below 2^14 in 16-bit lanes, quads below 2^24 in 32-bit lanes, so no
// lane carries into the next; c / 17 is (241 c) >> 12 for every byte c.
constexpr bool ByteDivisionBy17Holds() {
    for (unsigned c = 0; c < 256; ++c)
        if ((241u * c) >> 12 != c / 17) return false;
    return true;
}
static_assert(ByteDivisionBy17Holds(), "c / 17 differs from (241 c) >> 12 for a byte c");

struct EightBytes {
    uint32_t forward;
    uint32_t backward;
    uint64_t mod17Lanes;
};

inline EightBytes WorkEightBytes(uint64_t w) {
    constexpr uint64_t kEven = 0x00FF00FF00FF00FFull;
    constexpr uint64_t kLow = 0x0000FFFF0000FFFFull;
    constexpr uint64_t kNibbles = 0x000F000F000F000Full;
    constexpr uint32_t k4 = 33u * 33u * 33u * 33u;
    const uint64_t even = w & kEven;        // bytes 0, 2, 4, 6
    const uint64_t odd = (w >> 8) & kEven;  // bytes 1, 3, 5, 7
    const uint64_t pairsF = 33u * even + odd;
    const uint64_t pairsB = even + 33u * odd;
    const uint64_t quadsF = 1089u * (pairsF & kLow) + ((pairsF >> 16) & kLow);
    const uint64_t quadsB = (pairsB & kLow) + 1089u * ((pairsB >> 16) & kLow);
    // c mod 17 is c - 17 (c / 17); both of a pair at once.
    const uint64_t quotients = ((241u * even >> 12) & kNibbles) + ((241u * odd >> 12) & kNibbles);
    EightBytes r;
    r.forward = k4 * static_cast<uint32_t>(quadsF) + static_cast<uint32_t>(quadsF >> 32);
    r.backward = static_cast<uint32_t>(quadsB) + k4 * static_cast<uint32_t>(quadsB >> 32);
    r.mod17Lanes = even + odd - 17u * quotients;
    return r;
}

// Masks of the low and of the top r bytes of a word, and 33^r (modulo
// 2^32), for r from 0 to 7.
struct ByteMasks {
    uint64_t of[8];
    constexpr explicit ByteMasks(bool top) : of() {
        for (int r = 1; r < 8; ++r) {
            const uint64_t low = (uint64_t{1} << (8 * r)) - 1;
            of[r] = top ? ~((uint64_t{1} << (8 * (8 - r))) - 1) : low;
        }
    }
};
constexpr ByteMasks kLowBytes{false};
constexpr ByteMasks kTopBytes{true};
struct PowersOf33 {
    uint32_t of[8];
    constexpr PowersOf33() : of() {
        uint32_t p = 1;
        for (int r = 0; r < 8; ++r, p *= 33u) of[r] = p;
    }
};
constexpr PowersOf33 kPowersOf33;

template <typename Char>
uint16_t Djb2BothWays(const Char *text, int32_t length, uint32_t start, uint32_t *forward,
                      uint32_t *backward) {
    constexpr uint32_t k1 = 33u, k2 = k1 * 33u, k3 = k2 * 33u, k4 = k3 * 33u;
    uint32_t f = start, b = start;
    uint32_t m = 0;
    int32_t i = 0;
    if constexpr (sizeof(Char) == 1 && std::endian::native == std::endian::little) {
        // Bytes eight a step: forwards from the start, backwards from the end.
        constexpr uint32_t k8 = k4 * k4;
        uint64_t mod17Lanes = 0;
        for (; i + 8 <= length; i += 8) {
            uint64_t head, tail;
            std::memcpy(&head, text + i, sizeof head);
            std::memcpy(&tail, text + length - 8 - i, sizeof tail);
            const EightBytes h = WorkEightBytes(head);
            const EightBytes t = WorkEightBytes(tail);
            f = k8 * f + h.forward;
            b = k8 * b + t.backward;
            mod17Lanes += h.mod17Lanes;
        }
        if (length >= 8) {
            // The last length % 8 bytes in one more step, whatever their
            // number (no branch on it): the word ending with the text keeps
            // them as its top bytes for the forward hash, the first word as
            // its low bytes for the backward one (the backward hash ends
            // with the first byte); the others are zero there and add
            // nothing.
            const int32_t r = length - i;
            uint64_t last, first;
            std::memcpy(&last, text + length - 8, sizeof last);
            std::memcpy(&first, text, sizeof first);
            const EightBytes t = WorkEightBytes(last & kTopBytes.of[r]);
            const EightBytes h = WorkEightBytes(first & kLowBytes.of[r]);
            f = kPowersOf33.of[r] * f + t.forward;
            b = kPowersOf33.of[r] * b + h.backward;
            mod17Lanes += t.mod17Lanes;
            i = length;
        }
        m = static_cast<uint32_t>((mod17Lanes * 0x0001000100010001ull) >> 48);
    }
    for (; i + 4 <= length; i += 4) {
        const uint32_t a = Code(text[i]), c = Code(text[i + 1]), d = Code(text[i + 2]),
                       e = Code(text[i + 3]);
        const uint32_t ra = Code(text[length - 1 - i]), rc = Code(text[length - 2 - i]),
                       rd = Code(text[length - 3 - i]), re = Code(text[length - 4 - i]);
        f = k4 * f + (k3 * a + k2 * c + k1 * d + e);
        b = k4 * b + (k3 * ra + k2 * rc + k1 * rd + re);
        m += Mod17(text[i]) + Mod17(text[i + 1]) + Mod17(text[i + 2]) + Mod17(text[i + 3]);
    }
    for (; i < length; ++i) {
        f = k1 * f + Code(text[i]);
        b = k1 * b + Code(text[length - 1 - i]);
        m += Mod17(text[i]);
    }
    *forward = f;
    *backward = b;
    return static_cast<uint16_t>(m);
}

#if defined(__SSE2__)
// Djb2BothWays of a narrow local part of at most 32 characters that has at
// least 16 readable bytes from its start (the address goes on after it), in
// two 16-byte steps: A, the first 16 bytes with those from `length` on
// cleared, and B, the 16 bytes ending with the last character with those
// before character 16 cleared (none for a shorter part). A chunk's forward
// part is sum c_j 33^(15-j), its backward one sum c_j 33^j (cleared bytes
// add nothing); then
//   forward  = start 33^L + 33^(L-16) fwd(A) + fwd(B)
//   backward = start 33^L + bwd(A) + 33^(L-16) bwd(B)
// with 33^(L-16) for L below 16 the inverse power (33 is odd, so it has an
// inverse modulo 2^32), all modulo 2^32. Byte pairs and quads are weighed
// in 16-bit lanes as the word steps weigh them, quads in 32-bit ones.
struct ShortPowers {
    uint32_t start[33];  // 33^L
    uint32_t scale[33];  // 33^(L-16)
    constexpr ShortPowers() : start(), scale() {
        uint32_t inverse = 33u;  // Newton's steps double the correct low bits
        for (int k = 0; k < 5; ++k) inverse *= 2u - 33u * inverse;
        uint32_t p = 1;
        for (int l = 0; l <= 32; ++l, p *= 33u) start[l] = p;
        for (int l = 0; l <= 32; ++l) {
            uint32_t v = 1;
            for (int k = 16; k < l; ++k) v *= 33u;
            for (int k = l; k < 16; ++k) v *= inverse;
            scale[l] = v;
        }
    }
};
constexpr ShortPowers kShortPowers;
static_assert(kShortPowers.scale[15] * 33u == 1u, "33 times its inverse is not 1");

struct ChunkParts {
    __m128i forwardQuads;
    __m128i backwardQuads;
    __m128i mod17;  // 16-bit lanes
};

inline ChunkParts WorkChunk(__m128i x) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(x, zero), hi = _mm_unpackhi_epi8(x, zero);
    const __m128i pairF = _mm_set1_epi32(1 << 16 | 33), pairB = _mm_set1_epi32(33 << 16 | 1);
    const __m128i quadF = _mm_set1_epi32(1 << 16 | 1089), quadB = _mm_set1_epi32(1089 << 16 | 1);
    const __m128i pairsF = _mm_packs_epi32(_mm_madd_epi16(lo, pairF), _mm_madd_epi16(hi, pairF));
    const __m128i pairsB = _mm_packs_epi32(_mm_madd_epi16(lo, pairB), _mm_madd_epi16(hi, pairB));
    // c mod 17 is c - 17 ((241 c) >> 12) for a byte c.
    const __m128i k241 = _mm_set1_epi16(241), k17 = _mm_set1_epi16(17);
    const __m128i rlo = _mm_sub_epi16(lo, _mm_mullo_epi16(_mm_srli_epi16(_mm_mullo_epi16(lo, k241), 12), k17));
    const __m128i rhi = _mm_sub_epi16(hi, _mm_mullo_epi16(_mm_srli_epi16(_mm_mullo_epi16(hi, k241), 12), k17));
    return {_mm_madd_epi16(pairsF, quadF), _mm_madd_epi16(pairsB, quadB), _mm_add_epi16(rlo, rhi)};
}

// q0 w0 + q1 w1 + q2 w2 + q3 w3 modulo 2^32, w02 holding w0 and w2 in its
// lanes 0 and 2, w13 w1 and w3.
inline uint32_t WeighQuads(__m128i quads, __m128i w02, __m128i w13) {
    const __m128i s = _mm_add_epi64(_mm_mul_epu32(quads, w02),
                                    _mm_mul_epu32(_mm_srli_si128(quads, 4), w13));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(s, _mm_unpackhi_epi64(s, s))));
}

uint16_t Djb2BothWaysShort(const char *text, int32_t length, uint32_t start, uint32_t *forward,
                           uint32_t *backward) {
    constexpr uint32_t k4 = 33u * 33u * 33u * 33u, k8 = k4 * k4, k12 = k8 * k4;
    const __m128i iota = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i keepA = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(length)), iota);
    const __m128i keepB = _mm_cmpgt_epi8(iota, _mm_set1_epi8(static_cast<char>(31 - length)));
    const int32_t fromB = length >= 16 ? length - 16 : 0;
    const ChunkParts a = WorkChunk(
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text)), keepA));
    const ChunkParts b = WorkChunk(
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + fromB)), keepB));
    const __m128i forward02 = _mm_setr_epi32(static_cast<int>(k12), 0, static_cast<int>(k4), 0);
    const __m128i forward13 = _mm_setr_epi32(static_cast<int>(k8), 0, 1, 0);
    const __m128i backward02 = _mm_setr_epi32(1, 0, static_cast<int>(k8), 0);
    const __m128i backward13 = _mm_setr_epi32(static_cast<int>(k4), 0, static_cast<int>(k12), 0);
    const uint32_t base = start * kShortPowers.start[length];
    const uint32_t scale = kShortPowers.scale[length];
    *forward = base + scale * WeighQuads(a.forwardQuads, forward02, forward13) +
               WeighQuads(b.forwardQuads, forward02, forward13);
    *backward = base + WeighQuads(a.backwardQuads, backward02, backward13) +
                scale * WeighQuads(b.backwardQuads, backward02, backward13);
    // The 16 sums (each at most 32) as bytes, added up.
    const __m128i sums = _mm_packus_epi16(_mm_add_epi16(a.mod17, b.mod17), _mm_setzero_si128());
    return static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_sad_epu8(sums, _mm_setzero_si128())));
}
#endif

// The decimal digits of v (below 10^8), eight with leading zeros, as the
// bytes of a word from the most significant one up: the two halves, their
// hundreds and then their tens are split off in lanes of the one word, one
// multiplication for each split.
constexpr uint64_t EightDigits(uint32_t v) {
    const uint64_t halves = v / 10000u | static_cast<uint64_t>(v % 10000u) << 32;
    const uint64_t hundreds = (halves * 10486u >> 20) & 0x0000007F0000007Full;  // x / 100
    const uint64_t pairs = hundreds | (halves - 100u * hundreds) << 16;
    const uint64_t tens = (pairs * 103u >> 10) & 0x000F000F000F000Full;  // x / 10
    return tens | (pairs - 10u * tens) << 8;
}

// The letter of digit d at position p of the token is 'a' + d + p + p / 2:
// these words add that to eight digits from position `first` on.
constexpr uint64_t LetterBase(int first) {
    uint64_t w = 0;
    for (int j = 0; j < 8; ++j) {
        const int p = first + j;
        w |= static_cast<uint64_t>('a' + p + p / 2) << (8 * j);
    }
    return w;
}
constexpr uint64_t kLetterBase[3] = {LetterBase(0), LetterBase(1), LetterBase(2)};

// Writes count letters held as the bytes of a word, first byte first; a
// narrow token on a little-endian machine takes all eight bytes at once
// (the caller's room holds them, the letters after them overwrite the rest).
template <typename Char>
void PutLetters(uint64_t letters, int32_t count, Char *out) {
    if constexpr (sizeof(Char) == 1 && std::endian::native == std::endian::little) {
        std::memcpy(out, &letters, sizeof letters);
    } else {
        for (int32_t j = 0; j < count; ++j) out[j] = static_cast<Char>(letters >> (8 * j) & 0xFF);
    }
}

constexpr bool ByteDivisionBy25Holds() {
    for (unsigned x = 0; x < 256; ++x)
        if ((41u * x) >> 10 != x / 25) return false;
    return true;
}
static_assert(ByteDivisionBy25Holds(), "x / 25 differs from (41 x) >> 10 for a byte x");

// The three decimal digits of each number below 1000 (leading zeros
// included) as the first three bytes of a little-endian word.
struct ThreeDigits {
    uint32_t of[1000];
    constexpr ThreeDigits() : of() {
        for (uint32_t v = 0; v < 1000; ++v)
            of[v] = ('0' + v / 100) | ('0' + v / 10 % 10) << 8 | ('0' + v % 10) << 16;
    }
};
constexpr ThreeDigits kThreeDigits;

// Writes the token's characters to out (room for 17, and a narrow token
// may write up to three bytes after its last character); returns how many.
template <typename Char>
int32_t WriteToken(uint32_t h1, uint32_t h2, uint16_t m, Char *out) {
    // The decimal digits of h1, no padding, each as the letter of its digit
    // and position.
    int32_t n = 0;
    if (h1 >= 100000000u) {
        const uint32_t high = h1 / 100000000u;  // 1 to 42
        // One or two leading letters, chosen without a branch (about one
        // value in four has one): the second is written either way and,
        // for one, overwritten by the letters after it.
        const uint32_t two = high >= 10 ? 1u : 0u;
        const int32_t lead = 1 + static_cast<int32_t>(two);
        out[0] = static_cast<Char>('a' + high - two * (high - high / 10));
        out[1] = static_cast<Char>('a' + 1 + high % 10);
        PutLetters(EightDigits(h1 % 100000000u) + kLetterBase[lead], 8, out + lead);
        n = lead + 8;
    } else {
        const uint64_t digits = EightDigits(h1);
        // Leading zero digits; all but the last one for 0.
        const int zeros = digits == 0 ? 7 : std::countr_zero(digits) / 8;
        n = 8 - zeros;
        PutLetters((digits >> (8 * zeros)) + kLetterBase[0], n, out);
    }
    int32_t added = n;
    // The four bytes of h2 modulo 25, as letters, in the 16-bit lanes of one
    // word: x / 25 is (41 x) >> 10 for every byte x (checked below).
    uint64_t lanes = (h2 | static_cast<uint64_t>(h2) << 16) & 0x0000FFFF0000FFFFull;
    lanes = (lanes | lanes << 8) & 0x00FF00FF00FF00FFull;
    const uint64_t quotients = ((lanes * 41u) >> 10) & 0x003F003F003F003Full;
    const uint64_t letters = lanes - 25u * quotients + 'a' * 0x0001000100010001ull;
    if constexpr (sizeof(Char) == 1 && std::endian::native == std::endian::little) {
        // The lanes' low bytes packed into four bytes, written at once.
        uint64_t packed = (letters | letters >> 8) & 0x0000FFFF0000FFFFull;
        packed = (packed | packed >> 16) & 0xFFFFFFFFull;
        const uint32_t four = static_cast<uint32_t>(packed);
        std::memcpy(out + added, &four, sizeof four);
        added += 4;
    } else {
        for (int b = 0; b < 4; ++b) out[added++] = static_cast<Char>(letters >> (16 * b) & 0xFF);
    }
    const unsigned last = m % 1000u;
    if constexpr (sizeof(Char) == 1 && std::endian::native == std::endian::little) {
        // The last one to three digits of the three (with leading zeros)
        // by their number, without a branch: four bytes written, those
        // after the digits overwritten by the at sign and the domain (or
        // the terminator) that follow.
        const int32_t count = 1 + (m > 9 ? 1 : 0) + (m > 99 ? 1 : 0);
        const uint32_t digits = kThreeDigits.of[last] >> (8 * (3 - count));
        std::memcpy(out + added, &digits, sizeof digits);
        return added + count;
    } else {
        if (m > 99) out[added++] = static_cast<Char>(u'0' + last / 100);
        if (m > 9) out[added++] = static_cast<Char>(u'0' + last / 10 % 10);
        out[added++] = static_cast<Char>(u'0' + last % 10);
        return added;
    }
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
    constexpr int32_t kTokenMax = kMaskedTokenMax;
    if (out.length + kTokenMax < kAddressUnits) {
        // Room for any token: written in place.
        const int32_t added = WriteToken(h1, h2, m, out.text + out.length);
        out.length += added;
        out.text[out.length] = 0;
        return added;
    }
    Char token[kTokenMax + 3];  // WriteToken may write three bytes beyond a token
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

// Copies n ASCII characters (no zero among them) lower-cased to out and
// tells whether one of them is a full stop; eight characters a word, the
// last word of eight or more ending with the last character (what it
// shares with the word before is written twice, the same both times).
bool CopyLowerFindDot(const char *text, int32_t n, char *out) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    uint64_t dots = 0;
    auto word = [&](int32_t from) {
        uint64_t w;
        std::memcpy(&w, text + from, sizeof w);
        const uint64_t x = w ^ ('.' * kOnes);
        dots |= (x - kOnes) & ~x & kHigh;  // nonzero when some byte of x is zero
        // Bytes below 0x80: c + 0x3F reaches 0x80 from 'A' on, c + 0x25 from
        // '[' on, and no sum carries into the next byte.
        const uint64_t capital = (w + 0x3F * kOnes) & ~(w + 0x25 * kOnes) & kHigh;
        w |= capital >> 2;  // + 0x20
        std::memcpy(out + from, &w, sizeof w);
    };
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) word(i);
    if (i < n && n >= 8) {
        word(n - 8);
        i = n;
    }
    for (; i < n; ++i) {
        const char c = text[i];
        dots |= c == '.';
        out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
    }
    return dots != 0;
}

// Djb2BothWays of the local part (the at first characters of an address of
// length characters).
template <typename Char>
uint16_t LocalPartHashes(const Char *text, int32_t length, int32_t at, uint32_t start,
                         uint32_t *forward, uint32_t *backward) {
#if defined(__SSE2__)
    if constexpr (sizeof(Char) == 1) {
        if (length >= 16 && at <= 32) return Djb2BothWaysShort(text, at, start, forward, backward);
    }
#endif
    (void)length;
    return Djb2BothWays(text, at, start, forward, backward);
}

// Where every hash of the instance starts.
uint32_t HashStart(const EmlState *st) {
    return st->hashSeedLength > 0 ? Djb2(st->hashSeed, st->hashSeedLength, 5381u) : 5381u;
}

// at: the first at sign of text.
template <typename Char>
int32_t MaskAddress(const EmlState *st, const Char *text, int32_t length, int32_t at,
                    BasicAddress<Char> &out) {
    const uint32_t h0 = HashStart(st);
    uint32_t h1 = 0, h2 = 0;
    const uint16_t m = LocalPartHashes(text, length, at, h0, &h1, &h2);
    const int32_t tokenLength = MaskedToken(h1, h2, m, out);
    AppendChar(out, static_cast<Char>('@'));

    const Char *domain = text + at + 1;
    const int32_t domainLength = length - at - 1;
    if constexpr (sizeof(Char) == 1) {
        // A kept domain that fits, in one pass: copied, lower-cased and
        // searched for its full stop (ASCII without zero characters).
        const int32_t from = out.length;
        if (st->domainMethod != kDomainReplace && st->domainMethod != kDomainHash &&
            from + domainLength < kAddressUnits) {
            const bool dot = CopyLowerFindDot(domain, domainLength, out.text + from);
            if (!dot) {
                out.text[from] = 0;
                return KEL_EML_ERR_DOMAIN_NO_DOT;
            }
            out.length = from + domainLength;
            out.text[out.length] = 0;
            return out.overflow ? KEL_EML_ERR_ADDRESS_TOO_LONG : 0;
        }
    }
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
    int32_t at = 0;
    while (at < length && text[at] != u'@') ++at;
    return MaskAddress(st, text, length, at, out);
}

// The token's writes stay within the address and the byte after it (where
// the terminator goes whenever the room has it: the room holds the longest
// token, so a shorter one leaves it): its eight-letter words end before its
// last four letters and digit, a short token's leading word (eight bytes
// from a token of at least six) and its digits' word (four bytes from its
// last one to three) are followed by the at sign and a domain of at least
// its full stop.
[[gnu::flatten]] int32_t MaskEMLKeptDomain(const EmlState *st, const char *text, int32_t length,
                                           int32_t at, char *out) {
    uint32_t h1 = 0, h2 = 0;
    const uint16_t m = LocalPartHashes(text, length, at, HashStart(st), &h1, &h2);
    int32_t n = WriteToken(h1, h2, m, out);
    out[n++] = '@';
    const int32_t domainLength = length - at - 1;
    CopyLowerFindDot(text + at + 1, domainLength, out + n);
    return n + domainLength;
}

// Every step of a narrow address inlined into one body: the calls and their
// spills cost as much as a good part of the hashing itself.
[[gnu::flatten]] int32_t MaskEML(const EmlState *st, const char *text, int32_t length, int32_t at,
                                 NarrowAddress &out) {
    return MaskAddress(st, text, length, at, out);
}

}  // namespace kel::eml
