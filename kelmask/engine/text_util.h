// Small text helpers of kelmask: case-insensitive compare, split/trim,
// UTF-8 <-> UTF-16, hiding secrets of connection strings, ${VAR} expansion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelmask {

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToUpperAscii(std::string_view text);
std::string_view Trim(std::string_view text);
std::vector<std::string_view> Split(std::string_view text, char separator);

// Strict UTF-8 check (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);
// Whether the text holds only ASCII bytes other than NUL: valid UTF-8 with no
// NUL, told in one pass (most values are such).
bool IsPlainAscii(std::string_view text);
// UTF-8 -> UTF-16; false on invalid UTF-8.
bool Utf8ToUtf16(std::string_view text, std::u16string *out);
// UTF-16 -> UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t *text, size_t units);
std::string Utf16ToUtf8(const std::u16string &text);
// A zero-terminated UTF-16 text of at most `room` units -> UTF-8.
std::string TerminatedUtf16ToUtf8(const uint16_t *text, size_t room);

// Replaces the values of PWD= / PASSWORD= keys of a connection string with
// "***", so connection strings can appear in messages.
std::string HideSecrets(std::string_view connection);

// Expands ${NAME} and ${NAME:-default} from the environment. A variable that
// is unset and has no default is an error (message in *error).
bool ExpandEnvironment(std::string_view text, std::string *out, std::string *error);

}  // namespace kelmask
