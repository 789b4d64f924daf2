/* Credit card provider (CCN): operand ids, flag values. Included by kel_provider.h. */
#ifndef KEL_OPR_CCN_H
#define KEL_OPR_CCN_H

#define VRAX_OPR_CCN_FLAGS        0x1965 /* [value] */

#define VRAX_FLAG_CCN_RANDOM      1
#define VRAX_FLAG_CCN_ISSUER6     2

#endif
