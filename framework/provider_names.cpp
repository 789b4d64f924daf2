#include "provider_names.h"

#include <cstring>

#include "kel/common.h"
#include "registry.h"

namespace kelfw {
const char *BuiltinName(int i) { return kBuiltinNames[i]; }

int FindBuiltin(const char *name) {
    for (int i = 0; i < kBuiltinCount; ++i)
        if (kel::CompareNoCase(kBuiltinNames[i], name, kShortNameChars) == 0) return i;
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
