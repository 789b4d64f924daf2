// The provider kit: what every provider plug-in shares. A provider describes
// itself once (codes, names, trace component, operands, information
// answers and its hooks) in a `Descriptor` named kel::kit::kProvider; the
// six C entry points are written once from it (common/kit/entry_points.cpp),
// each behind a guard that turns an exception into the provider's
// allocation or internal code. Providers report through `Report` (source
// values never reach the trace) and work their rows through `RowLoop`,
// plugging in their per-value function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "kel/common.h"

namespace kel::kit {

// ---- error entries and trace records ----------------------------------------

// One token of an error entry. A token with id VRAX_TOKID_SRCDATA, or marked
// `source`, carries the source value: it goes into the error entry only.
struct Token {
    const void *value;
    int16_t dataType;
    int32_t id;
    int32_t length = 0;   // bytes of a fixed-length text value (types 1, 4, 25, 27)
    bool source = false;  // the value is (a reading of) the source value
};

// A view of tokens: an initializer list, an array with its count, or none.
class Tokens {
public:
    Tokens() = default;
    // The list's array lives until the end of the call it is written in.
    Tokens(std::initializer_list<Token> list) {
        data_ = list.begin();
        count_ = list.size();
    }
    Tokens(const Token *data, size_t count) : data_(data), count_(data ? count : 0) {}
    const Token *begin() const { return data_; }
    const Token *end() const { return data_ + count_; }
    size_t size() const { return count_; }

private:
    const Token *data_ = nullptr;
    size_t count_ = 0;
};

// Records an error entry (code, row, tokens) in the instance's list and
// writes the trace record of msgType with the provider's component: the
// function name, text (null: none) and every token but the source value's.
// tracedCode: the code the trace record shows, when it differs (0: code).
void Report(ControlBlock *cb, int32_t row, int32_t code, const char *function, const char *text,
            Tokens tokens = {}, int32_t msgType = VRAX_TRACE_ERROR, int32_t tracedCode = 0);
// The same with the tokens as an array and its count.
inline void Report(ControlBlock *cb, int32_t row, int32_t code, const char *function,
                   const char *text, const Token *tokens, size_t count,
                   int32_t msgType = VRAX_TRACE_ERROR, int32_t tracedCode = 0) {
    Report(cb, row, code, function, text, Tokens(tokens, count), msgType, tracedCode);
}

// ---- the descriptor -----------------------------------------------------------

enum class OperandKind : uint8_t { Value, Text, Flag };

// One operand of the provider's own range.
struct OperandSpec {
    uint16_t id;
    OperandKind kind;
    const char *name;
};

// What an entry point answers when something it needs is missing: the code,
// and the function name and trace text of its error entry (function null:
// the code is returned without an entry).
struct Refusal {
    int32_t code;
    const char *function;
    const char *text;
};

// Checks of Service before the rows are worked (code 0: not checked here).
struct ServiceRules {
    const char *function;     // of the error entries below
    // Row set without rows: tokens row count and "NULL"/"NOT NULL".
    int32_t emptyCode;
    const char *emptyText;
    // First row without the source value: tokens source index, value count.
    int32_t fewValuesCode;
    const char *fewValuesText;
    // Service method: DEFAULT is the instance's method (or MASK when
    // defaultIsMask); MASK, and RANDOM when randomAllowed, pass.
    int32_t methodCode;
    const char *methodText;
    bool defaultIsMask;
    bool randomAllowed;
    bool methodFirst;         // the method is checked before anything else
    int16_t methodTokenType;  // KEL_DT_INT16 (method in effect) or KEL_DT_UINT16 (as given)
};

// GetInfo refusals.
struct InfoRules {
    const char *function;
    const char *unsupportedText;
    int16_t requestTokenType;  // KEL_DT_INT16 or KEL_DT_UINT16
    bool reportSmallBuffer;    // a too small buffer gets an entry (token buffer size)
    bool needsState;           // false: answered without the provider's state
};

// The answer to an information request, built by the provider's info hook.
struct InfoAnswer {
    std::vector<unsigned char> bytes;
    template <typename T>
    void Put(const T &value) {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof value);
        std::memcpy(bytes.data() + at, &value, sizeof value);
    }
};

struct Descriptor {
    const char *shortName;     // "CCN"
    const char *component;     // trace component, "CCN_SRVPRV"
    const char *displayName;   // details record
    const char *description;
    const OperandSpec *operands;  // the provider's own operands
    size_t operandCount;

    int32_t allocCode;     // an allocation that failed with an exception
    int32_t internalCode;  // any other exception
    // Init without ControlBlock (or without InitBlock when initNeedsInitBlock).
    int32_t initNullCode;
    bool initNeedsInitBlock;
    int32_t nullBlockCode;  // Service, Terminate, GetInfo without ControlBlock
    Refusal serviceNoState;
    Refusal terminateNoState;  // code 0: Terminate without state succeeds
    Refusal infoNoState;
    ServiceRules service;
    InfoRules info;

