// The six entry points of a provider plug-in, written once from the
// provider's descriptor. No exception crosses the C boundary: each entry
// runs behind a guard that turns one into the provider's allocation code
// (std::bad_alloc) or internal code (anything else).
#include <new>

#include "kel/kit.h"

using kel::kit::Descriptor;
using kel::kit::kProvider;
using kel::kit::Refusal;
using kel::kit::Report;
using kel::kit::Token;

namespace {

// Runs body in a try and returns its code unchanged when nothing is thrown; otherwise it records a
// row-0 entry under the entry point's function name. Because the function is noexcept, any throw
// left uncaught here would end the process, which is why Report sits in a try of its own.
template <typename Body>
int32_t Guarded(ControlBlock *cb, const char *function, Body &&body) noexcept {
    // These are set inside the handlers but reported after them, so a throw from Report is caught
    // by the second try instead of escaping a catch block.
    int32_t code = 0;
    const char *text = nullptr;
    try {
        return body();
    } catch (const std::bad_alloc &) {
        code = kProvider.allocCode;
        text = "Mem Alloc failed";
    } catch (...) {
        code = kProvider.internalCode;
        text = "Internal error";
    }
    try {
        Report(cb, 0, code, function, text);
    } catch (...) {
        // The entry is best effort; the code is what the caller needs.
    }
    return code;
}

// Records an entry only when the refusal names a function; in either case the refusal's code is
// returned.
int32_t Refuse(ControlBlock *cb, const Refusal &refusal) {
    if (refusal.function != nullptr) Report(cb, 0, refusal.code, refusal.function, refusal.text);
    return refusal.code;
}

// The checks of the row set and the method; 0 or the code recorded.
int32_t CheckRowSet(ControlBlock *cb, void *state, RowSet *rowSet) {
    const kel::kit::ServiceRules &r = kProvider.service;
    if (r.emptyCode != 0) {
        const int32_t count = rowSet != nullptr ? rowSet->rowCount : 0;
        // A null row set, a count of zero or less, or a null row array each end here with one
        // entry. The list token reads NULL unless the rows pointer is set, so rowCount 0 with rows
        // present reports count 0 and NOT NULL.
        if (rowSet == nullptr || count <= 0 || rowSet->rows == nullptr) {
            const char *list = rowSet != nullptr && rowSet->rows != nullptr ? "NOT NULL" : "NULL";
            Report(cb, 0, r.emptyCode, r.function, r.emptyText,
                   {{&count, KEL_DT_INT32, VRAX_TOKID_ROW_COUNT},
                    {list, KEL_DT_CHARZ, VRAX_TOKID_ROWS_LIST}});
            return r.emptyCode;
        }
    }
    // A provider's own row check replaces the source-index check below rather than adding to it.
    if (kProvider.checkRows != nullptr) return kProvider.checkRows(cb, state, rowSet);
    if (r.fewValuesCode != 0) {
        const int16_t index = cb->sourceIndex;
        const int16_t values = rowSet->rows->valueCount;
        // The source index must name a value of the first row: with valueCount 3, indexes 0 to 2
        // pass and 3 is refused.
        if (index < 0 || index >= values) {
            Report(cb, 0, r.fewValuesCode, r.function, r.fewValuesText,
                   {{&index, KEL_DT_INT16, VRAX_TOKID_COLINDEX},
                    {&values, KEL_DT_INT16, VRAX_TOKID_ROWDEFINE_COUNT}});
            return r.fewValuesCode;
        }
    }
    return 0;
}

// The method in effect, or 0 after the refusal was recorded.
uint16_t EffectiveMethod(ControlBlock *cb, uint16_t method) {
    const kel::kit::ServiceRules &r = kProvider.service;
    if (r.methodCode == 0) return method;
    uint16_t effective = method;
    // A default method becomes the mask method when the rules say so or there is no control block;
    // otherwise it becomes the control block's own method.
    if (method == VRAX_METHOD_DEFAULT)
        effective = r.defaultIsMask || cb == nullptr ? VRAX_METHOD_MASK
                                                     : static_cast<uint16_t>(cb->method);
    if (effective == VRAX_METHOD_MASK || (r.randomAllowed && effective == VRAX_METHOD_RANDOM))
        return effective;
    const int16_t shown = static_cast<int16_t>(effective);
    // The int16 token shows the resolved method, but the uint16 token shows the method as passed,
    // so a refused default is shown as the default value.
    if (r.methodTokenType == KEL_DT_INT16)
        Report(cb, 0, r.methodCode, r.function, r.methodText,
               {{&shown, KEL_DT_INT16, VRAX_TOKID_METHOD}});
    else
        Report(cb, 0, r.methodCode, r.function, r.methodText,
               {{&method, KEL_DT_UINT16, VRAX_TOKID_METHOD}});
    // Returning 0 tells the caller the method was refused; callers return methodCode themselves.
    return 0;
}

int32_t AnswerInfo(ControlBlock *cb, const void *state, uint16_t request, void *buffer,
                   uint32_t *size) {
    const kel::kit::InfoRules &r = kProvider.info;
    kel::kit::InfoAnswer answer;
    // Without a provider answer function, only the source-column and target-column requests are
    // known.
    const bool known = kProvider.answer != nullptr
                           ? kProvider.answer(cb, state, request, answer)
                           : kel::kit::AnswerSourceIndex(cb, request, answer);
    if (!known) {
        if (r.requestTokenType == KEL_DT_INT16) {
            const int16_t value = static_cast<int16_t>(request);
            Report(cb, 0, KEL_ERR_INFO_UNSUPPORTED, r.function, r.unsupportedText,
                   {{&value, KEL_DT_INT16, VRAX_TOKID_INFO_REQUEST}});
        } else {
            Report(cb, 0, KEL_ERR_INFO_UNSUPPORTED, r.function, r.unsupportedText,
                   {{&request, KEL_DT_UINT16, VRAX_TOKID_INFO_REQUEST}});
        }
        return KEL_ERR_INFO_UNSUPPORTED;
    }
    const int32_t rc = kel::AnswerInfo(answer.bytes.data(),
                                       static_cast<uint32_t>(answer.bytes.size()), buffer, size);
    // The room token is *size as it stands after the library call, cut to 16 bits.
    if (rc == KEL_ERR_INFO_BUFFER_SMALL && r.reportSmallBuffer) {
        const uint16_t room = size != nullptr ? static_cast<uint16_t>(*size) : 0;
        Report(cb, 0, KEL_ERR_INFO_BUFFER_SMALL, r.function, nullptr,
               {{&room, KEL_DT_UINT16, VRAX_TOKID_BUFFER_SIZE}});
    }
    return rc;
}

}  // namespace

