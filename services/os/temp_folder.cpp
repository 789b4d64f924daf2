// Temporary folder: TMPDIR when set, else /tmp, always with a trailing '/'.
#include <cstdlib>
#include <cstring>

#include "VRAXOS.h"

extern "C" {

// folder is never empty past this point, so folder[length - 1] is in range: "/tmp" gets a slash
// added, "/var/tmp/" keeps its own.
VRAXOS_API int32_t VRAXOS_TempFolder(int32_t size, char *buffer) {
    if (buffer == nullptr || size <= 0) return VRAXOS_ERR_ARGS;
    const char *folder = std::getenv("TMPDIR");
    if (folder == nullptr || folder[0] == '\0') folder = "/tmp";
    const size_t length = std::strlen(folder);
    const bool addSlash = folder[length - 1] != '/';
    // needed counts the terminator, so "/tmp" needs 4 + 1 + 1 = 6 bytes; with size 5 the call
    // fails and buffer holds "".
    const size_t needed = length + (addSlash ? 1 : 0) + 1;
    if (needed > static_cast<size_t>(size)) {
        buffer[0] = '\0';
        return VRAXOS_ERR_TEMP;
    }
    std::memcpy(buffer, folder, length);
    if (addSlash) buffer[length] = '/';
    buffer[needed - 1] = '\0';
    return 0;
}

}  // extern "C"
