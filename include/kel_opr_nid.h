/* National identifier provider (NID): operand ids, flag values. Included by kel_provider.h. */
#ifndef KEL_OPR_NID_H
#define KEL_OPR_NID_H

#define VRAX_OPR_NID_FR_FLAGS     0x1801 /* [value] */
#define VRAX_OPR_NID_ES_FLAGS     0x1802 /* [value] */
#define VRAX_OPR_NID_IT_FLAGS     0x1803 /* [value] */
#define VRAX_OPR_NID_UK_FLAGS     0x1804 /* [value] */
#define VRAX_OPR_NID_US_FLAGS2    0x1805 /* [value] */
#define VRAX_OPR_NID_CA_FLAGS     0x1806 /* [value] */
#define VRAX_OPR_NID_FR_SEP       0x1807 /* [value] */
#define VRAX_OPR_NID_ES_SEP       0x1808 /* [value] */
#define VRAX_OPR_NID_IT_SEP       0x1809 /* [value] */
#define VRAX_OPR_NID_UK_SEP       0x180a /* [value] */
#define VRAX_OPR_NID_US_SEP       0x180b /* [value] */
#define VRAX_OPR_NID_CA_SEP       0x180c /* [value] */
#define VRAX_OPR_NID_UK_FORM      0x180d /* [value] */
#define VRAX_OPR_NID_US_FLAGS     0x180e /* [value] */

#define VRAX_FLAG_FR_SEX          1
#define VRAX_FLAG_FR_YEAR         2
#define VRAX_FLAG_FR_MONTH        4
#define VRAX_FLAG_FR_DEPT         8
#define VRAX_FLAG_FR_COMMUNE      16

#define VRAX_FLAG_IT_NAMES        1
#define VRAX_FLAG_IT_BIRTH        2
#define VRAX_FLAG_IT_PLACE        4

#define VRAX_FLAG_UK_PREFIX       1
#define VRAX_FLAG_UK_FORM_3_PART  1
#define VRAX_FLAG_UK_FORM_5_PART  2

#define VRAX_FLAG_CA_FIRST_GROUP  1

#define VRAX_FLAG_US_REISSUE      1
#define VRAX_FLAG_US_TABLE_2006   2
#define VRAX_FLAG_US_TABLE_2008   4

#endif
