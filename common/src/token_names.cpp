// Names of the error token ids, as the message formatter matches them
// against the placeholders of the catalogue texts: the services' table,
// also in UTF-16.
#include <array>

#include "VRAXTokenNames.h"
#include "kel/common.h"

namespace kel {

namespace {

constexpr int kTokenNameCount = vrax::kTokenNameCount;
static_assert(kTokenNameCount == VRAX_TOKID_COUNT + 1);
constexpr size_t kNameUnits = 32;  // longest name is 26 characters

constexpr const char *const *kTokenNames = vrax::kTokenNames;

using WideName = std::array<kel_utf16, kNameUnits>;

// The UTF-16 table is built from the ASCII one at compile time, so the two
// can never disagree.
constexpr std::array<WideName, kTokenNameCount> WidenAll() {
    std::array<WideName, kTokenNameCount> table{};
    for (int id = 0; id < kTokenNameCount; ++id) {
        const char *name = kTokenNames[id];
        for (size_t i = 0; name[i] != '\0' && i + 1 < kNameUnits; ++i)
            table[id][i] = static_cast<kel_utf16>(name[i]);
    }
    return table;
}

constexpr std::array<WideName, kTokenNameCount> kTokenNamesW = WidenAll();

}  // namespace

const kel_utf16 *TokenNameW(int id) {
    if (id < 0 || id >= kTokenNameCount) return nullptr;
    return kTokenNamesW[id].data();
}

const char *TokenName(int id) {
    if (id < 0 || id >= kTokenNameCount) return nullptr;
    return kTokenNames[id];
}

}  // namespace kel
