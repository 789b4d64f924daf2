// Reading the errors the framework collected for an instance (or for the
// calling thread's failed Provider_Init), formatted through the catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kel_provider.h"

namespace kelmask {

struct ProviderError {
    int32_t code = 0;
    int32_t row = 0;         // 1-based within the row set; 0 outside rows
    std::string message;     // formatted message, or the code and tokens
    std::string column;      // from a VRAX_TOKID_COLNAME token, if any
    int columnIndex = -1;    // from a VRAX_TOKID_COLINDEX token, if any
};

// Pops every collected error of `token` (0: the thread's failed Provider_Init).
std::vector<ProviderError> DrainErrors(SvcToken token);

// Name of a token id (VRAX_TOKID_...), or its number.
std::string TokenIdName(int32_t id);

}  // namespace kelmask
