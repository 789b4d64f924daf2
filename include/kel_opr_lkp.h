/* Lookup provider (LKP) and lookup data source: operand ids, flag values. Included by kel_provider.h. */
#ifndef KEL_OPR_LKP_H
#define KEL_OPR_LKP_H

#define VRAX_OPR_LKP_WHERE_JOIN       0x1A10 /* [value] */
#define VRAX_OPR_LKP_TABLE            0x1A11 /* [text] */
#define VRAX_OPR_LKP_LDS_LIBRARY      0x1A12 /* [text] */
#define VRAX_OPR_LKP_REPLACE_COLS     0x1A13 /* [text] */
#define VRAX_OPR_LKP_TRIMCHAR         0x1A14 /* [text] */
#define VRAX_OPR_LKP_HASH_SEED        0x1A15 /* [value] */
#define VRAX_OPR_LKP_RANDOM_LIMIT     0x1A16 /* [value] */
#define VRAX_OPR_LKP_FLAGS            0x1A17 /* [value] */
#define VRAX_OPR_LKP_SEQ_COLNAME      0x1A18 /* [text] */
#define VRAX_OPR_LKP_TEMP_DIR         0x1A19 /* [text] */
#define VRAX_OPR_LKP_CACHE_SIZE       0x1A1A /* [value] */
#define VRAX_OPR_LKP_KEEP_NULL_COLS   0x1A1B /* [text] */
#define VRAX_OPR_LKP_KEEP_BLANK_COLS  0x1A1C /* [text] */
#define VRAX_OPR_LKP_USER             0x1A1D /* [text] */
#define VRAX_OPR_LKP_PASSWORD         0x1A1E /* [text] */
#define VRAX_OPR_LKP_DATABASE         0x1A1F /* [text] */
#define VRAX_OPR_LKP_SCHEMA           0x1A20 /* [text] */
#define VRAX_OPR_LKP_KEEP_EMPTY_COLS  0x1A22 /* [text] */
#define VRAX_OPR_LKP_KEEP_ON_MISS     0x1A23 /* [none] */
#define VRAX_OPR_LKP_NULL_VALUE       0x1A24 /* [value] */
#define VRAX_OPR_LKP_BLANK_VALUE      0x1A25 /* [value] */
#define VRAX_OPR_LKP_EMPTY_VALUE      0x1A26 /* [value] */
#define VRAX_OPR_LKP_ALLNULL_VALUE    0x1A27 /* [value] */
#define VRAX_OPR_LKP_ALLBLANK_VALUE   0x1A28 /* [value] */
#define VRAX_OPR_LKP_ALLEMPTY_VALUE   0x1A29 /* [value] */
#define VRAX_OPR_LKP_MIXED_VALUE      0x1A2A /* [value] */

#define VRAX_LKP_JOIN_OR              0x1A2C

#define LKP_FLAG_CACHE                0x01
#define LKP_FLAG_UPPERCASE            0x04

#endif
