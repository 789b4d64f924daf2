// UTF-16 texts for the common runtime tests (ASCII and Latin-1 input).
#pragma once

#include <string>
#include <vector>

#include "kel/common.h"

namespace kel_test {

// Zero-terminated UTF-16 copy of a Latin-1 / ASCII text.
inline std::vector<kel_utf16> W(const std::string &text) {
    std::vector<kel_utf16> out;
    for (unsigned char c : text) out.push_back(c);
    out.push_back(0);
    return out;
}

// UTF-16 -> std::string, one char per unit (tests only use units below 256).
inline std::string N(const kel_utf16 *text, long n = -1) {
    std::string out;
    if (text == nullptr) return out;
    for (long i = 0; n < 0 ? text[i] != 0 : i < n; ++i) out += static_cast<char>(text[i]);
    return out;
}

}  // namespace kel_test
