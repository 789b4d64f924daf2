// Names of the error token ids, as the message formatter matches them
// against the placeholders of the catalogue texts.
#include <array>

#include "kel/common.h"

namespace kel {

namespace {

constexpr int kTokenNameCount = VRAX_TOKID_COUNT + 1;
constexpr size_t kNameUnits = 32;  // longest name is 26 characters

constexpr const char *kTokenNames[kTokenNameCount] = {
    "Unused token node",
    "VRAX_TOKID_DATATYPE", "VRAX_TOKID_PROVIDER", "VRAX_TOKID_METHOD", "VRAX_TOKID_COLNAME",
    "VRAX_TOKID_SRCDATA", "VRAX_TOKID_ROW_COUNT", "VRAX_TOKID_ROWS_LIST", "VRAX_TOKID_COLINDEX",
    "VRAX_TOKID_ROWDEFINE_COUNT", "VRAX_TOKID_MASK", "VRAX_TOKID_YEAR", "VRAX_TOKID_MONTH",
    "VRAX_TOKID_DAY", "VRAX_TOKID_WEEK", "VRAX_TOKID_CENTURY", "VRAX_TOKID_DSTDATA",
    "VRAX_TOKID_SRC_DATATYPE", "VRAX_TOKID_DST_DATATYPE", "VRAX_TOKID_SRCFORMAT",
    "VRAX_TOKID_OPERAND_LIST", "VRAX_TOKID_OPERAND_COUNT", "VRAX_TOKID_COL_LIST",
    "VRAX_TOKID_COL_COUNT", "VRAX_TOKID_SRC_COLTYPE", "VRAX_TOKID_SRC_COLLIST", "VRAX_TOKID_FLAG",
    "VRAX_TOKID_INFO_REQUEST", "VRAX_TOKID_BUFFER_SIZE", "VRAX_TOKID_LIB_NAME",
    "VRAX_TOKID_PROC_NAME", "VRAX_TOKID_ENV_VARIABLE", "VRAX_TOKID_ENV_VALUE",
    "VRAX_TOKID_TRIMCHAR", "VRAX_TOKID_SEED", "VRAX_TOKID_SRCLEN", "VRAX_TOKID_EXPSRCLEN",
    "VRAX_TOKID_COUNTRY", "VRAX_TOKID_SEP", "VRAX_TOKID_NAME1_COLINDEX",
    "VRAX_TOKID_NAME2_COLINDEX", "VRAX_TOKID_USERPRFX_LEN", "VRAX_TOKID_DOMAIN_LEN",
    "VRAX_TOKID_HASHSEED_LEN", "VRAX_TOKID_TIMESTAMP", "VRAX_TOKID_SRCDST", "VRAX_TOKID_PATH",
    "VRAX_TOKID_SQLSTATE", "VRAX_TOKID_SQLCODE", "VRAX_TOKID_SQLMESSAGE",
    "Number of tokens",
};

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
