// UTF-8 <-> UTF-16 codecs used by every text conversion of the service.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cnv_internal.h"

namespace vraxcnv {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// The run of ASCII characters that text starts with (at most max) goes
// across without decoding; returns its length. Sixteen bytes (eight units)
// are tested and moved at a time where SSE2 is there.
int32_t WidenAscii(const uint8_t *text, int32_t max, kel_utf16 *out) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= max; k += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + k));
        if (_mm_movemask_epi8(bytes) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k + 8), _mm_unpackhi_epi8(bytes, zero));
    }
    if (k + 8 <= max) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(text + k));
        if (_mm_movemask_epi8(bytes) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_unpacklo_epi8(bytes, zero));
            k += 8;
        }
    }
#endif
    for (; k < max && text[k] < 0x80; ++k) out[k] = text[k];
    return k;
}

int32_t NarrowAscii(const kel_utf16 *text, int32_t max, uint8_t *out) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(static_cast<int16_t>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; k + 8 <= max; k += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + k));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, high), zero);
        if (_mm_movemask_epi8(ascii) != 0xFFFF) break;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + k), _mm_packus_epi16(units, units));
    }
#endif
    for (; k < max && text[k] < 0x80; ++k) out[k] = static_cast<uint8_t>(text[k]);
    return k;
}

// Decodes one UTF-8 sequence at text[i]; returns the code point or -1 when
// malformed (overlong forms, surrogates and values above U+10FFFF included),
// and stores the bytes consumed (1 for a malformed lead byte).
int32_t DecodeOne(const uint8_t *text, int32_t n, int32_t i, int32_t *used) {
    uint8_t b = text[i];
    *used = 1;
    if (b < 0x80) return b;
    int32_t extra;
    uint32_t cp;
    uint32_t min;
    if ((b & 0xE0) == 0xC0) { extra = 1; cp = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { extra = 2; cp = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { extra = 3; cp = b & 0x07; min = 0x10000; }
    else return -1;
    if (i + extra >= n) return -1;  // sequence cut off by the end of the text
    for (int32_t k = 1; k <= extra; ++k) {
        uint8_t c = text[i + k];
        if ((c & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    *used = extra + 1;
    return static_cast<int32_t>(cp);
}

int32_t UnitsOf(uint32_t cp) { return cp >= 0x10000 ? 2 : 1; }

void PutUnits(uint32_t cp, kel_utf16 *out) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out[0] = static_cast<kel_utf16>(0xD800 + (cp >> 10));
        out[1] = static_cast<kel_utf16>(0xDC00 + (cp & 0x3FF));
    } else {
        out[0] = static_cast<kel_utf16>(cp);
    }
}

// Decodes the UTF-16 character at text[i]; -1 for a lone surrogate.
int32_t DecodeUnit(const kel_utf16 *text, int32_t n, int32_t i, int32_t *used) {
    uint32_t u = text[i];
    *used = 1;
    if (u < 0xD800 || u > 0xDFFF) return static_cast<int32_t>(u);
    if (u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        *used = 2;
        return static_cast<int32_t>(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
    }
    return -1;
}

int32_t BytesOf(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

void PutBytes(uint32_t cp, uint8_t *out) {
    switch (BytesOf(cp)) {
    case 1: out[0] = static_cast<uint8_t>(cp); break;
    case 2:
        out[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        break;
    case 3:
        out[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        break;
    default:
        out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
        out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        break;
    }
}

// Shared decoder: cut = true stops quietly at the first character that does
// not fit and reports whether all of the text was taken.
int32_t Decode(const uint8_t *text, int32_t n, kel_utf16 *out, int32_t room, int32_t *outLength,
               Mode mode, bool cut, bool *complete) {
    int32_t o = 0;
    int32_t i = 0;
    if (complete) *complete = true;
    while (i < n) {
        // Runs of ASCII, the usual text, go across without decoding.
        const int32_t k = WidenAscii(text + i, n - i < room - o ? n - i : room - o, out + o);
        i += k;
        o += k;
        if (i == n) break;
        int32_t used;
        int32_t cp = DecodeOne(text, n, i, &used);
        if (cp < 0) {
            if (mode == Mode::Strict) return -1;
            cp = kReplacement;
        }
        int32_t units = UnitsOf(static_cast<uint32_t>(cp));
        if (o + units > room) {
            if (!cut) return -1;
            if (complete) *complete = false;
            break;
        }
        PutUnits(static_cast<uint32_t>(cp), out + o);
        o += units;
        i += used;
    }
    *outLength = o;
    return 0;
}

}  // namespace

int32_t Utf8ToUtf16(const uint8_t *text, int32_t n, kel_utf16 *out, int32_t room,
                    int32_t *outLength, Mode mode) {
    return Decode(text, n, out, room, outLength, mode, false, nullptr);
}

bool Utf8ToUtf16Cut(const uint8_t *text, int32_t n, kel_utf16 *out, int32_t room,
                    int32_t *outLength) {
    bool complete = true;
    Decode(text, n, out, room, outLength, Mode::Lenient, true, &complete);
    return complete;
}

int32_t Utf16ToUtf8(const kel_utf16 *text, int32_t n, uint8_t *out, int32_t room,
                    int32_t *outLength, Mode mode) {
    int32_t o = 0;
    int32_t i = 0;
    while (i < n) {
        // Runs of ASCII, the usual text, go across without encoding.
        const int32_t k = NarrowAscii(text + i, n - i < room - o ? n - i : room - o, out + o);
        i += k;
        o += k;
        if (i == n) break;
        int32_t used;
        int32_t cp = DecodeUnit(text, n, i, &used);
        if (cp < 0) {
            if (mode == Mode::Strict) return -1;
            cp = kReplacement;
        }
        int32_t bytes = BytesOf(static_cast<uint32_t>(cp));
        if (o + bytes > room) return -1;
        PutBytes(static_cast<uint32_t>(cp), out + o);
        o += bytes;
        i += used;
    }
    *outLength = o;
    return 0;
}

}  // namespace vraxcnv
