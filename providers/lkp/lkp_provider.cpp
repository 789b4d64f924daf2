// The lookup provider as the kit sees it: its descriptor, release and
// information answers. Service does its own checks (lkp_service.cpp).
#include "lkp_state.h"

namespace kel::lkp {
namespace {

// Each entry holds the operand's id, its kind and the id's own name as a string, made by # from
// the macro argument.
#define KEL_LKP_OPERAND(name, kind) {name, kit::OperandKind::kind, #name}
// The last seven entries, NULL_VALUE to MIXED_VALUE, are in the same order as enum Fixed.
constexpr kit::OperandSpec kOperands[] = {
    KEL_LKP_OPERAND(VRAX_OPR_LKP_WHERE_JOIN, Value),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_TABLE, Text),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_LDS_LIBRARY, Text),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_REPLACE_COLS, Text),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_TRIMCHAR, Text),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_HASH_SEED, Value),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_RANDOM_LIMIT, Value),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_FLAGS, Value),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_SEQ_COLNAME, Text),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_TEMP_DIR, Text),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_CACHE_SIZE, Value),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_KEEP_NULL_COLS, Text),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_KEEP_BLANK_COLS, Text),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_USER, Text),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_PASSWORD, Text),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_DATABASE, Text),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_SCHEMA, Text),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_KEEP_EMPTY_COLS, Text),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_KEEP_ON_MISS, Flag),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_NULL_VALUE, Value),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_BLANK_VALUE, Value),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_EMPTY_VALUE, Value),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_ALLNULL_VALUE, Value),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_ALLBLANK_VALUE, Value),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_ALLEMPTY_VALUE, Value),
    KEL_LKP_OPERAND(VRAX_OPR_LKP_MIXED_VALUE, Value),
};
#undef KEL_LKP_OPERAND

// Casts the kit's state to the instance and hands the call to ServiceRows unchanged.
int32_t Serve(ControlBlock *cb, void *state, uint16_t method, RowSet *rowSet) {
    return ServiceRows(cb, static_cast<LkpState *>(state), method, rowSet);
}

// Closes an open fetch, frees everything, then clears cb->provider so the control block no longer
// points at the freed instance.
int32_t Release(ControlBlock *cb, void *state) {
    auto *b = static_cast<LkpState *>(state);
    int32_t result = 0;
    // Only a connected instance has a fetch to close; an unconnected one goes straight to
    // FreeBlock.
    if (b->connected && b->lds.closeFetch(b->handle) != 0) {
        // Reported, but the instance is still released in full: nothing of
        // it (connection, cache file) may outlive Terminate.
        Report(cb, 0, KEL_LKP_ERR_CLOSE_FETCH, "Terminate", nullptr);
        // This code is returned once the release below completes; a successful close returns 0.
        result = KEL_LKP_ERR_CLOSE_FETCH;
    }
    FreeBlock(b);
    cb->provider = nullptr;
    return result;
}

// Sources are the search columns, targets the replacement columns.
bool Answer(const ControlBlock *, const void *state, uint16_t request, kit::InfoAnswer &a) {
    const auto *b = static_cast<const LkpState *>(state);
    // The list is chosen before the request is checked; any other request gets false and no
    // answer.
    const LookupColumn *list = request == VRAX_INFO_SOURCE_COLS  ? b->search
                               : request == VRAX_INFO_TARGET_COL ? b->replace
                                                                 : nullptr;
    if (request != VRAX_INFO_SOURCE_COLS && request != VRAX_INFO_TARGET_COL) return false;
    // Puts each column's row value index, in list order and cut to 16 bits.
    for (; list; list = list->next) a.Put(static_cast<int16_t>(list->valueIndex));
    return true;
}

}  // namespace
}  // namespace kel::lkp

namespace kel::kit {

// Static description of the provider for the kit. The three allocation codes share
// KEL_LKP_ERR_ALLOC_BLOCK, and each missing-state case reports KEL_LKP_ERR_NO_STATE under its own
// function name. The random method is allowed, and checkRows is null, so ServiceRows checks the
// rows itself.
const Descriptor kProvider = {
    .shortName = "LKP",
    .component = "LKP_SRVPRV",
    .displayName = "Lookup",
    .description = "Lookup service provider for masking generic fields like Names, Addresses etc.",
    .operands = lkp::kOperands,
    .operandCount = std::size(lkp::kOperands),
    .allocCode = KEL_LKP_ERR_ALLOC_BLOCK,
    .internalCode = KEL_LKP_ERR_ALLOC_BLOCK,
    .initNullCode = KEL_LKP_ERR_ALLOC_BLOCK,
    .initNeedsInitBlock = true,
    .nullBlockCode = KEL_LKP_ERR_NO_STATE,
    .serviceNoState = {KEL_LKP_ERR_NO_STATE, "Service", "Could not find Lookup Control block"},
    .terminateNoState = {KEL_LKP_ERR_NO_STATE, "Terminate", "Could not find lookup control block"},
    .infoNoState = {KEL_LKP_ERR_NO_STATE, "GetInfo", "Could not find lookup control block"},
    .service = {.function = "Service",
                .emptyCode = 0,
                .emptyText = nullptr,
                .fewValuesCode = 0,
                .fewValuesText = nullptr,
                .methodCode = 0,
                .methodText = nullptr,
                .defaultIsMask = false,
                .randomAllowed = true,
                .methodFirst = false,
                .methodTokenType = KEL_DT_UINT16},
    .info = {.function = "GetInfo",
             .unsupportedText = "Requested Info not supported",
             .requestTokenType = KEL_DT_UINT16,
             .reportSmallBuffer = false,
             .needsState = true},
    .init = lkp::InitInstance,
    .checkRows = nullptr,
    .serve = lkp::Serve,
    .release = lkp::Release,
    .answer = lkp::Answer,
};

}  // namespace kel::kit
