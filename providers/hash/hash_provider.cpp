// The hash provider as the kit sees it: its descriptor, the check of the
// row set's values and the information answers.
#include "hash_state.h"

namespace kel::hash {
namespace {

// Builds one operand entry from the operand id, its kind, and the id's own spelling as text (the #
// operator stringizes the name).
#define KEL_HASH_OPERAND(name, kind) {name, kit::OperandKind::kind, #name}
// Operand table handed to the descriptor below, which takes its length from std::size, so an entry
// added here needs no count kept in step.
constexpr kit::OperandSpec kOperands[] = {
    KEL_HASH_OPERAND(VRAX_OPR_HASH_MAXVALUE, Value),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_SEED, Value),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_SEED_ENV, Text),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_SEED_TIME, Flag),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_SEED_COLNAME, Text),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_DEST_COLNAME, Text),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_TRIMCHAR, Text),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_SEP, Text),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_FLAGS, Value),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_NULL_VALUE, Value),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_BLANK_VALUE, Value),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_EMPTY_VALUE, Value),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_ALLNULL_VALUE, Value),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_ALLBLANK_VALUE, Value),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_ALLEMPTY_VALUE, Value),
    KEL_HASH_OPERAND(VRAX_OPR_HASH_MIXED_VALUE, Value),
    KEL_HASH_OPERAND(VRAX_OPR_SOURCE_FORMAT, Text),
};
#undef KEL_HASH_OPERAND

// Every source, the destination and the seed column must be in the row.
int32_t CheckRows(ControlBlock *cb, void *state, RowSet *rowSet) {
    // The state pointer is whatever InitInstance stored for this instance, so the cast relies on
    // the kit passing that same pointer back.
    const auto *st = static_cast<const HashState *>(state);
    // Only the row at rowSet->rows is measured, and the result stands for the whole set.
    const RowDefine *first = rowSet->rows;
    // One value per source, one for the destination, and one more when the seed comes from a
    // column; for example, 3 sources with a seed column need 5 values.
    const int16_t required =
        static_cast<int16_t>(st->sourceCount + 1 + (st->seedMethod == kSeedColumn ? 1 : 0));
    if (first->valueCount < required) {
        // The report carries the count found and the count required as tokens, so the message
        // shows both numbers.
        Token t[2] = {{&first->valueCount, KEL_DT_INT16, VRAX_TOKID_ROWDEFINE_COUNT},
                      {&required, KEL_DT_INT16, VRAX_TOKID_COL_COUNT}};
        Report(cb, 0, KEL_HASH_ERR_FEW_VALUES, "Service", "Too few values in row", t, 2);
        return KEL_HASH_ERR_FEW_VALUES;
    }
    return 0;
}

// The uint16_t method argument is ignored here, and the whole row loop runs in ServiceRows.
int32_t Serve(ControlBlock *cb, void *state, uint16_t, RowSet *rowSet) {
    return ServiceRows(cb, static_cast<HashState *>(state), rowSet);
}

// After the state is freed, the control block's provider pointer is cleared so it no longer points
// at freed memory.
int32_t Release(ControlBlock *cb, void *state) {
    FreeState(static_cast<HashState *>(state));
    cb->provider = nullptr;
    return 0;
}

// Sources are the hashed columns and the seed column; the target is the
// destination column; the range's maximum is answered too.
bool Answer(const ControlBlock *, const void *state, uint16_t request, kit::InfoAnswer &a) {
    const auto *st = static_cast<const HashState *>(state);
    switch (request) {
    case VRAX_INFO_SOURCE_COLS:
        // Hashed sources are answered in the order of their chain, with the seed column's index
        // after them when a seed column is set.
        for (const HashSourceColumn *s = st->sources; s; s = s->next) a.Put(s->index);
        if (st->seedColumn) a.Put(st->seedColumn->index);
        return true;
    case VRAX_INFO_TARGET_COL: a.Put(st->dest->index); return true;
    case VRAX_INFO_HASH_MAXVALUE: a.Put(st->maximum); return true;
    // False leaves the request unanswered, for any request other than the three above.
    default: return false;
    }
}

}  // namespace
}  // namespace kel::hash

namespace kel::kit {

constexpr const char *kNoStateText = "Service Provider control block not found";

// The descriptor gives the kit the operand table, the error codes and texts for missing state or
// rows, the service and information rules, and the five callbacks; init, checkRows, serve, release
// and answer point into kel::hash. Allocation, internal and null-init failures all share one code.
const Descriptor kProvider = {
    .shortName = "HASH",
    .component = "HASH_SRVPRV",
    .displayName = "Hash",
    .description = "Hash service provider for generating hash values.",
    .operands = hash::kOperands,
    .operandCount = std::size(hash::kOperands),
    .allocCode = KEL_HASH_ERR_ALLOC_STATE,
    .internalCode = KEL_HASH_ERR_ALLOC_STATE,
    .initNullCode = KEL_HASH_ERR_ALLOC_STATE,
    .initNeedsInitBlock = true,
    .nullBlockCode = KEL_HASH_ERR_NO_STATE,
    .serviceNoState = {KEL_HASH_ERR_NO_STATE, "Service", kNoStateText},
    .terminateNoState = {KEL_HASH_ERR_NO_STATE, "Terminate", kNoStateText},
    .infoNoState = {KEL_HASH_ERR_NO_STATE, "GetInfo", kNoStateText},
    .service = {.function = "Service",
                .emptyCode = KEL_HASH_ERR_NO_ROWS,
                .emptyText = "No rows",
                .fewValuesCode = 0,
                .fewValuesText = nullptr,
                .methodCode = KEL_HASH_ERR_METHOD,
                .methodText = "Invalid service method",
                .defaultIsMask = false,
                .randomAllowed = true,
                .methodFirst = false,
                .methodTokenType = KEL_DT_UINT16},
    .info = {.function = "GetInfo",
             .unsupportedText = "Information request not supported",
             .requestTokenType = KEL_DT_UINT16,
             .reportSmallBuffer = false,
             .needsState = true},
    .init = hash::InitInstance,
    .checkRows = hash::CheckRows,
    .serve = hash::Serve,
    .release = hash::Release,
    .answer = hash::Answer,
};

}  // namespace kel::kit
