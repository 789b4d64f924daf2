// The six entry points of the hash provider (libKELHASHPrvLib).
#include <cstring>
#include <vector>

#include "hash_state.h"
#include "kel/common.h"

namespace kel::hash {
int32_t InitInstance(ControlBlock *cb, InitBlock *ib);

namespace {

// Reports that cb holds no provider state and returns that code.
int32_t RefuseNoState(ControlBlock *cb, const char *function) {
    Report(cb, 0, KEL_HASH_ERR_NO_STATE, function, "Service Provider control block not found");
    return KEL_HASH_ERR_NO_STATE;
}

// Returns 0 or the reported code. Only the first row definition's value count is checked: it needs
// one value per source, one for the destination and one more with a seed column, so two sources
// with a seed column need 4.
int32_t CheckRowSet(ControlBlock *cb, const HashState *st, RowSet *rowSet) {
    const int32_t rowCount = rowSet ? rowSet->rowCount : 0;
    const RowDefine *first = rowSet ? rowSet->rows : nullptr;
    if (rowCount <= 0 || !first) {
        // The token tells whether the row pointer itself was null.
        const kel_utf16 *list = first ? W(u"NOT NULL") : W(u"NULL");
        Token t[2] = {{&rowCount, KEL_DT_INT32, VRAX_TOKID_ROW_COUNT},
                      {list, KEL_DT_WCHARZ, VRAX_TOKID_ROWS_LIST}};
        Report(cb, 0, KEL_HASH_ERR_NO_ROWS, "Service", "No rows", t, 2);
        return KEL_HASH_ERR_NO_ROWS;
    }
    const int16_t required =
        static_cast<int16_t>(st->sourceCount + 1 + (st->seedMethod == kSeedColumn ? 1 : 0));
    if (first->valueCount < required) {
        Token t[2] = {{&first->valueCount, KEL_DT_INT16, VRAX_TOKID_ROWDEFINE_COUNT},
                      {&required, KEL_DT_INT16, VRAX_TOKID_COL_COUNT}};
        Report(cb, 0, KEL_HASH_ERR_FEW_VALUES, "Service", "Too few values in row", t, 2);
        return KEL_HASH_ERR_FEW_VALUES;
    }
    return 0;
}

}  // namespace
}  // namespace kel::hash

using namespace kel::hash;

extern "C" {

KEL_EXPORT int32_t Init(ControlBlock *cb, InitBlock *ib) {
    // With either argument null, the code is returned without a report.
    if (!cb || !ib) return KEL_HASH_ERR_ALLOC_STATE;
    return InitInstance(cb, ib);
}

KEL_EXPORT int32_t Service(uint16_t method, ControlBlock *cb, RowSet *rowSet) {
    if (!cb) return KEL_HASH_ERR_NO_STATE;
    auto *st = static_cast<HashState *>(cb->provider);
    if (!st) return RefuseNoState(cb, "Service");
    int32_t rc = CheckRowSet(cb, st, rowSet);
    if (rc != 0) return rc;
    // The default method stands for the method held in the control block.
    const uint16_t effective =
        method == VRAX_METHOD_DEFAULT ? static_cast<uint16_t>(cb->method) : method;
    // Mask and random both go to ServiceRows, which is not given the method; the row set is
    // checked first, so a bad row set is reported before a bad method.
    if (effective != VRAX_METHOD_MASK && effective != VRAX_METHOD_RANDOM) {
        // The token carries the method as passed, which may be the default.
        Token t{&method, KEL_DT_UINT16, VRAX_TOKID_METHOD};
        Report(cb, 0, KEL_HASH_ERR_METHOD, "Service", "Invalid service method", &t, 1);
        return KEL_HASH_ERR_METHOD;
    }
    return ServiceRows(cb, st, rowSet);
}

KEL_EXPORT int32_t Terminate(ControlBlock *cb) {
    if (!cb) return KEL_HASH_ERR_NO_STATE;
    auto *st = static_cast<HashState *>(cb->provider);
    if (!st) return RefuseNoState(cb, "Terminate");
    FreeState(st);
    // Cleared so that a later call on this block reports missing state instead of freeing again.
    cb->provider = nullptr;
    return 0;
}

KEL_EXPORT int32_t GetDetails(DetailsRecord *details) {
    kel::FillDetails(details, "Hash", "Hash service provider for generating hash values.");
    return 0;
}

KEL_EXPORT int32_t GetErrorMsg(void) { return -1; }

KEL_EXPORT int32_t GetInfo(ControlBlock *cb, uint16_t request, void *buffer, uint32_t *size) {
    if (!cb) return KEL_HASH_ERR_NO_STATE;
    auto *st = static_cast<HashState *>(cb->provider);
    if (!st) return RefuseNoState(cb, "GetInfo");
    switch (request) {
    // Source indexes in chain order, the primary source first, then the seed column's index when
    // there is one.
    case VRAX_INFO_SOURCE_COLS: {
        std::vector<int16_t> indexes;
        for (const HashSourceColumn *s = st->sources; s; s = s->next) indexes.push_back(s->index);
        if (st->seedColumn) indexes.push_back(st->seedColumn->index);
        const auto bytes = static_cast<uint32_t>(indexes.size() * sizeof(int16_t));
        return kel::AnswerInfo(indexes.data(), bytes, buffer, size);
    }
    case VRAX_INFO_TARGET_COL:
        return kel::AnswerInfo(&st->dest->index, sizeof(int16_t), buffer, size);
    case VRAX_INFO_HASH_MAXVALUE:
        return kel::AnswerInfo(&st->maximum, sizeof st->maximum, buffer, size);
    default: {
        Token t{&request, KEL_DT_UINT16, VRAX_TOKID_INFO_REQUEST};
        Report(cb, 0, KEL_ERR_INFO_UNSUPPORTED, "GetInfo", "Information request not supported",
               &t, 1);
        return KEL_ERR_INFO_UNSUPPORTED;
    }
    }
}

}  // extern "C"
