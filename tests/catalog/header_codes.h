// Result codes #defined in C headers, read from the header files at run time.
#ifndef KEL_TESTS_CATALOG_HEADER_CODES_H
#define KEL_TESTS_CATALOG_HEADER_CODES_H

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kel_catalog_test {

struct HeaderCodes {
    std::map<std::string, long long> codes;  // macro name -> value
    std::vector<std::string> unreadable;     // code macros whose value is no number
};

// True for the names this system uses for result and status codes:
// KEL_ERR_*, KEL_STATUS_* and every provider's *_ERR_* / *_STATUS_* names.
bool IsCodeName(const std::string &name);

// Every object-like #define of the given headers whose name IsCodeName().
// Values may be decimal or hexadecimal literals, optionally in parentheses,
// or the name of another macro of the same headers.
HeaderCodes ReadHeaderCodes(const std::vector<std::filesystem::path> &headers);

// The public headers that carry codes: kel_provider.h and kel_opr_*.h of
// includeDir, and every header of servicesDir.
std::vector<std::filesystem::path> CodeHeaders(const std::filesystem::path &includeDir,
                                               const std::filesystem::path &servicesDir);

}  // namespace kel_catalog_test

#endif
