// The e-mail provider as the kit sees it: its descriptor and information
// answers.
#include <cstdlib>

#include "eml_state.h"

namespace kel::eml {
namespace {

// Lists for the kit the same operand ids that ApplyOperands handles, each with its kind: the flags
// as Flag, the domain, prefix and seed as Text, the rest as Value.
constexpr kit::OperandSpec kOperands[] = {
    {VRAX_OPR_EML_FLAGS, kit::OperandKind::Flag, "VRAX_OPR_EML_FLAGS"},
    {VRAX_OPR_EML_DOMAIN, kit::OperandKind::Text, "VRAX_OPR_EML_DOMAIN"},
    {VRAX_OPR_EML_NAME1_COLINDEX, kit::OperandKind::Value, "VRAX_OPR_EML_NAME1_COLINDEX"},
    {VRAX_OPR_EML_NAME2_COLINDEX, kit::OperandKind::Value, "VRAX_OPR_EML_NAME2_COLINDEX"},
    {VRAX_OPR_EML_USERPRFX, kit::OperandKind::Text, "VRAX_OPR_EML_USERPRFX"},
    {VRAX_OPR_EML_SEP, kit::OperandKind::Value, "VRAX_OPR_EML_SEP"},
    {VRAX_OPR_EML_HASHSEED, kit::OperandKind::Text, "VRAX_OPR_EML_HASHSEED"},
    {VRAX_OPR_EML_DOMAIN_METHOD, kit::OperandKind::Value, "VRAX_OPR_EML_DOMAIN_METHOD"},
};

// Adapts ServiceRows to the kit's opaque-state signature. The method is passed through unchanged,
// so resolving the default and refusing other methods rest on the descriptor's service rules.
int32_t Serve(ControlBlock *cb, void *state, uint16_t method, RowSet *rowSet) {
    return ServiceRows(cb, static_cast<EmlState *>(state), method, rowSet);
}

// Frees the state and clears the control block's pointer, as Terminate does, so no later call
// finds a freed state.
int32_t Release(ControlBlock *cb, void *state) {
    free(state);
    cb->provider = nullptr;
    return 0;
}

// The name columns are sources too.
bool Answer(const ControlBlock *cb, const void *opaque, uint16_t request, kit::InfoAnswer &a) {
    // The common answer is filled first, and its false result is returned unchanged. For
    // SOURCE_COLS the set name indexes are appended after the source index, in the same order
    // GetInfo uses.
    const auto *st = static_cast<const EmlState *>(opaque);
    if (!kit::AnswerSourceIndex(cb, request, a)) return false;
    if (request == VRAX_INFO_SOURCE_COLS) {
        if (st->name1Index >= 0) a.Put(st->name1Index);
        if (st->name2Index >= 0) a.Put(st->name2Index);
    }
    return true;
}

}  // namespace
}  // namespace kel::eml

namespace kel::kit {

constexpr const char *kNoStateText = "Service Provider control block not found";

// The codes and texts match the hand-written entry points: "No rows", "Invalid Source Column" and
// "Invalid service method" under "Email Service". randomAllowed matches Service accepting random,
// and a zero terminateNoState code matches Terminate returning 0 without state.
const Descriptor kProvider = {
    .shortName = "EML",
    .component = "EML_SRVPRV",
    .displayName = "Email Address",
    .description = "Masking library for email addresses",
    .operands = eml::kOperands,
    .operandCount = std::size(eml::kOperands),
    .allocCode = KEL_EML_ERR_ALLOC_STATE,
    .internalCode = KEL_EML_ERR_ALLOC_STATE,
    .initNullCode = KEL_EML_ERR_ALLOC_STATE,
    .initNeedsInitBlock = true,
    .nullBlockCode = KEL_EML_ERR_NO_STATE,
    .serviceNoState = {KEL_EML_ERR_NO_STATE, "Email Service", kNoStateText},
    .terminateNoState = {0, nullptr, nullptr},
    .infoNoState = {KEL_EML_ERR_NO_STATE, "Email Service", kNoStateText},
    .service = {.function = "Email Service",
                .emptyCode = KEL_EML_ERR_NO_ROWS,
                .emptyText = "No rows",
                .fewValuesCode = KEL_EML_ERR_SOURCE_INDEX,
                .fewValuesText = "Invalid Source Column",
                .methodCode = KEL_EML_ERR_METHOD,
                .methodText = "Invalid service method",
                .defaultIsMask = false,
                .randomAllowed = true,
                .methodFirst = false,
                .methodTokenType = KEL_DT_UINT16},
    .info = {.function = "Email Service",
             .unsupportedText = "Information request not supported",
             .requestTokenType = KEL_DT_UINT16,
             .reportSmallBuffer = false,
             .needsState = true},
    .init = eml::InitInstance,
    .checkRows = nullptr,
    .serve = eml::Serve,
    .release = eml::Release,
    .answer = eml::Answer,
};

}  // namespace kel::kit
