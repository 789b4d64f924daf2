#include "pg_api.h"

#include <dlfcn.h>

#include <string>

#include "table_io.h"

namespace kelmask {

namespace {

// The shared object of libpq's stable interface (version 5, the one
// libpq-fe.h describes).
constexpr const char *kLibpq = "libpq.so.5";

PqApi Load() {
    void *library = dlopen(kLibpq, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw IoError(std::string("PostgreSQL: the client library ") + kLibpq + " could not be loaded (" + dlerror() +
                      "); install libpq5");
    PqApi api;
#define KELMASK_PQ_LOAD(name)                                                                                  \
    api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                    \
    if (!api.name) throw IoError(std::string("PostgreSQL: ") + kLibpq + " has no function " #name);
    KELMASK_PQ_FUNCTIONS(KELMASK_PQ_LOAD)
#undef KELMASK_PQ_LOAD
    // Kept loaded for the life of the process: results and connections may
    // outlive any one endpoint.
    return api;
}

}  // namespace

const PqApi &Pq() {
    static const PqApi api = Load();
    return api;
}

}  // namespace kelmask
