// UTF-8 <-> UTF-16 codecs used by every text conversion of the service.
#include "cnv_internal.h"

namespace vraxcnv {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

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
