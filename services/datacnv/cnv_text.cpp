// Text encodings and trimming: UTF-16 <-> narrow (UTF-8) text, bytes for
// hashing, removal of leading and trailing spaces.
#include <cstring>

#include "cnv_internal.h"

namespace vraxcnv {

// Reads at most max units, so text with no zero in range yields max.
int32_t WLenMax(const kel_utf16 *text, int32_t max) {
    int32_t n = 0;
    while (n < max && text[n] != 0) ++n;
    return n;
}

int32_t NLenMax(const char *text, int32_t max) {
    // strnlen never reads past max bytes; a max of zero or below gives 0 without touching text.
    return max > 0 ? static_cast<int32_t>(strnlen(text, static_cast<size_t>(max))) : 0;
}

// Widens each byte to one unit without decoding, so bytes 0x80..0xFF become U+0080..U+00FF;
// nothing is written when n exceeds room, and no terminator is added.
int32_t AsciiToW(const char *text, int32_t n, kel_utf16 *out, int32_t room) {
    if (n > room) return -1;
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(text[i]);
    return 0;
}

int32_t WToAscii(const kel_utf16 *text, int32_t n, char *out, int32_t room) {
    if (n > room) return -1;
    for (int32_t i = 0; i < n; ++i) {
        // Stops at the first unit of 0x80 or more; the units before it have already been written.
        if (text[i] >= 0x80) return -1;
        out[i] = static_cast<char>(text[i]);
    }
    return 0;
}

void TerminateW(kel_utf16 *out, int32_t length, int32_t room) {
    // A text that fills the room exactly is left without a terminator.
    if (length >= 0 && length < room) out[length] = 0;
}

void TerminateN(char *out, int32_t length, int32_t room) {
    if (length >= 0 && length < room) out[length] = 0;
}

int32_t WorkLengthW(const kel_utf16 *text, const int32_t *length) {
    // A given non-negative length wins; a null or negative length means the text is
    // zero-terminated and is measured up to its terminator.
    if (length && *length >= 0) return *length;
    return WLenMax(text, INT32_MAX);
}

int32_t WorkLengthN(const char *text, const int32_t *length) {
    if (length && *length >= 0) return *length;
    return NLenMax(text, INT32_MAX);
}

}  // namespace vraxcnv

using namespace vraxcnv;

namespace {

// Trims spaces of a text of any unit type; see VRAXCnv_TrimW.
template <typename Unit>
int32_t TrimText(Unit *text, int32_t *length, int32_t lead, int32_t trail) {
    if (!text || !length) return -1;
    // A negative *length means zero-terminated text, measured on the next lines.
    int32_t n = *length >= 0 ? *length : 0;
    if (*length < 0) {
        while (text[n] != 0) ++n;
    }
    int32_t begin = 0;
    int32_t end = n;
    if (lead) {
        while (begin < end && text[begin] == Unit(' ')) ++begin;
    }
    if (trail) {
        while (end > begin && text[end - 1] == Unit(' ')) --end;
    }
    // Example: "  ab " with lead and trail gives begin 2, end 4, kept 2; memmove, needed because
    // source and target overlap, puts "ab" first, text[2] becomes 0 and *length 2.
    int32_t kept = end - begin;
    if (begin > 0 && kept > 0) std::memmove(text, text + begin, sizeof(Unit) * kept);
    // The units freed by trimming lie inside the caller's text, so the
    // terminator can always be placed there.
    if (kept < n) text[kept] = 0;
    *length = kept;
    return 0;
}

}  // namespace

extern "C" {

VRAXCNV_API int32_t VRAXCnv_TrimW(kel_utf16 *text, int32_t *length, int32_t lead, int32_t trail) {
    return TrimText(text, length, lead, trail);
}

VRAXCNV_API int32_t VRAXCnv_TrimN(char *text, int32_t *length, int32_t lead, int32_t trail) {
    return TrimText(text, length, lead, trail);
}

VRAXCNV_API int32_t VRAXCnv_WToN(const kel_utf16 *text, char *buffer, int32_t size) {
    if (!buffer || size < 1) return -1;
    // Cleared first, so every failure after this point leaves an empty string.
    buffer[0] = 0;
    if (!text) return -1;
    int32_t n = WLenMax(text, INT32_MAX);
    int32_t out = 0;
    // size - 1 keeps the last byte for the terminator; lenient mode turns malformed units into
    // U+FFFD, so failure here only means the text did not fit.
    if (Utf16ToUtf8(text, n, reinterpret_cast<uint8_t *>(buffer), size - 1, &out,
                    Mode::Lenient) != 0) {
        buffer[0] = 0;
        return -1;
    }
    buffer[out] = 0;
    return 0;
}

VRAXCNV_API int32_t VRAXCnv_NToW(const char *text, kel_utf16 *buffer, int32_t room) {
    if (!buffer || room < 1) return -1;
    buffer[0] = 0;
    if (!text) return -1;
    int32_t n = NLenMax(text, INT32_MAX);
    int32_t out = 0;
    // room - 1 keeps one unit for the terminator.
    if (Utf8ToUtf16(reinterpret_cast<const uint8_t *>(text), n, buffer, room - 1, &out,
                    Mode::Lenient) != 0) {
        buffer[0] = 0;
        return -1;
    }
    buffer[out] = 0;
    return 0;
}

VRAXCNV_API int32_t VRAXCnv_WToBytes(uint8_t *dst, int32_t room, const kel_utf16 *text,
                                     int32_t chars, int32_t *outLength) {
    // Exactly chars units are read, zeros included; the terminator is added only when room is
    // left, and *outLength counts bytes without it.
    if (!dst || !text || !outLength || chars < 0 || room < 0) return -1;
    int32_t out = 0;
    if (Utf16ToUtf8(text, chars, dst, room, &out, Mode::Lenient) != 0) return -1;
    *outLength = out;
    if (out < room) dst[out] = 0;
    return 0;
}

}  // extern "C"
