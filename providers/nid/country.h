// What a country contributes to the national identifier provider: one
// Country record in the country's own source file, holding its state, its
// operands and its steps. The entry (nid_entry.cpp) walks the country table
// (country_table.cpp), and the per-row skeleton (nid_row.cpp) converts,
// trims, finishes and writes every value. A new country is one source file
// with its record and one line in the country table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "kel/kit.h"
#include "kel_provider.h"

namespace kel::nid {

// Room of one country's per-instance state inside the provider's block.
constexpr size_t kCountryStateRoom = 32;

struct alignas(8) CountryState {
    unsigned char bytes[kCountryStateRoom];
};

// A country's view of its state: a plain record that fits its room. The
// state starts zero-filled; the operands fill it before the country's
// initialisation completes it.
template <typename State>
State &StateAs(void *state) {
    static_assert(std::is_trivially_copyable_v<State> && std::is_standard_layout_v<State>);
    static_assert(sizeof(State) <= kCountryStateRoom && alignof(State) <= alignof(CountryState));
    return *static_cast<State *>(state);
}
template <typename State>
const State &StateAs(const void *state) {
    return StateAs<State>(const_cast<void *>(state));
}

// One provider parameter of a country: the operand (id, kind, name) and the
// offset of the 16-bit field of the country's state that receives the low
// 16 bits of the operand's value.
struct CountryOperand {
    kit::OperandSpec spec;
    uint16_t offset;
};

// Room of the work and output texts in UTF-16 units (terminator included);
// above every country's work capacity.
constexpr int kWorkUnits = 64;

// One row being worked on by a country. The output text is not cleared:
// every country writes it, terminator included, before it is read.
struct RowWork {
    RowWork(ControlBlock *cb, const void *state, RowDefine *row, ColumnValue *value,
            int32_t rowNumber, uint32_t options, kel_utf16 *text)
        : cb(cb), state(state), row(row), value(value), rowNumber(rowNumber), options(options),
          text(text), length(0), outLength(0) {}

    ControlBlock *cb;
    const void *state;         // the country's state of this instance
    RowDefine *row;
    ColumnValue *value;
    int32_t rowNumber;         // 1-based
    uint32_t options;          // row options: starts as the country's derived options
    kel_utf16 *text;           // mask: trimmed source work string, zero-terminated,
                               // room kWorkUnits units; may be rewritten in place
    int32_t length;            // units of text
    kel_utf16 out[kWorkUnits]; // result to write, formatted, zero-terminated
    int32_t outLength;         // units of out

    template <typename State>
    const State &StateOf() const {
        return StateAs<State>(state);
    }
};

struct Country {
    const char *code;              // switch literal, e.g. "US"
    const char *name;              // country name carried by VRAX_TOKID_COUNTRY
    const char *rowFunction;       // routine name in traces, e.g. "RBPNIDMaskUS"
    int32_t initFailure;           // code Init reports when init fails
    int32_t workCapacity;          // bytes offered to the source conversion
    const char *dstConversionText; // trace text of a failed destination conversion
    std::span<const CountryOperand> operands;

    // Checks the source column (binding its ConvertBlock) and completes the
    // country's state (derived options, defaults); 0, or the code it has
    // reported.
    int32_t (*init)(ControlBlock *cb, void *state);
    // The country's derived options, the start of every row's options.
    uint32_t (*derivedOptions)(const void *state);
    // Mask method: checks work.text, masks it and writes the formatted result
    // into work.out. Random method: generates a number into work.out. Both
    // return 0, or a code they have reported (the skeleton finishes the row).
    int32_t (*mask)(RowWork &work);
    int32_t (*random)(RowWork &work);
    // The country's invalid-source set: codes that VRAX_FLAG_IGNORE_INVALID
    // lets through with the source value unchanged.
    bool (*invalidSource)(int32_t code);
    // Optional mask method on the usual value of a narrow text column: text
    // is the trimmed value as it lies in the row (length ASCII characters,
    // no terminator). Writes the narrow result into out (kWorkUnits bytes)
    // and its length, and returns 0 or a code it has reported, exactly as
    // mask would for the same value. Returns kWidePath, having changed and
    // reported nothing, for every value it leaves to mask.
    int32_t (*maskNarrow)(RowWork &work, const char *text, int32_t length, char *out,
                          int32_t *outLength) = nullptr;
    // Optional per-row routine of the whole row set (MaskRow's signature,
    // MaskRow's results): the country's usual value worked where it lies,
    // every other one passed to MaskRow (nid_row.h).
    int32_t (*maskRow)(const struct RowPlan &plan, ControlBlock *cb, RowDefine *row,
                       ColumnValue *value, int32_t rowNumber) = nullptr;
};

// What a narrow mask method returns for a value the general path must see.
constexpr int32_t kWidePath = INT32_MIN;

// The conversions of a narrow text source column (types 1 to 3) under which
// its values may take a country's narrow mask: the UTF-16 pair the countries
// bound, which that path stands in for (a host that rebinds the column's
// ConvertBlock turns it off), and the narrow writer of the same type.
struct NarrowColumn {
    int16_t type;  // 0: not a narrow text column
    KELConvertFn wideToWork;
    KELConvertFn wideFromWork;
    KELConvertFn narrowFromWork;
};

// The narrow path of a source column the countries have bound: only narrow
// text bound to the UTF-16 conversions of its own type has one.
NarrowColumn NoteNarrowColumn(const ColumnDesc *column);

// Every country, in the order of their initialisation (country_table.cpp).
std::span<const Country *const> Countries();

// What the per-row skeleton needs of a whole row set, settled once before
// its first value: the country and its state, the derived options every
// row starts from, and whether the row set's values may take the country's
// narrow mask (mask method, a narrow mask, and a narrow text column still
// bound to the conversions noted at Init).
struct RowPlan {
    // The routine of every row: the country's maskRow, or MaskRow.
    int32_t (*maskRow)(const RowPlan &plan, ControlBlock *cb, RowDefine *row, ColumnValue *value,
                       int32_t rowNumber);
    const Country *country;
    const void *state;
    uint16_t method;
    uint32_t options;
    bool narrow;
    int32_t narrowMaxChars;  // the most characters the narrow path takes
    NarrowColumn column;
};

RowPlan PlanRows(const Country &country, uint16_t method, const ControlBlock *cb,
                 const void *state, const NarrowColumn &narrow);

// The per-row skeleton shared by every country (nid_row.cpp): converts,
// trims, dispatches to the country, converts the result back and finishes
// the row. Sets the value's status and the row's failed; returns the status.
// The mask method of a country with a narrow mask takes the usual values of
// a narrow text column without converting them to UTF-16 and back.
int32_t MaskRow(const RowPlan &plan, ControlBlock *cb, RowDefine *row, ColumnValue *value,
                int32_t rowNumber);
// The same for one row alone, through the plan's routine.
int32_t MaskRow(const Country &country, uint16_t method, ControlBlock *cb, RowDefine *row,
                const void *state, const NarrowColumn &narrow, ColumnValue *value,
                int32_t rowNumber);

}  // namespace kel::nid