    // Hooks. init reads the provider's operands, binds its columns and sets
    // cb->provider; on failure it leaves nothing allocated.
    int32_t (*init)(ControlBlock *cb, InitBlock *ib);
    // Optional extra check of the row set, in place of fewValuesCode.
    int32_t (*checkRows)(ControlBlock *cb, void *state, RowSet *rowSet);
    // Works the row set with the method in effect.
    int32_t (*serve)(ControlBlock *cb, void *state, uint16_t method, RowSet *rowSet);
    // Releases the state and clears cb->provider once it is gone; 0 or a code.
    int32_t (*release)(ControlBlock *cb, void *state);
    // Answers a request; false: not supported. Null: only the two common
    // requests, both answered with the source column index.
    bool (*answer)(const ControlBlock *cb, const void *state, uint16_t request, InfoAnswer &answer);
};

// Defined by each provider.
extern const Descriptor kProvider;

// The common answer of VRAX_INFO_SOURCE_COLS and VRAX_INFO_TARGET_COL: the
// source column index. False for other requests.
bool AnswerSourceIndex(const ControlBlock *cb, uint16_t request, InfoAnswer &answer);

// ---- the row loop ---------------------------------------------------------------

// Per-value results beyond 0 (written) and a code (the value failed):
// the value was finished by the provider (status set, row not failed).
inline constexpr int32_t kValueDone = INT32_MIN;

// How a provider's rows are worked.
struct RowRules {
    const char *function = nullptr;
    // The row lacks the source value: code (0: the provider finds its own
    // values), text, and whether the token list names the column too.
    int32_t missingCode = 0;
    const char *missingText = nullptr;
    bool missingNamesColumn = false;
    // Separate destination without buffer (code 0: the provider checks).
    int32_t nullDestCode = 0;
    const char *nullDestText = nullptr;
    // NULL source (code 0: the provider checks).
    int32_t nullSourceCode = 0;
    const char *nullSourceText = nullptr;
    // Codes of invalid sources passed on unchanged with VRAX_FLAG_IGNORE_INVALID.
    int32_t ignorable[4] = {};
    // A failed value claims no destination bytes.
    bool failureClearsDest = false;
    // Values the provider finished (kValueDone) count towards the error limit.
    bool limitCountsFinished = false;
    // Reaching the error limit returns the row's code instead of 0.
    bool limitReturnsCode = false;
};

// What the per-value function works on.
struct RowContext {
    ControlBlock *cb;
    RowDefine *row;
    ColumnValue *value;  // the source column's value (the provider's own choice without missingCode)
    int32_t number;      // 1-based row number of error entries
    int32_t index;       // 0-based
    // Set by the per-value function to end the whole row set with a code.
    int32_t stopWith = 0;

    void *Target() const { return cb->separateDest ? value->dstData : value->srcData; }
    int32_t *TargetLength() const { return cb->separateDest ? &value->dstLength : &value->srcLength; }
};

class RowLoop {
public:
    RowLoop(ControlBlock *cb, const RowRules &rules) : cb_(cb), rules_(rules) {}

    // Per call: whether the skeleton checks the destination buffer and the
    // NULL source before the per-value function (when the rules name codes).
    bool checkDest = true;
    bool checkSource = true;

    // Works every row not yet processed through perValue (RowContext& ->
    // int32_t: 0, kValueDone or the value's code). Returns 0, or the code
    // that stopped the row set.
    template <typename PerValue>
    int32_t Run(RowSet *rowSet, PerValue &&perValue) {
        // The checks before each value, settled once for the row set.
        const bool findSource = rules_.missingCode != 0;
        const bool destCheck = checkDest && rules_.nullDestCode != 0 && cb_->separateDest == 1;
        const bool sourceCheck = checkSource && rules_.nullSourceCode != 0;
        RowDefine *row = rowSet->rows;
        for (int32_t i = 0; i < rowSet->rowCount; ++i) {
            if (i > 0) row = NextInChain(row);
            rowSet->currentRow = i;
            if (row->processed == 1) continue;
            row->processed = 1;
            row->failed = 0;
            RowContext ctx{cb_, row, nullptr, i + 1, i};
            int32_t code = 0;
            if (findSource) {
                ColumnValue *v = ValueAt(row, cb_->sourceIndex);
                if (v == nullptr) {
                    code = Missing(ctx);
                } else {
                    ctx.value = v;
                    v->status = 0;
                    if (destCheck && v->dstData == nullptr)
                        code = NullDest(ctx);
                    else if (sourceCheck && (v->srcData == nullptr || v->srcNull == 1))
                        code = NullSource(ctx);
                }
            }
            if (code == 0) code = perValue(ctx);
            if (ctx.stopWith != 0) return Stop(ctx);
            if (code == 0) continue;
            if (Finish(ctx, code)) return rules_.limitReturnsCode ? Shown(ctx, code) : 0;
        }
        return 0;
    }

private:
    // The row lacks the source value, has no destination buffer, or has a
    // NULL source: recorded; the rules' code.
    int32_t Missing(RowContext &ctx);
    int32_t NullDest(RowContext &ctx);
    int32_t NullSource(RowContext &ctx);
    // Ends a row that did not end with 0; true when the error limit stops the set.
    bool Finish(RowContext &ctx, int32_t code);
    int32_t Stop(RowContext &ctx);
    // The code a row ended with (a finished value's status).
    static int32_t Shown(const RowContext &ctx, int32_t code) {
        return code == kValueDone && ctx.value != nullptr ? ctx.value->status : code;
    }

    ControlBlock *cb_;
    const RowRules &rules_;
};

}  // namespace kel::kit
