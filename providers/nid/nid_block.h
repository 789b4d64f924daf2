// The national identifier provider's per-instance block (its
// ProviderControlBlock): the set of countries that initialised and one state
// room per country of the country table, in table order. Created zero-filled
// by Init, filled by the operands and the country initialisations during
// Init, read by Service, freed by Terminate.
#pragma once

#include <cstdint>

#include "country.h"

namespace kel::nid {

struct NidControlBlock {
    uint32_t enabled;  // bit i: country i of the table initialised
    CountryState *states;  // one per country, allocated right after the block
    NarrowColumn narrow;   // the source column's narrow path, noted at Init

    bool Enabled(size_t country) const { return (enabled >> country) & 1u; }
};

// The state rooms follow the block directly.
static_assert(sizeof(NidControlBlock) % alignof(CountryState) == 0);

}  // namespace kel::nid
