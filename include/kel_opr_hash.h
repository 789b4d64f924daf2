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

/* Result codes of the hash provider (6400..6445). Row codes go to the
 * value's status; the others are returned by Init, Service, GetInfo and
 * Terminate. Every one is also recorded in the instance's error list. */
#define KEL_HASH_ERR_ALLOC_STATE        6400 /* state allocation failed */
#define KEL_HASH_ERR_ALLOC_REMOVESET    6402 /* remove set allocation failed */
#define KEL_HASH_ERR_ALLOC_SOURCE       6405 /* source column record allocation failed */
#define KEL_HASH_ERR_NO_COLUMN          6406 /* column reference or descriptor missing */
#define KEL_HASH_ERR_DATATYPE           6407 /* column data type not supported */
#define KEL_HASH_ERR_DEST_NOT_FOUND     6408 /* destination column not found */
#define KEL_HASH_ERR_ALLOC_DEST         6409 /* destination reference allocation failed */
#define KEL_HASH_ERR_SEED_NOT_FOUND     6410 /* seed column not found */
#define KEL_HASH_ERR_ALLOC_SEEDCOL      6411 /* seed reference allocation failed */
#define KEL_HASH_ERR_SEED_TWICE         6412 /* more than one seed operand */
#define KEL_HASH_ERR_DEST_TYPE          6413 /* destination data type refused */
#define KEL_HASH_ERR_NO_DEST_NAME       6416 /* destination column name missing or empty */
#define KEL_HASH_ERR_NO_SEED_NAME       6417 /* seed column name missing or empty */
#define KEL_HASH_ERR_NO_ENV_NAME        6418 /* environment variable name missing or empty */
#define KEL_HASH_ERR_NO_STATE           6419 /* no state for the instance */
#define KEL_HASH_ERR_ENV_NAME_CONVERT   6420 /* environment variable name not convertible */
#define KEL_HASH_ERR_ENV_NOT_SET        6421 /* environment variable not set */
#define KEL_HASH_ERR_ENV_NOT_NUMERIC    6422 /* environment variable value not numeric */
#define KEL_HASH_ERR_ALLOC_WORK         6424 /* work text allocation failed */
#define KEL_HASH_ERR_NO_ROWS            6426 /* row set without rows */
#define KEL_HASH_ERR_FEW_VALUES         6427 /* first row has too few values */
#define KEL_HASH_ERR_METHOD             6428 /* invalid service method */
#define KEL_HASH_ERR_SOURCE_MISSING     6429 /* row: source column value missing */
#define KEL_HASH_ERR_SOURCE_CONVERT     6430 /* row: source conversion failed */
#define KEL_HASH_ERR_SEED_CONVERT       6431 /* row: seed column value not convertible */
#define KEL_HASH_ERR_SEED_MISSING       6432 /* row: seed column value missing */
#define KEL_HASH_ERR_DEST_MISSING       6433 /* row: destination column value missing */
#define KEL_HASH_ERR_ALLOC_COMPOSE      6434 /* composition buffer allocation failed */
#define KEL_HASH_ERR_BYTES_CONVERT      6435 /* row: single-byte conversion failed */
#define KEL_HASH_ERR_REMOVE             6436 /* row: character removal failed */
#define KEL_HASH_ERR_INPUT_EMPTY        6437 /* row: composed input is empty */
#define KEL_HASH_ERR_INPUT_BLANK        6438 /* row: composed input is all spaces */
#define KEL_HASH_ERR_INPLACE_DEST       6439 /* row: in place, no source data or source null */
#define KEL_HASH_ERR_SEPARATE_DEST      6440 /* row: separate destination missing or null */
#define KEL_HASH_ERR_NUMBER_TEXT        6441 /* row: number-to-text conversion failed */
#define KEL_HASH_ERR_WRITE_DEST         6442 /* row: writing the destination failed */
#define KEL_HASH_ERR_NO_MAXIMUM         6443 /* no maximum, none derivable from the destination */
#define KEL_HASH_ERR_ALLOC_FORMAT       6445 /* compiled format allocation failed */

/* Bit of VRAX_OPR_HASH_FLAGS: upper-case source texts and the remove set. */
#define VRAX_HASH_FLAG_UPPER         1

#endif
