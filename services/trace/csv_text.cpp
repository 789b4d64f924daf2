// Escaping of trace record fields.
#include "trace_internal.h"

namespace vraxtrace {

std::string CsvField(const std::string &text) {
    std::string out;
    out.reserve(text.size() + 2);
    // Only a comma or a double quote sets quote; escaped line breaks alone leave the field
    // unquoted.
    bool quote = false;
    for (const char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\"\""; quote = true; break;
        case ',': out += c; quote = true; break;
        default:
            // Tabs, other control bytes and DEL become a space; UTF-8 bytes of 0x80 and above pass
            // unchanged thanks to the unsigned test.
            out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
            break;
        }
    }
    return quote ? "\"" + out + "\"" : out;
}

std::string TokenValue(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // For example a;b\c becomes a\;b\\c.
        if (c == '\\' || c == ';') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace vraxtrace
