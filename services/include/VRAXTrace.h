/* Trace service: one trace file per process, shared by the framework and
 * every plug-in. Shared library libVRAXTraceLib.so. Safe under many threads;
 * when no trace file was given, no record is written. */
#ifndef VRAX_TRACE_H
#define VRAX_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VRAXTRACE_API __attribute__((visibility("default")))

typedef void *VRAXTraceHandle;

#define VRAXTRACE_ERR_OPEN 1410

/* file: UTF-16 path, or null for no trace. option: bit value 1 appends to an
 * existing file, otherwise the file starts afresh. Returns 0 or
 * VRAXTRACE_ERR_OPEN. */
VRAXTRACE_API int32_t VRAXTrace_Open(const uint16_t *file, int32_t option);
VRAXTRACE_API void VRAXTrace_Close(void);
/* Writes null to *handle when no trace is open. */
VRAXTRACE_API void VRAXTrace_Begin(int32_t row, int32_t msgType, int32_t code, uint32_t svcToken,
                                   int16_t tokenCount, const char *component,
                                   const char *function, const char *userText,
                                   VRAXTraceHandle *handle);
/* reserved: 0, or the byte length of a fixed-length text value (types 1, 4,
 * 25, 27). VRAX_TOKID_SRCDATA tokens are dropped. */
VRAXTRACE_API void VRAXTrace_AddToken(VRAXTraceHandle handle, const void *value, int16_t dataType,
                                      int32_t tokenId, int32_t reserved);
VRAXTRACE_API void VRAXTrace_Write(VRAXTraceHandle handle);
/* 1 while a trace file is open. */
VRAXTRACE_API int32_t VRAXTrace_IsOpen(void);

#ifdef __cplusplus
}
#endif
#endif
