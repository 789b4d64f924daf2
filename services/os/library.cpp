// Dynamic libraries. A name without extension becomes <name>.so, searched in
// the folders of KEL_PROVIDER_PATH (colon-separated), then in the folder of
// the framework library libKELProvider10.so (the folder of this library when
// the framework is not loaded; both live in the same build folder), then by
// the system's default search. Names holding a slash are refused, so a
// caller-given name can never reach outside these folders.
#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VRAXOS.h"

namespace {

constexpr const char *kFrameworkLibrary = "libKELProvider10.so";
constexpr const char *kFrameworkSymbol = "Provider_FrmwInit";

bool HasExtension(const std::string &name) {
    const size_t n = name.size();
    return (n > 3 && name.compare(n - 3, 3, ".so") == 0) || name.find(".so.") != std::string::npos;
}

bool IsFile(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FolderOf(const void *address) {
    Dl_info info;
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FrameworkFolder() {
    // The framework is found in the global scope, or by its name when the
    // host loaded it privately.
    if (void *symbol = dlsym(RTLD_DEFAULT, kFrameworkSymbol)) return FolderOf(symbol);
    if (void *framework = dlopen(kFrameworkLibrary, RTLD_NOW | RTLD_NOLOAD)) {
        std::string folder = FolderOf(dlsym(framework, kFrameworkSymbol));
        dlclose(framework);
        if (!folder.empty()) return folder;
    }
    return FolderOf(reinterpret_cast<const void *>(&VRAXOS_LoadLibrary));
}

void *OpenIn(const std::string &folder, const std::string &file, bool *found) {
    if (folder.empty()) return nullptr;
    const std::string path = folder + "/" + file;
    if (!IsFile(path)) return nullptr;
    *found = true;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The first folder that holds the file decides: a file that is there but
// fails to load is a load failure, not a reason to look further.
void *Open(const std::string &file) {
    bool found = false;
    if (const char *list = std::getenv("KEL_PROVIDER_PATH")) {
        const std::string folders = list;
        size_t begin = 0;
        while (begin <= folders.size()) {
            size_t end = folders.find(':', begin);
            if (end == std::string::npos) end = folders.size();
            void *handle = OpenIn(folders.substr(begin, end - begin), file, &found);
            if (found) return handle;
            begin = end + 1;
        }
    }
    void *handle = OpenIn(FrameworkFolder(), file, &found);
    if (found) return handle;
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

extern "C" {

VRAXOS_API int32_t VRAXOS_LoadLibrary(const char *name, VRAXLibHandle *handle) {
    if (handle == nullptr) return VRAXOS_ERR_ARGS;
    *handle = nullptr;
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr ||
        std::strlen(name) > NAME_MAX - 3)
        return VRAXOS_ERR_ARGS;
    try {
        std::string file = name;
        if (!HasExtension(file)) file += ".so";
        void *library = Open(file);
        if (library == nullptr) return VRAXOS_ERR_LOAD;
        *handle = library;
        return 0;
    } catch (...) {  // nothing may cross the C interface
        return VRAXOS_ERR_LOAD;
    }
}

VRAXOS_API int32_t VRAXOS_ResolveEntry(VRAXLibHandle handle, const char *entry, void **fn) {
    if (fn != nullptr) *fn = nullptr;
    if (handle == nullptr || entry == nullptr || entry[0] == '\0' || fn == nullptr)
        return VRAXOS_ERR_ARGS;
    void *address = dlsym(handle, entry);
    if (address == nullptr) return VRAXOS_ERR_RESOLVE;
    *fn = address;
    return 0;
}

VRAXOS_API int32_t VRAXOS_FreeLibrary(VRAXLibHandle handle) {
    if (handle == nullptr) return VRAXOS_ERR_ARGS;
    return dlclose(handle) == 0 ? 0 : VRAXOS_ERR_FREE;
}

}  // extern "C"
