// Column binding, compiled formats, error reporting and release of the
// hash provider's state.
#include <cstdlib>

#include "hash_state.h"
#include "kel/common.h"

namespace kel::hash {

// Returns 0 or the code it has just reported. A column passes only with a convert block, a type in
// one of the two accepted ranges or numeric, and wide conversions that bind; a failed bind is
// reported as an unsupported type, with the type and column name as tokens.
int32_t CheckColumn(ControlBlock *cb, const ColumnRef *ref) {
    if (!ref || !ref->column) {
        Report(cb, 0, KEL_HASH_ERR_NO_COLUMN, "CheckColumn", "Column missing");
        return KEL_HASH_ERR_NO_COLUMN;
    }
    ColumnDesc *col = ref->column;
    if (!col->convert) {
        Report(cb, 0, KEL_ERR_NO_CONVERT_BLOCK, "CheckColumn", "No convert block");
        return KEL_ERR_NO_CONVERT_BLOCK;
    }
    const int16_t t = col->dataType;
    const bool supported = (t >= KEL_DT_CHAR && t <= KEL_DT_UINT32) ||
                           (t >= KEL_DT_DECIMAL && t <= KEL_DT_UINT8) || t == KEL_DT_NUMERIC;
    if (!supported || VRAXCnv_SetupWide(col, col->convert) != 0) {
        Token tk[2] = {{&col->dataType, KEL_DT_INT16, VRAX_TOKID_SRC_DATATYPE},
                       {col->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}};
        Report(cb, 0, KEL_HASH_ERR_DATATYPE, "CheckColumn", "Datatype not supported", tk, 2);
        return KEL_HASH_ERR_DATATYPE;
    }
    // Dates, times and timestamps are only ever read.
    if (t >= KEL_DT_DATE && t <= KEL_DT_DATE_WCHARZ) {
        col->convert->fromWork = nullptr;
        col->convert->dstOption = 0;
    }
    return 0;
}

// Walks at most columnCount descriptors of the chain and returns 0 with the index and descriptor
// of the first whose name equals name, else -1 without a report, leaving that to the caller.
int32_t FindColumn(const ControlBlock *cb, int16_t columnCount, const kel_utf16 *name,
                   ColumnRef *out) {
    ColumnDesc *col = cb->columns;
    for (int16_t i = 0; col && i < columnCount; ++i, col = NextInChain(col)) {
        int k = 0;
        while (k < KEL_COLUMN_NAME_UNITS && col->name[k] == name[k] && name[k] != 0) ++k;
        // The scan stops at the first differing unit or at name's terminator, so equal units there
        // mean both names end together: "ID" against "IDX" stops at k 2 and fails, while a name
        // filling every unit matches without a terminator.
        if (k == KEL_COLUMN_NAME_UNITS || col->name[k] == name[k]) {
            out->index = i;
            out->column = col;
            return 0;
        }
    }
    return -1;
}

int32_t EnsureFormat(ControlBlock *cb, HashState *state, FormatSlot slot,
                     const kel_utf16 *format, int32_t entries) {
    // A slot is compiled once; later columns of the same kind reuse it, and the format passed then
    // is ignored.
    if (state->formats[slot]) return 0;
    auto *compiled = static_cast<VRAXFormatEntry *>(calloc(entries, sizeof(VRAXFormatEntry)));
    if (!compiled) {
        Report(cb, 0, KEL_HASH_ERR_ALLOC_FORMAT, "Init", "Mem Alloc failed");
        return KEL_HASH_ERR_ALLOC_FORMAT;
    }
    // Stored before compiling, so FreeState releases the entries even when compiling fails.
    state->formats[slot] = compiled;
    state->formatSizes[slot] = entries;
    int32_t count = 0;
    int32_t aux = 0;
    int32_t rc = VRAXCnv_CompileFormat(format, compiled, entries, &count, &aux);
    if (rc != 0) {
        Token t{format, KEL_DT_WCHARZ, VRAX_TOKID_SRCFORMAT};
        Report(cb, 0, rc, "Init", "Date format error", &t, 1);
        return rc;
    }
    state->formatCounts[slot] = count;
    if (slot == kFormatUser) state->formatAux = aux;
    return 0;
}

// Accepts null; unused format slots are null, which free ignores.
void FreeState(HashState *state) {
    if (!state) return;
    for (HashSourceColumn *s = state->sources; s;) {
        HashSourceColumn *next = s->next;
        free(s->work);
        free(s);
        s = next;
    }
    free(state->dest);
    free(state->seedColumn);
    free(state->removeSet);
    for (VRAXFormatEntry *f : state->formats) free(f);
    free(state);
}

}  // namespace kel::hash
