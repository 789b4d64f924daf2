// Entry points still being built: they refuse every call for now.
#include "cnv_internal.h"

extern "C" {
// Every function here ignores all its arguments, writes nothing through the given pointers and
// returns -1, the failure value the other exported VRAXCnv_ functions use, so callers must treat
// each of these calls as refused.
VRAXCNV_API int32_t VRAXCnv_SetupWide(const ColumnDesc *, ConvertBlock *) { return -1; }
VRAXCNV_API int32_t VRAXCnv_SetupNarrow(const ColumnDesc *, ConvertBlock *) { return -1; }
VRAXCNV_API int32_t VRAXCnv_CompileFormat(const kel_utf16 *, VRAXFormatEntry *, int32_t,
                                          int32_t *, int32_t *) { return -1; }
VRAXCNV_API int32_t VRAXTSToWVarcharSz(const VRAXDateTime *, const VRAXFormatEntry *, int32_t,
                                       kel_utf16 *, int32_t, int32_t *) { return -1; }
VRAXCNV_API int32_t VRAXWVarcharToTS(const kel_utf16 *, int32_t, const VRAXFormatEntry *,
                                     int32_t, VRAXDateTime *, int32_t) { return -1; }
}
