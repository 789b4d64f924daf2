/* Column transform provider (COL): operand ids, constants, flag values. Included by kel_provider.h. */
#ifndef KEL_OPR_COL_H
#define KEL_OPR_COL_H

#define VRAX_OPR_COL_MASK          0x19E6 /* [value] */
#define VRAX_OPR_COL_SEED_ENV      0x19E7 /* [text] */
#define VRAX_OPR_COL_SEED          0x19E8 /* [text] */
#define VRAX_OPR_COL_SEED_TIME     0x19E9 /* [none] */
#define VRAX_OPR_COL_COPY          0x19EA /* [text] */
#define VRAX_OPR_COL_FIXEDLEN      0x19EB /* [value] */
#define VRAX_OPR_COL_NUMTEXT       0x19EC /* [none] */
#define VRAX_OPR_COL_CHARSET       0x19ED /* [text] */
#define VRAX_OPR_COL_BINARY        0x19EE /* [value] */

#define VRAX_COL_MASK_KEEPLEN          6646
#define VRAX_COL_MASK_FREELEN          6647
#define VRAX_COL_FIXEDLEN_SOURCE       6648
#define VRAX_COL_BINARY_KEEPMAGNITUDE  6649

#define VRAX_COL_FLAG_KEEPLEN      1
#define VRAX_COL_FLAG_NUMTEXT      2
#define VRAX_COL_FLAG_CHARSET      4
#define VRAX_COL_FLAG_UPPER        8
#define VRAX_COL_FLAG_SMALLSET     16
#define VRAX_COL_FLAG_RTRIM        32
#define VRAX_COL_FLAG_BINARY       64
#define VRAX_COL_FLAG_KEEPMAG      128

#endif
