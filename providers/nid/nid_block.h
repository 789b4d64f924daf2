// The national identifier provider's per-instance block (its
// ProviderControlBlock). Created zero-filled by Init, filled by the country
// initialisations during Init, read by Service, freed by Terminate.
#pragma once

#include <cstdint>

namespace nid {

struct NidControlBlock {
    uint32_t enabled;        // country bits of the countries that initialised

    int16_t esOptions;       // stored, no effect
    int16_t esSeparator;
    uint32_t esDerived;

    int16_t itOptions;
    int16_t itSeparator;
    uint32_t itDerived;

    int16_t ukForm;
    int16_t ukOptions;
    int16_t ukSeparator;
    uint32_t ukDerived;

    int16_t frOptions;
    int16_t frSeparator;
    uint32_t frDerived;

    uint8_t usNumericSource;
    int16_t usOptions;
    int16_t usOptions2;      // stored, no effect
    int16_t usSeparator;
    uint32_t usDerived;

    uint8_t caNumericSource;
    int16_t caOptions;
    int16_t caSeparator;
    uint32_t caDerived;
};

}  // namespace nid
