/* Hash provider (HASH): operand ids, information requests. Included by kel_provider.h. */
#ifndef KEL_OPR_HASH_H
#define KEL_OPR_HASH_H

#define VRAX_OPR_HASH_MAXVALUE       0x1A3C /* [value] */
#define VRAX_OPR_HASH_SEED           0x1A3D /* [value] */
#define VRAX_OPR_HASH_SEED_ENV       0x1A3E /* [text] */
#define VRAX_OPR_HASH_SEED_TIME      0x1A3F /* [none] */
#define VRAX_OPR_HASH_SEED_COLNAME   0x1A40 /* [text] */
#define VRAX_OPR_HASH_DEST_COLNAME   0x1A41 /* [text] */
#define VRAX_OPR_HASH_TRIMCHAR       0x1A42 /* [text] */
#define VRAX_OPR_HASH_SEP            0x1A43 /* [text] */
#define VRAX_OPR_HASH_FLAGS          0x1A44 /* [value] */
#define VRAX_OPR_HASH_NULL_VALUE     0x1A46 /* [value] */
#define VRAX_OPR_HASH_BLANK_VALUE    0x1A47 /* [value] */
#define VRAX_OPR_HASH_EMPTY_VALUE    0x1A48 /* [value] */
#define VRAX_OPR_HASH_ALLNULL_VALUE  0x1A49 /* [value] */
#define VRAX_OPR_HASH_ALLBLANK_VALUE 0x1A4A /* [value] */
#define VRAX_OPR_HASH_ALLEMPTY_VALUE 0x1A4B /* [value] */
#define VRAX_OPR_HASH_MIXED_VALUE    0x1A4C /* [value] */

#define VRAX_INFO_HASH_MAXVALUE      0x1A63

#endif
