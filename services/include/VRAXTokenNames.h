// Names of the error token ids (0 .. 50), shared by the trace service and
// every library of the system: the one table of them.
#ifndef VRAX_TOKEN_NAMES_H
#define VRAX_TOKEN_NAMES_H

#ifdef __cplusplus
namespace vrax {

inline constexpr int kTokenNameCount = 51;

inline constexpr const char *kTokenNames[kTokenNameCount] = {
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

// The name of a token id, or null for any other id.
inline const char *TokenName(int id) {
    return id >= 0 && id < kTokenNameCount ? kTokenNames[id] : nullptr;
}

}  // namespace vrax
#endif

#endif
