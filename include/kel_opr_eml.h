/* E-mail provider (EML): operand ids, flag values. Included by kel_provider.h. */
#ifndef KEL_OPR_EML_H
#define KEL_OPR_EML_H

#define VRAX_OPR_EML_FLAGS          0x1986 /* [value] */
#define VRAX_OPR_EML_DOMAIN         0x1987 /* [text] */
#define VRAX_OPR_EML_NAME1_COLINDEX 0x1988 /* [value] */
#define VRAX_OPR_EML_NAME2_COLINDEX 0x1989 /* [value] */
#define VRAX_OPR_EML_USERPRFX       0x198A /* [text] */
#define VRAX_OPR_EML_SEP            0x198B /* [value] */
#define VRAX_OPR_EML_HASHSEED       0x198C /* [text] */
#define VRAX_OPR_EML_DOMAIN_METHOD  0x198D /* [value] */

#define VRAX_EML_FLAG_INITIAL       1
#define VRAX_EML_FLAG_LOWER         2
#define VRAX_EML_FLAG_UPPER         4
#define VRAX_EML_FLAG_MASK          8

#define VRAX_EML_SEP_DOT            4
#define VRAX_EML_SEP_UNDERSCORE     32

#define VRAX_EML_DOMAIN_REPLACE     0x19A7
#define VRAX_EML_DOMAIN_HASH        0x19A8

/* Result codes of the e-mail provider (5376..5427). Row codes go to the
 * value's status; the others are returned by Init, Service and GetInfo.
 * Every one is also recorded in the instance's error list. */
#define KEL_EML_ERR_ALLOC_STATE       5376 /* state allocation failed */
#define KEL_EML_ERR_FLAGS             5378 /* lower-case and upper-case together */
#define KEL_EML_ERR_NO_STATE          5379 /* no state for the instance */
#define KEL_EML_ERR_NO_ROWS           5380 /* row set without rows */
#define KEL_EML_ERR_SOURCE_MISSING    5381 /* row: source value missing */
#define KEL_EML_ERR_PREFIX_AND_NAMES  5382 /* user prefix together with name columns */
#define KEL_EML_ERR_NAME1_INDEX       5383 /* first name column index out of range */
#define KEL_EML_ERR_NAME2_INDEX       5384 /* second name column index out of range or equal */
#define KEL_EML_ERR_ADDRESS_TOO_LONG  5385 /* row: address longer than 775 characters */
#define KEL_EML_ERR_PREFIX_LENGTH     5387 /* user prefix longer than 512 characters */
#define KEL_EML_ERR_DOMAIN_LENGTH     5388 /* domain longer than 256 characters */
#define KEL_EML_ERR_HASHSEED_LENGTH   5389 /* hash seed text of 32 characters or more */
#define KEL_EML_ERR_METHOD            5391 /* invalid service method */
#define KEL_EML_ERR_DATATYPE          5392 /* column type other than text (1..6) */
#define KEL_EML_ERR_SOURCE_INDEX      5393 /* source index not below the first row's value count */
#define KEL_EML_ERR_NO_DEST_BUFFER    5416 /* row: separate destination without buffer */
#define KEL_EML_ERR_NULL_SOURCE       5417 /* row: null source to mask without a domain */
#define KEL_EML_ERR_BLANK_SOURCE      5418 /* row: blank source passed on, row not failed */
#define KEL_EML_ERR_NO_AT_SIGN        5419 /* row: no at sign in the source */
#define KEL_EML_ERR_CONVERT           5420 /* row: source or name conversion failed */
#define KEL_EML_ERR_COUNTER           5421 /* row: counter conversion failed */
#define KEL_EML_ERR_SOURCE_DOMAIN     5422 /* row: domain of the source longer than 256 */
#define KEL_EML_ERR_WRITE             5423 /* row: writing the address failed */
#define KEL_EML_ERR_DOMAIN_NO_DOT     5424 /* row: masking, domain without a full stop */
#define KEL_EML_ERR_NAME_COLUMN       5425 /* name column not found */
#define KEL_EML_ERR_NAME1_MISSING     5426 /* row: first name value missing */
#define KEL_EML_ERR_NAME2_MISSING     5427 /* row: second name value missing */

/* Longest address the provider writes, in characters. */
#define KEL_EML_ADDRESS_MAX_CHARS     775

#endif
