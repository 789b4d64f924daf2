/* Date aging provider (AGE): operand ids, information requests. Included by kel_provider.h. */
#ifndef KEL_OPR_AGE_H
#define KEL_OPR_AGE_H

#define VRAX_OPR_AGE_YEARS        0x1A64 /* [value] */
#define VRAX_OPR_AGE_MONTHS       0x1A65 /* [value] */
#define VRAX_OPR_AGE_WEEKS        0x1A66 /* [value] */
#define VRAX_OPR_AGE_DAYS         0x1A67 /* [value] */
#define VRAX_OPR_AGE_SET_YEAR     0x1A68 /* [value] */
#define VRAX_OPR_AGE_PIVOT        0x1A69 /* [value] */

#define VRAX_INFO_DEST_DATATYPE   0xE03

#endif
