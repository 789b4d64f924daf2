// The data source library in a host that does not link unixODBC: loaded and
// unloaded again and again, as lookup instances come and go. unixODBC keeps
// process-wide state that an unload would strand, so the library stays
// loaded once loaded; under LeakSanitizer the cycles show any leak.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include <filesystem>

#include "kel_lds.h"

namespace {

const std::string kLibrary = std::string(KEL_LIB_DIR) + "/libVRAXLDSTRXLib.so";

template <typename Fn>
Fn Entry(void *library, const char *name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
}

}  // namespace

TEST(LdsLifetime, StaysLoadedOnceLoadedThroughManyCycles) {
    ASSERT_EQ(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD), nullptr) << "loaded before the test";
    std::string folder = (std::filesystem::temp_directory_path() / "kel-lds-lifetime.XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    std::string connection = "Driver=SQLite3;Database=" + folder + "/lookup.db;";
    std::u16string database(connection.begin(), connection.end()), table(u"T");
    Operand ops[2] = {{VRAX_OPR_LKP_DATABASE, 0, reinterpret_cast<const kel_utf16 *>(database.c_str()), nullptr},
                      {VRAX_OPR_LKP_TABLE, 0, reinterpret_cast<const kel_utf16 *>(table.c_str()), nullptr}};
    for (int cycle = 0; cycle < 2000; ++cycle) {
        void *library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        ASSERT_EQ(Entry<VRAXLDSEnvInitFn>(library, "VRAXLDSEnvInit")(), 0);
        // Connecting sets up unixODBC's process-wide state.
        if (cycle % 100 == 0) {
            int32_t handle = 0;
            ASSERT_EQ(Entry<VRAXLDSConnectFn>(library, "VRAXLDSConnect")(nullptr, &handle, ops, 2), 0);
            ASSERT_EQ(Entry<VRAXLDSDisconnectFn>(library, "VRAXLDSDisconnect")(handle), 0);
        }
        ASSERT_EQ(Entry<VRAXLDSEnvTermFn>(library, "VRAXLDSEnvTerm")(), 0);
        ASSERT_EQ(dlclose(library), 0);
        ASSERT_NE(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD), nullptr)
            << "unloaded after cycle " << cycle;
        dlclose(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD));
    }
    std::filesystem::remove_all(folder);
}
