// The date aging provider as the kit sees it: its descriptor and
// information answers.
#include "age_state.h"

namespace kel::age {
namespace {

// Operand table handed to the descriptor below, with its count taken by std::size. Each entry
// pairs an operand id with its kind and name. The two formats are Text operands; every other
// operand is a Value.
constexpr kit::OperandSpec kOperands[] = {
    {VRAX_OPR_AGE_YEARS, kit::OperandKind::Value, "VRAX_OPR_AGE_YEARS"},
    {VRAX_OPR_AGE_MONTHS, kit::OperandKind::Value, "VRAX_OPR_AGE_MONTHS"},
    {VRAX_OPR_AGE_WEEKS, kit::OperandKind::Value, "VRAX_OPR_AGE_WEEKS"},
    {VRAX_OPR_AGE_DAYS, kit::OperandKind::Value, "VRAX_OPR_AGE_DAYS"},
    {VRAX_OPR_AGE_SET_YEAR, kit::OperandKind::Value, "VRAX_OPR_AGE_SET_YEAR"},
    {VRAX_OPR_AGE_PIVOT, kit::OperandKind::Value, "VRAX_OPR_AGE_PIVOT"},
    {VRAX_OPR_SOURCE_FORMAT, kit::OperandKind::Text, "VRAX_OPR_SOURCE_FORMAT"},
    {VRAX_OPR_DEST_FORMAT, kit::OperandKind::Text, "VRAX_OPR_DEST_FORMAT"},
    {VRAX_OPR_DEST_DATATYPE, kit::OperandKind::Value, "VRAX_OPR_DEST_DATATYPE"},
};

// Ignores the uint16_t argument. It casts the opaque state back to AgeState and leaves all row
// work to ServiceRows, returning its code unchanged.
int32_t Serve(ControlBlock *cb, void *state, uint16_t, RowSet *rowSet) {
    return ServiceRows(cb, static_cast<AgeState *>(state), rowSet);
}

int32_t Release(ControlBlock *cb, void *state) {
    FreeState(cb, static_cast<AgeState *>(state));
    // Once FreeState has released the state, the control block's provider pointer is cleared.
    // Release returns 0 whatever FreeState did.
    cb->provider = nullptr;
    return 0;
}

// The destination's data type is answered too.
bool Answer(const ControlBlock *cb, const void *state, uint16_t request, kit::InfoAnswer &a) {
    // Only the destination-datatype request is answered from this provider's state. Every other
    // request goes to kit::AnswerSourceIndex, which also decides what is returned for it.
    if (request != VRAX_INFO_DEST_DATATYPE) return kit::AnswerSourceIndex(cb, request, a);
    a.Put(static_cast<const AgeState *>(state)->destType);
    return true;
}

}  // namespace
}  // namespace kel::age

namespace kel::kit {

// One message shared by the Service, Terminate and GetInfo entries used when the state is missing.
constexpr const char *kNoStateText = "Provider Control block not found";

// The three allocation-related codes all reuse KEL_AGE_ERR_ALLOC_STATE. All missing-state cases
// report KEL_AGE_ERR_NO_STATE. With checkRows null, the init, serve, release and answer routines
// above are the only hooks wired in.
const Descriptor kProvider = {
    .shortName = "AGE",
    .component = "AGE_SRVPRV",
    .displayName = "Age",
    .description = "Age service provider for Aging date values",
    .operands = age::kOperands,
    .operandCount = std::size(age::kOperands),
    .allocCode = KEL_AGE_ERR_ALLOC_STATE,
    .internalCode = KEL_AGE_ERR_ALLOC_STATE,
    .initNullCode = KEL_AGE_ERR_ALLOC_STATE,
    .initNeedsInitBlock = true,
    .nullBlockCode = KEL_AGE_ERR_NO_STATE,
    .serviceNoState = {KEL_AGE_ERR_NO_STATE, "Service", kNoStateText},
    .terminateNoState = {KEL_AGE_ERR_NO_STATE, "Terminate", kNoStateText},
    .infoNoState = {KEL_AGE_ERR_NO_STATE, "GetInfo", kNoStateText},
    // Dates are always aged from their source, whatever the instance's
    // default method: only an explicit method other than mask is refused.
    .service = {.function = "Service",
                .emptyCode = KEL_AGE_ERR_NO_ROWS,
                .emptyText = nullptr,
                .fewValuesCode = KEL_AGE_ERR_FEW_VALUES,
                .fewValuesText = nullptr,
                .methodCode = KEL_AGE_ERR_METHOD,
                .methodText = nullptr,
                .defaultIsMask = true,
                .randomAllowed = false,
                .methodFirst = false,
                .methodTokenType = KEL_DT_UINT16},
    .info = {.function = "GetInfo",
             .unsupportedText = nullptr,
             .requestTokenType = KEL_DT_UINT16,
             .reportSmallBuffer = true,
             .needsState = true},
    .init = age::InitInstance,
    .checkRows = nullptr,
    .serve = age::Serve,
    .release = age::Release,
    .answer = age::Answer,
};

}  // namespace kel::kit
