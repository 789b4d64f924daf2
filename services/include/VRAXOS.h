/* Operating-system service (POSIX): recursive mutexes, thread identity,
 * dynamic libraries, temporary folder. Shared library libVRAXOSLib.so. */
#ifndef VRAX_OS_H
#define VRAX_OS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VRAXOS_API __attribute__((visibility("default")))

typedef void *VRAXMutex;
typedef uint64_t VRAXThreadId;
typedef void *VRAXLibHandle;

/* Codes of this service. */
#define VRAXOS_ERR_MUTEX_CREATE   1401
#define VRAXOS_ERR_MUTEX_LOCK     1402
#define VRAXOS_ERR_MUTEX_DESTROY  1403
#define VRAXOS_ERR_LOAD           1404
#define VRAXOS_ERR_RESOLVE        1405
#define VRAXOS_ERR_FREE           1406
#define VRAXOS_ERR_TEMP           1407
#define VRAXOS_ERR_ARGS           1408

VRAXOS_API int32_t VRAXOS_CreateMutex(VRAXMutex *handle);       /* recursive */
VRAXOS_API int32_t VRAXOS_Lock(VRAXMutex *handle, int32_t reserved);
VRAXOS_API void VRAXOS_Unlock(VRAXMutex *handle);
VRAXOS_API int32_t VRAXOS_DestroyMutex(VRAXMutex *handle);
VRAXOS_API VRAXThreadId VRAXOS_CurrentThreadId(void);
VRAXOS_API int32_t VRAXOS_ThreadIdsEqual(VRAXThreadId a, VRAXThreadId b);
/* name without extension (one ending in .so is taken as it is): a bare
 * name maps to <name>.so searched in the
 * folders of KEL_PROVIDER_PATH (colon-separated), then the folder of
 * libKELProvider10.so, then the system's default search. Names holding a
 * slash are refused. Loaded with RTLD_NOW | RTLD_LOCAL. */
VRAXOS_API int32_t VRAXOS_LoadLibrary(const char *name, VRAXLibHandle *handle);
VRAXOS_API int32_t VRAXOS_ResolveEntry(VRAXLibHandle handle, const char *entry, void **fn);
VRAXOS_API int32_t VRAXOS_FreeLibrary(VRAXLibHandle handle);
/* Writes the temporary folder (TMPDIR or /tmp, with a trailing '/'). */
VRAXOS_API int32_t VRAXOS_TempFolder(int32_t size, char *buffer);

#ifdef __cplusplus
}
#endif
#endif
