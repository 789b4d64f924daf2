#include "provider_names.h"

#include <cstring>

#include "kel/common.h"
#include "registry.h"

namespace kelfw {
namespace {

// Eleven-byte fields of upper-case ASCII names, in enumeration order.
constexpr char kTable[kBuiltinCount][11] = {"NID", "EML", "CCN", "COL", "HASH", "AGE", "LKP"};

}  // namespace

const char *BuiltinName(int i) { return kTable[i]; }

int FindBuiltin(const char *name) {
    for (int i = 0; i < kBuiltinCount; ++i)
        if (kel::CompareNoCase(kTable[i], name, kShortNameChars) == 0) return i;
    return -1;
}

std::string GetLibName(const char *shortName) {
    return "libKEL" + std::string(shortName, strnlen(shortName, kShortNameChars)) + "PrvLib";
}

std::string LibraryFileName(const char *providerName, bool *custom) {
    // A built-in provider's file carries the table's upper-case name, so
    // "ccn" and "Ccn" load libKELCCNPrvLib on a case-sensitive file system.
    int builtin = FindBuiltin(providerName);
    *custom = builtin < 0;
    return *custom ? std::string(providerName) : GetLibName(BuiltinName(builtin));
}

}  // namespace kelfw
