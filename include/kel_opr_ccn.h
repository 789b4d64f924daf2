/* Credit card provider (CCN): operand ids, flag values and result codes.
 * Included by kel_provider.h. */
#ifndef KEL_OPR_CCN_H
#define KEL_OPR_CCN_H

#define VRAX_OPR_CCN_FLAGS        0x1965 /* [value] */

#define VRAX_FLAG_CCN_RANDOM      1
#define VRAX_FLAG_CCN_ISSUER6     2

/* Result codes and value statuses of the credit card provider (4096..4148). */
#define CCN_ERR_COLUMN_TYPE        4096 /* unsupported column data type */
#define CCN_ERR_ALLOC_BLOCK        4097 /* provider control block not allocated */
#define CCN_ERR_ROWSET_EMPTY       4101 /* row count not above 0, or no rows */
#define CCN_ERR_NO_VALUE           4102 /* row without the source value */
#define CCN_ERR_NO_BLOCK           4103 /* call without provider control block */
#define CCN_ERR_METHOD             4104 /* invalid service method */
#define CCN_ERR_ALLOC_TABLE        4106 /* issuer table copy not allocated */
#define CCN_ERR_COLINDEX           4107 /* source index beyond the row's values */
#define CCN_ERR_PRECISION          4108 /* decimal precision outside 13..254 */
#define CCN_ERR_NO_SOURCE_COLUMN   4109 /* instance without a source column */
#define CCN_ERR_NOT_DIGITS         4136 /* a character that is not a digit */
#define CCN_ERR_LENGTH             4137 /* length outside 13..19 */
#define CCN_ERR_CHECK_DIGIT        4138 /* wrong Luhn check digit */
#define CCN_ERR_ISSUER_LENGTH      4139 /* length differs from the issuer's */
#define CCN_ERR_NULL_DEST          4140 /* separate destination buffer missing */
#define CCN_ERR_SOURCE_CONVERT     4141 /* source conversion failed */
#define CCN_ERR_RESULT_CONVERT     4142 /* result conversion failed */
#define CCN_STATUS_ALL_SPACES      4143 /* source all spaces (information) */
#define CCN_ERR_NULL_SOURCE        4144 /* NULL source with the mask method */
#define CCN_ERR_FLAGS              4146 /* flags operand not 1 or 2 */
#define CCN_ERR_MASK_FAILED        4147 /* masking failed */
#define CCN_ERR_ALL_ZEROS          4148 /* source all zeros */

#endif
