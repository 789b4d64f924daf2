/*
 * Provides byte-level text helpers: ASCII case folding and comparison, trimming and splitting,
 * strict UTF-8 checks, UTF-8/UTF-16 conversion, masking of passwords in connection strings, and
 * ${NAME} expansion. Trim and Split return views into the caller's text, so that text must outlive
 * their results. Both UTF conversions go through the private DecodeUtf8 and AppendUtf8 pair, and
 * IsValidUtf8 uses the same decoder after an eight-byte ASCII fast path. ExpandEnvironment runs
 * its input through HideSecrets before putting it in an error message.
 */
#include "text_util.h"

#include <cstdint>
#include <cstring>

#include <cctype>
#include <cstdlib>

namespace kelmask {

// Each byte is cast to unsigned char before toupper, because a negative char is undefined there;
// folding follows the current C locale.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Both ends are stripped in place on the view, so an all-blank text gives an empty view of the
// same buffer.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// There is always one more part than there are separators: "a,,b" gives "a", "", "b", a trailing
// separator gives a trailing empty part, and an empty text gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

namespace {

// Decodes one code point at text[i]; returns its byte length, 0 when invalid.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t *cp) {
    // Callers pass i < text.size(); continuation bytes are read only after the length check below.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    size_t n;
    char32_t c, min;
    // The lead byte picks the length (110xxxxx two, 1110xxxx three, 11110xxx four); a stray
    // continuation byte or 0xF8 and above gives 0. `min` is the smallest code point that needs n
    // bytes, so shorter-encodable forms are rejected.
    if (b0 < 0x80) { *cp = b0; return 1; }
    if ((b0 & 0xE0) == 0xC0) { n = 2; c = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { n = 3; c = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { n = 4; c = b0 & 0x07; min = 0x10000; }
    else return 0;
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // C0 80 decodes to 0, below min 0x80, so it fails; ED A0 80 decodes to the surrogate 0xD800
    // and fails; F4 90 80 80 decodes to 0x110000 and fails.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *cp = c;
    return n;
}

// No range check is made, so the caller passes a code point of at most 0x10FFFF. Example: U+00E9
// gives 0xC0|0x03 = 0xC3 and 0x80|0x29 = 0xA9.
void AppendUtf8(std::string *out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

bool IsPlainAscii(std::string_view text) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    size_t i = 0;
    // A byte above 0x7F, or a zero byte (exact test, no false answer).
    auto plain = [&](size_t at) {
        uint64_t word;
        // memcpy reads the eight bytes with no alignment or aliasing needs.
        std::memcpy(&word, text.data() + at, sizeof word);
        return (word & kHigh) == 0 && ((word - kOnes) & ~word & kHigh) == 0;
    };
    // Texts shorter than eight bytes go byte by byte, because a word read would run past their
    // end.
    if (text.size() >= 8) {
        // Example with 13 bytes: the loop tests bytes 0 to 7 and stops at i = 8, then the word at
        // 5 covers 5 to 12.
        for (; i + 8 <= text.size(); i += 8)
            if (!plain(i)) return false;
        // The last bytes as the word that ends the text (it overlaps the one before).
        return i == text.size() || plain(text.size() - 8);
    }
    for (; i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == 0 || b >= 0x80) return false;
    }
    return true;
}

// A NUL byte counts as valid here; only IsPlainAscii rules it out.
bool IsValidUtf8(std::string_view text) {
    char32_t c;
    for (size_t i = 0; i < text.size();) {
        // ASCII, the common case, eight bytes at a time.
        if (i + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        // This path handles a word that has a high bit, or fewer than eight bytes left. It moves
        // one ASCII byte at a time until it reaches the multi-byte sequence.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t n = DecodeUtf8(text, i, &c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool Utf8ToUtf16(std::string_view text, std::u16string *out) {
    out->clear();
    // UTF-16 never needs more units than UTF-8 has bytes, so one reserve is enough. On failure,
    // out keeps the part converted so far.
    out->reserve(text.size());
    char32_t c;
    for (size_t i = 0; i < text.size();) {
        size_t n = DecodeUtf8(text, i, &c);
        if (n == 0) return false;
        i += n;
        // Example U+1F600: 0xF600 after the subtraction gives high 0xD800 + 0x3D = 0xD83D and low
        // 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(c));
        }
    }
    return true;
}

std::string Utf16ToUtf8(const char16_t *text, size_t units) {
    std::string out;
    // This is a lower bound, since each unit becomes one to three bytes.
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        char32_t c = text[i];
        // A high surrogate joins only a directly following low one. Example: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the low unit.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(&out, c);
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string &text) { return Utf16ToUtf8(text.data(), text.size()); }

std::string TerminatedUtf16ToUtf8(const uint16_t *text, size_t room) {
    size_t n = 0;
    while (n < room && text[n]) ++n;
    return Utf16ToUtf8(reinterpret_cast<const char16_t *>(text), n);
}

std::string HideSecrets(std::string_view connection) {
    // key=value pairs separated by ';'; a value may be braced: {a;b}.
    std::string out;
    size_t i = 0;
    while (i < connection.size()) {
        size_t eq = connection.find('=', i);
        size_t semi = connection.find(';', i);
        // A segment with no '=' before its ';' is copied unchanged, ';' included.
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            size_t end = semi == std::string_view::npos ? connection.size() : semi + 1;
            out += connection.substr(i, end - i);
            i = end;
            continue;
        }
        // The key is trimmed and compared without case, so " pwd =x" is still masked.
        std::string_view key = Trim(connection.substr(i, eq - i));
        size_t end;
        // A braced value runs to the first '}', so its semicolons stay inside it; an unclosed
        // brace runs to the end. Example: "Server=x;Pwd={a;b};" becomes "Server=x;Pwd=***;".
        if (eq + 1 < connection.size() && connection[eq + 1] == '{') {
            size_t close = connection.find('}', eq + 2);
            end = close == std::string_view::npos ? connection.size() : close + 1;
        } else {
            end = connection.find(';', eq + 1);
            if (end == std::string_view::npos) end = connection.size();
        }
        // The key and '=' keep their original spelling and spacing; only the value is replaced.
        out += connection.substr(i, eq + 1 - i);
        if (EqualsNoCase(key, "PWD") || EqualsNoCase(key, "PASSWORD"))
            out += "***";
        else
            out += connection.substr(eq + 1, end - eq - 1);
        i = end;
        if (i < connection.size() && connection[i] == ';') {
            out += ';';
            ++i;
        }
    }
    return out;
}

bool ExpandEnvironment(std::string_view text, std::string *out, std::string *error) {
    // On failure, out holds what was expanded before the error.
    out->clear();
    for (size_t i = 0; i < text.size();) {
        // Only "${" starts a reference; a lone '$' is copied as is.
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            // The first '}' ends the reference, so neither a name nor a default can hold '}', and
            // defaults are not expanded again.
            size_t close = text.find('}', i + 2);
            if (close == std::string_view::npos) {
                *error = "unterminated ${ in '" + HideSecrets(text) + "'";
                return false;
            }
            std::string_view inner = text.substr(i + 2, close - i - 2);
            size_t dflt = inner.find(":-");
            std::string name(inner.substr(0, dflt));
            const char *value = std::getenv(name.c_str());
            // A variable set to the empty string counts as unset: with X="", "${X:-a}" gives "a",
            // and "${X}" is an error.
            if (value && *value) {
                *out += value;
            } else if (dflt != std::string_view::npos) {
                *out += inner.substr(dflt + 2);
            } else {
                *error = "environment variable " + name + " is not set";
                return false;
            }
            i = close + 1;
        } else {
            out->push_back(text[i++]);
        }
    }
    return true;
}

}  // namespace kelmask
