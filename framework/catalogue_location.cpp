#include "catalogue_location.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "VRAXDataCnv.h"

namespace kelfw {
namespace {

// Folder of this library, with a trailing '/'; empty when unknown.
std::string LibraryFolder() {
    Dl_info info;
    if (dladdr(reinterpret_cast<const void *>(&DefaultCatalogueFolder), &info) == 0 || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

kel_utf16 *DefaultCatalogueFolder(const char16_t *catalogueFile) {
    std::string file;
    for (const char16_t *c = catalogueFile; *c; ++c) file += static_cast<char>(*c);  // ASCII name
    // The current folder first, as hosts have always relied on.
    std::string folder;
    if (access(file.c_str(), F_OK) != 0) {
        std::string beside = LibraryFolder();
        if (!beside.empty() && access((beside + file).c_str(), F_OK) == 0) folder = beside;
    }
    auto *wide = static_cast<kel_utf16 *>(std::calloc(folder.size() + 1, sizeof(kel_utf16)));
    if (!wide) return nullptr;
    if (!folder.empty() && VRAXCnv_NToW(folder.c_str(), wide, static_cast<int32_t>(folder.size() + 1)) != 0)
        wide[0] = 0;  // not UTF-8: keep the current folder
    return wide;
}

}  // namespace kelfw
