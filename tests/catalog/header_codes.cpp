/*
 * Collects the numeric values of result and status code macros from C headers by reading their
 * text rather than compiling them. Each header is read whole, stripped of comments and line
 * continuations so every #define sits on one line, and matched line by line into one name-to-body
 * map shared by all headers; a later definition of the same name replaces an earlier one. Only
 * names that IsCodeName accepts are then evaluated. A body becomes a number directly or by
 * following up to eight macro references, and anything else is listed as unreadable. CodeHeaders
 * supplies the header list in a fixed order.
 */
#include "header_codes.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace kel_catalog_test {
namespace {

// A file that cannot be opened yields an empty string, so its defines are simply absent.
std::string ReadFile(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Drops comments and joins continued lines, so each #define is one line.
std::string Preprocess(const std::string &source) {
    std::string out;
    for (size_t i = 0; i < source.size(); ++i) {
        // A block comment becomes one space so the tokens on either side stay apart; an
        // unterminated one drops the rest of the text.
        if (source.compare(i, 2, "/*") == 0) {
            size_t end = source.find("*/", i + 2);
            if (end == std::string::npos) break;
            out += ' ';
            i = end + 1;
        } else if (source.compare(i, 2, "//") == 0) {
            while (i < source.size() && source[i] != '\n') ++i;
            // The loop stopped on the newline; it is written out here so the line break survives,
            // and the loop's ++i consumes the original.
            out += '\n';
        } else if (source[i] == '\\' && i + 1 < source.size() && source[i + 1] == '\n') {
            // This ++i and the loop's ++i drop the backslash and the newline, joining the next
            // line onto this one.
            ++i;
        } else {
            out += source[i];
        }
    }
    return out;
}

std::string Trim(std::string text) {
    const char *space = " \t\r\n";
    text.erase(0, text.find_first_not_of(space));
    // On an all-blank string the first erase empties it, and npos + 1 wraps to 0 here, so nothing
    // more is erased.
    text.erase(text.find_last_not_of(space) + 1);
    return text;
}

// Value of a macro body, following references to other macros.
std::optional<long long> Evaluate(std::string body, const std::map<std::string, std::string> &defines,
                                  int depth) {
    body = Trim(body);
    // Repeats so nested parentheses go too, e.g. ((0x10)) becomes 0x10.
    while (body.size() >= 2 && body.front() == '(' && body.back() == ')')
        body = Trim(body.substr(1, body.size() - 2));
    // An optional minus, then a hex or decimal literal with any u/l suffixes; for -0x1Fu match[1]
    // is "-" and match[2] is "0x1F".
    static const std::regex number(R"(^(-?)\s*(0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*$)");
    static const std::regex identifier(R"(^[A-Za-z_]\w*$)");
    std::smatch match;
    if (std::regex_match(body, match, number)) {
        // Base 0 lets stoll read the 0x prefix, so 0x1F gives 31 and the sign then makes it -31.
        long long value = std::stoll(match[2].str(), nullptr, 0);
        return match[1].length() ? -value : value;
    }
    // A bare identifier is looked up and its body evaluated in turn; the depth cap ends chains of
    // macros that refer to each other in nullopt instead of endless recursion.
    if (depth < 8 && std::regex_match(body, identifier)) {
        auto it = defines.find(body);
        if (it != defines.end()) return Evaluate(it->second, defines, depth + 1);
    }
    // Expressions such as A + 1, casts and unknown names all end here.
    return std::nullopt;
}

}  // namespace

bool IsCodeName(const std::string &name) {
    // Substring tests, so CCN_ERR_LENGTH and KEL_STATUS_PASSED_TEXT both match, as does any name
    // with these parts in the middle.
    return name.find("_ERR_") != std::string::npos || name.find("_STATUS_") != std::string::npos ||
           name.rfind("KEL_STATUS_", 0) == 0;
}

HeaderCodes ReadHeaderCodes(const std::vector<fs::path> &headers) {
    // Object-like macros only: a name followed by "(" is a function-like macro.
    static const std::regex define(R"(^[ \t]*#[ \t]*define[ \t]+([A-Za-z_]\w*)([ \t]+(.*))?$)");
    // Shared across all headers so a code defined as another header's macro still resolves.
    std::map<std::string, std::string> defines;
    for (const auto &header : headers) {
        std::istringstream lines(Preprocess(ReadFile(header)));
        std::string line;
        std::smatch match;
        while (std::getline(lines, line))
            if (std::regex_match(line, match, define)) defines[match[1].str()] = match[3].str();
    }
    HeaderCodes result;
    // std::map iteration gives both codes and unreadable names in name order.
    for (const auto &[name, body] : defines) {
        if (!IsCodeName(name)) continue;
        if (auto value = Evaluate(body, defines, 0))
            result.codes[name] = *value;
        else
            result.unreadable.push_back(name);
    }
    return result;
}

std::vector<fs::path> CodeHeaders(const fs::path &includeDir, const fs::path &servicesDir) {
    std::vector<fs::path> headers{includeDir / "kel_provider.h"};
    for (const auto &entry : fs::directory_iterator(includeDir)) {
        std::string file = entry.path().filename().string();
        if (file.rfind("kel_opr_", 0) == 0 && entry.path().extension() == ".h")
            headers.push_back(entry.path());
    }
    for (const auto &entry : fs::directory_iterator(servicesDir))
        if (entry.path().extension() == ".h") headers.push_back(entry.path());
    // Sorting from begin() + 1 keeps kel_provider.h first and makes the rest independent of
    // directory iteration order.
    std::sort(headers.begin() + 1, headers.end());
    return headers;
}

}  // namespace kel_catalog_test
