// unixODBC's configuration reader (libodbcinst) keeps what it parsed of an
// odbc.ini for the life of the process; LeakSanitizer would count it as a
// leak of the named data source test. Only that library is excused. It is
// kept loaded to the end so that the leak report can name it.
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions() {
    return "leak:libodbcinst.so\n";
}

namespace {
const void *const g_keepOdbcinst = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
}  // namespace
