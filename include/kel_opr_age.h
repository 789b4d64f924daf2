/* Date aging provider (AGE): operand ids, information requests, result codes.
 * Included by kel_provider.h. */
#ifndef KEL_OPR_AGE_H
#define KEL_OPR_AGE_H

#define VRAX_OPR_AGE_YEARS        0x1A64 /* [value] */
#define VRAX_OPR_AGE_MONTHS       0x1A65 /* [value] */
#define VRAX_OPR_AGE_WEEKS        0x1A66 /* [value] */
#define VRAX_OPR_AGE_DAYS         0x1A67 /* [value] */
#define VRAX_OPR_AGE_SET_YEAR     0x1A68 /* [value] */
#define VRAX_OPR_AGE_PIVOT        0x1A69 /* [value] */
/* Data type (KEL_DT_...) the aged value is written in; 0: the source's. */
#ifndef VRAX_OPR_DEST_DATATYPE
#define VRAX_OPR_DEST_DATATYPE    0x1019 /* [value] */
#endif

#define VRAX_INFO_DEST_DATATYPE   0xE03

/* Accepted ranges of the aging operands. */
#define KEL_AGE_YEARS_MIN        (-2500)
#define KEL_AGE_YEARS_MAX        1581
#define KEL_AGE_MONTHS_MIN       (-30000)
#define KEL_AGE_MONTHS_MAX       30000
#define KEL_AGE_WEEKS_MIN        (-30000)
#define KEL_AGE_WEEKS_MAX        30000
#define KEL_AGE_DAYS_MIN         (-99999)
#define KEL_AGE_DAYS_MAX         99999
#define KEL_AGE_SET_YEAR_MIN     1582
#define KEL_AGE_SET_YEAR_MAX     3999
#define KEL_AGE_PIVOT_MIN        0
#define KEL_AGE_PIVOT_MAX        99

/* Result codes of the date aging provider (6656..6680). Row codes go to the
 * value's status; the others are returned by Init, Service, GetInfo and
 * Terminate. Every one is also recorded in the instance's error list. The
 * conversion service's date codes 54..59 are recorded as they are. */
#define KEL_AGE_ERR_ALLOC_STATE        6656 /* state allocation failed */
#define KEL_AGE_ERR_ALLOC_SRC_FORMAT   6657 /* compiled source format allocation failed */
#define KEL_AGE_ERR_ALLOC_DST_FORMAT   6658 /* compiled destination format allocation failed */
#define KEL_AGE_ERR_YEARS              6659 /* years out of range */
#define KEL_AGE_ERR_MONTHS             6660 /* months out of range */
#define KEL_AGE_ERR_DAYS               6661 /* days out of range */
#define KEL_AGE_ERR_WEEKS              6662 /* weeks out of range */
#define KEL_AGE_ERR_SET_YEAR           6663 /* year to set out of range */
#define KEL_AGE_ERR_PIVOT              6664 /* century pivot out of range */
#define KEL_AGE_ERR_NO_STATE           6665 /* no state for the instance */
#define KEL_AGE_ERR_NO_ROWS            6666 /* row set without rows */
#define KEL_AGE_ERR_FEW_VALUES         6667 /* source index not below the first row's value count */
#define KEL_AGE_ERR_FORMAT             6668 /* date/time format not valid */
#define KEL_AGE_ERR_METHOD             6669 /* service method other than mask */
#define KEL_AGE_ERR_SOURCE_MISSING     6670 /* row: no value for the source column */
#define KEL_AGE_ERR_SOURCE_CONVERT     6671 /* row: source not readable */
#define KEL_AGE_ERR_NULL_SOURCE        6672 /* row: source null */
#define KEL_AGE_ERR_NO_DEST            6673 /* row: separate destination missing or null */
#define KEL_AGE_ERR_WRITE_DEST         6674 /* row: aged value not writable in the destination */
#define KEL_AGE_ERR_NO_COLUMN          6675 /* no source column */
#define KEL_AGE_ERR_SRC_DATATYPE       6676 /* source data type not supported */
#define KEL_AGE_ERR_DST_DATATYPE       6677 /* destination data type not supported */
#define KEL_AGE_ERR_NO_OPTION          6678 /* no aging amount */
#define KEL_AGE_ERR_NO_SRC_FORMAT      6679 /* textual source without format operand */
#define KEL_AGE_ERR_ALLOC_CONVERT      6680 /* destination conversion block allocation failed */

#endif
