// What a country contributes to the national identifier provider. The entry
// (nid_entry.cpp) walks the countries, and the per-row skeleton (nid_row.cpp)
// converts, trims, finishes and writes every value; a country only supplies
// the pieces below. A new country fills one Country record in its own source
// file and adds it to the country list of nid_entry.cpp.
#pragma once

#include <cstdint>

#include "kel_provider.h"
#include "nid_block.h"

namespace nid {

// Country bits: the enabled set of the NidControlBlock and the internal
// country codes of the dispatch.
enum CountryBit : uint32_t {
    kBitFrance = 0x01,
    kBitItaly = 0x02,
    kBitUnitedKingdom = 0x04,
    kBitSpain = 0x08,
    kBitUnitedStates = 0x10,
    kBitCanada = 0x20,
};

// Room of the work and output texts in UTF-16 units (terminator included);
// above every country's work capacity.
constexpr int kWorkUnits = 64;

// One row being worked on by a country.
struct RowWork {
    ControlBlock *cb;
    NidControlBlock *nid;
    RowDefine *row;
    ColumnValue *value;
    int32_t rowNumber;         // 1-based
    uint32_t options;          // row options: starts as the country's derived options
    kel_utf16 *text;           // mask: trimmed source work string, zero-terminated,
                               // room kWorkUnits units; may be rewritten in place
    int32_t length;            // units of text
    kel_utf16 out[kWorkUnits]; // result to write, formatted, zero-terminated
    int32_t outLength;         // units of out
};

struct Country {
    uint32_t bit;
    const char *code;              // switch literal, e.g. "US"
    const char *name;              // country name carried by VRAX_TOKID_COUNTRY
    const char *rowFunction;       // routine name in traces, e.g. "RBPNIDMaskUS"
    int32_t initFailure;           // code Init reports when init fails
    int32_t workCapacity;          // bytes offered to the source conversion
    const char *dstConversionText; // trace text of a failed destination conversion

    // Checks the source column (binding its ConvertBlock) and computes the
    // country's derived options; 0, or the code it has reported.
    int32_t (*init)(ControlBlock *cb, NidControlBlock *nid);
    // The country's derived options, the start of every row's options.
    uint32_t (*derivedOptions)(const NidControlBlock &nid);
    // Mask method: checks work.text, masks it and writes the formatted result
    // into work.out. Random method: generates a number into work.out. Both
    // return 0, or a code they have reported (the skeleton finishes the row).
    int32_t (*mask)(RowWork &work);
    int32_t (*random)(RowWork &work);
    // The country's invalid-source set: codes that VRAX_FLAG_IGNORE_INVALID
    // lets through with the source value unchanged.
    bool (*invalidSource)(int32_t code);
};

extern const Country kCountryFrance;
extern const Country kCountrySpain;
extern const Country kCountryItaly;
extern const Country kCountryUnitedKingdom;
extern const Country kCountryCanada;
extern const Country kCountryUnitedStates;

// The per-row skeleton shared by every country (nid_row.cpp): converts,
// trims, dispatches to the country, converts the result back and finishes
// the row. Sets the value's status and the row's failed; returns the status.
int32_t MaskRow(const Country &country, uint16_t method, ControlBlock *cb, RowDefine *row,
                NidControlBlock *nid, ColumnValue *value, int32_t rowNumber);

}  // namespace nid
