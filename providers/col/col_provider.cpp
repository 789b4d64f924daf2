// The column transform provider as the kit sees it: its descriptor and
// instance set-up.
#include <cstdlib>

#include "col_state.h"
#include "col_tables.h"

namespace kel::col {
namespace {

#define KEL_COL_OPERAND(name, kind) {name, kit::OperandKind::kind, #name}
constexpr kit::OperandSpec kOperands[] = {
    KEL_COL_OPERAND(VRAX_OPR_COL_MASK, Value),     KEL_COL_OPERAND(VRAX_OPR_COL_SEED_ENV, Text),
    KEL_COL_OPERAND(VRAX_OPR_COL_SEED, Text),      KEL_COL_OPERAND(VRAX_OPR_COL_SEED_TIME, Flag),
    KEL_COL_OPERAND(VRAX_OPR_COL_COPY, Text),      KEL_COL_OPERAND(VRAX_OPR_COL_FIXEDLEN, Value),
    KEL_COL_OPERAND(VRAX_OPR_COL_NUMTEXT, Flag),   KEL_COL_OPERAND(VRAX_OPR_COL_CHARSET, Text),
    KEL_COL_OPERAND(VRAX_OPR_COL_BINARY, Value),
};
#undef KEL_COL_OPERAND

// Numeric source types are two ranges of data type codes plus the decimal type. InitInstance uses
// this to choose text-of-numbers handling when no mode was given.
bool IsNumericSourceType(int16_t t) {
    return (t >= KEL_DT_INT64 && t <= KEL_DT_UINT32) || t == KEL_DT_DECIMAL ||
           (t >= KEL_DT_DOUBLE && t <= KEL_DT_UINT8);
}

// Allocates a zeroed state and stores it in cb->provider, then applies the operands and settles
// the mode. The key schedule runs last. On a nonzero code the state is freed and cb->provider is
// left null.
int32_t InitInstance(ControlBlock *cb, InitBlock *ib) {
    // calloc zeroes every field, so all owned pointers start null and FreeState can release a
    // partly filled state.
    auto *st = static_cast<ColState *>(calloc(1, sizeof(ColState)));
    if (!st) {
        Report(cb, 0, KEL_COL_ERR_ALLOC, "Init", "Mem Alloc failed for Provider Control Block");
        return KEL_COL_ERR_ALLOC;
    }
    cb->provider = st;
    // The fixed seed is set before the operands are processed, so it holds unless they change it.
    st->seed = kFixedSeed;
    // A null init block is treated as an empty one, in line with initNeedsInitBlock being false.
    InitBlock none{};
    const int32_t rc = ProcessOperands(cb, ib ? ib : &none, st);
    if (rc != 0) {
        // The framework never calls Terminate after a refused Init: release
        // everything made so far here.
        FreeState(st);
        cb->provider = nullptr;
        return rc;
    }
    // Without a source column the type is 0.
    const int16_t type = cb->sourceColumn ? cb->sourceColumn->dataType : 0;
    // A numeric source with neither NUMTEXT nor BINARY set is handled as text, so NUMTEXT is
    // added. A mode the operands chose explicitly is left alone.
    if (IsNumericSourceType(type) && !(st->flags & (VRAX_COL_FLAG_NUMTEXT | VRAX_COL_FLAG_BINARY)))
        st->flags |= VRAX_COL_FLAG_NUMTEXT;
    // This runs after the operands and flags are final, so the tables are built from the seed that
    // will be used.
    RunKeySchedule(st);
    return 0;
}

// The uint16_t method token is not read here; the descriptor's service rules deal with methods.
int32_t Serve(ControlBlock *cb, void *state, uint16_t, RowSet *rowSet) {
    return ServiceRows(cb, static_cast<ColState *>(state), rowSet);
}

// Clearing cb->provider leaves the control block with no pointer to the freed state.
int32_t Release(ControlBlock *cb, void *state) {
    FreeState(static_cast<ColState *>(state));
    cb->provider = nullptr;
    return 0;
}

}  // namespace
}  // namespace kel::col

namespace kel::kit {

// This text is shared by the three records for a missing state.
constexpr const char *kNoStateText = "Provider control block is Null";

// The allocation, internal and null-init failures all report the single allocation code.
const Descriptor kProvider = {
    .shortName = "COL",
    .component = "COL_SRVPRV",
    .displayName = "Column Transform",
    .description = "Masking library for unstructured data",
    .operands = col::kOperands,
    .operandCount = std::size(col::kOperands),
    .allocCode = KEL_COL_ERR_ALLOC,
    .internalCode = KEL_COL_ERR_ALLOC,
    .initNullCode = KEL_COL_ERR_ALLOC,
    .initNeedsInitBlock = false,
    .nullBlockCode = KEL_COL_ERR_NO_STATE,
    .serviceNoState = {KEL_COL_ERR_NO_STATE, "Service", kNoStateText},
    .terminateNoState = {KEL_COL_ERR_NO_STATE, "Terminate", kNoStateText},
    .infoNoState = {KEL_COL_ERR_NO_STATE, "GetInfo", kNoStateText},
    // Text is always transformed from its source: any method but mask (or
    // the default) is refused, before anything else.
    .service = {.function = "Service",
                .emptyCode = KEL_COL_ERR_NO_ROWS,
                .emptyText = nullptr,
                .fewValuesCode = KEL_COL_ERR_FEW_VALUES,
                .fewValuesText = nullptr,
                .methodCode = KEL_COL_ERR_METHOD,
                .methodText = nullptr,
                .defaultIsMask = true,
                .randomAllowed = false,
                .methodFirst = true,
                .methodTokenType = KEL_DT_UINT16},
    // Both requests answer the source column index; the state is not needed.
    .info = {.function = "GetInfo",
             .unsupportedText = "Unsupported Info request",
             .requestTokenType = KEL_DT_UINT16,
             .reportSmallBuffer = false,
             .needsState = false},
    .init = col::InitInstance,
    .checkRows = nullptr,
    .serve = col::Serve,
    .release = col::Release,
    .answer = nullptr,
};

}  // namespace kel::kit