namespace kel::kit {

bool AnswerSourceIndex(const ControlBlock *cb, uint16_t request, InfoAnswer &answer) {
    if (request != VRAX_INFO_SOURCE_COLS && request != VRAX_INFO_TARGET_COL) return false;
    answer.Put(static_cast<int16_t>(cb != nullptr ? cb->sourceIndex : -1));
    return true;
}

}  // namespace kel::kit

extern "C" {

// For a null control block, or a null init block when the provider needs one, initNullCode is
// returned before the guard and no entry is recorded.
KEL_EXPORT int32_t Init(ControlBlock *cb, InitBlock *ib) {
    if (cb == nullptr || (ib == nullptr && kProvider.initNeedsInitBlock))
        return kProvider.initNullCode;
    return Guarded(cb, "Init", [&] { return kProvider.init(cb, ib); });
}

KEL_EXPORT int32_t Service(uint16_t method, ControlBlock *cb, RowSet *rowSet) {
    return Guarded(cb, kProvider.service.function, [&]() -> int32_t {
        // With methodFirst, the method is checked before the control block and state, so a default
        // method with no control block resolves to mask. Otherwise the method is checked only
        // after the row set passes.
        if (kProvider.service.methodFirst && EffectiveMethod(cb, method) == 0)
            return kProvider.service.methodCode;
        if (cb == nullptr) return kProvider.nullBlockCode;
        void *state = cb->provider;
        if (state == nullptr) return Refuse(cb, kProvider.serviceNoState);
        if (int32_t rc = CheckRowSet(cb, state, rowSet)) return rc;
        const uint16_t effective = EffectiveMethod(cb, method);
        if (effective == 0) return kProvider.service.methodCode;
        return kProvider.serve(cb, state, effective, rowSet);
    });
}

KEL_EXPORT int32_t Terminate(ControlBlock *cb) {
    return Guarded(cb, "Terminate", [&]() -> int32_t {
        // With no control block, nullBlockCode is returned only when the provider has a no-state
        // refusal code; otherwise the result is 0.
        if (cb == nullptr) return kProvider.terminateNoState.code != 0 ? kProvider.nullBlockCode : 0;
        if (cb->provider == nullptr) return Refuse(cb, kProvider.terminateNoState);
        return kProvider.release(cb, cb->provider);
    });
}

KEL_EXPORT int32_t GetDetails(DetailsRecord *record) {
    kel::FillDetails(record, kProvider.displayName, kProvider.description);
    return 0;
}

KEL_EXPORT int32_t GetErrorMsg(void) { return -1; }

KEL_EXPORT int32_t GetInfo(ControlBlock *cb, uint16_t request, void *buffer, uint32_t *size) {
    return Guarded(cb, kProvider.info.function, [&]() -> int32_t {
        // Providers that answer without state get a null state pointer and can be reached with a
        // null control block.
        if (!kProvider.info.needsState) return AnswerInfo(cb, nullptr, request, buffer, size);
        if (cb == nullptr) return kProvider.nullBlockCode;
        if (cb->provider == nullptr) return Refuse(cb, kProvider.infoNoState);
        return AnswerInfo(cb, cb->provider, request, buffer, size);
    });
}

}  // extern "C"
