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

/* Separator codes (VRAX_OPR_NID_*_SEP); each country accepts a subset. */
#define NID_SEP_NOT_GIVEN         0  /* treated as NID_SEP_AS_SOURCE */
#define NID_SEP_NONE              1
#define NID_SEP_AS_SOURCE         2
#define NID_SEP_DOT               4
#define NID_SEP_DASH              8
#define NID_SEP_SPACE             16

/* Separator codes accepted by each country. */
#define NID_SEP_ACCEPTED_FR (NID_SEP_NONE | NID_SEP_AS_SOURCE | NID_SEP_DASH | NID_SEP_SPACE)
#define NID_SEP_ACCEPTED_ES (NID_SEP_NONE | NID_SEP_AS_SOURCE | NID_SEP_DASH | NID_SEP_SPACE)
#define NID_SEP_ACCEPTED_IT (NID_SEP_NONE | NID_SEP_AS_SOURCE | NID_SEP_DASH | NID_SEP_SPACE)
#define NID_SEP_ACCEPTED_UK (NID_SEP_NONE | NID_SEP_AS_SOURCE | NID_SEP_DOT | NID_SEP_DASH | NID_SEP_SPACE)
#define NID_SEP_ACCEPTED_CA (NID_SEP_NONE | NID_SEP_AS_SOURCE | NID_SEP_DOT | NID_SEP_DASH | NID_SEP_SPACE)
#define NID_SEP_ACCEPTED_US (NID_SEP_NONE | NID_SEP_AS_SOURCE | NID_SEP_DOT | NID_SEP_DASH | NID_SEP_SPACE)

/* Result and status codes of the national identifier provider. */
#define NID_ERR_NO_CONVERT_BLOCK        26   /* column without conversion block */
#define NID_ERR_INFO_UNSUPPORTED        63
#define NID_ERR_INFO_BUFFER_SMALL       64
#define NID_ERR_ALLOC_BLOCK             4352 /* NidControlBlock could not be allocated */
#define NID_ERR_NO_COUNTRY              4353 /* no country could be initialised */
#define NID_ERR_DATATYPE                4354 /* column type not supported by a country */
#define NID_ERR_NO_BLOCK                4355 /* Service without NidControlBlock */
#define NID_ERR_NO_SOURCE_VALUE         4356 /* row has no value at the source index */
#define NID_ERR_METHOD                  4357 /* invalid service method */
#define NID_ERR_EMPTY_ROWSET            4358
#define NID_ERR_SEPARATOR_CODE          4360 /* invalid separator code */
#define NID_ERR_OPTIONS                 4362 /* invalid options value */
#define NID_ERR_SOURCE_INDEX            4363 /* source index not below the row's count */
#define NID_ERR_COUNTRY_DISABLED        4364 /* switch country not initialised */
#define NID_ERR_NO_DEST_BUFFER          4402
#define NID_STATUS_ONLY_SPACES          4403 /* status, row not failed */
#define NID_ERR_SOURCE_CONVERSION       4404
#define NID_ERR_SOURCE_LENGTH           4405
#define NID_ERR_SOURCE_SEPARATOR        4406
#define NID_ERR_SOURCE_CHARACTERS       4407
#define NID_ERR_SOURCE_NULL             4408
#define NID_ERR_UNKNOWN_COUNTRY         4409
#define NID_ERR_DEST_CONVERSION         4410
#define NID_ERR_DECIMAL_PRECISION       4412 /* decimal column precision outside 9..20 */

/* France (block from 4453). */
#define NID_ERR_FR_INIT                 4453
#define NID_ERR_FR_SEX                  4454
#define NID_ERR_FR_DEPARTMENT           4455
#define NID_ERR_FR_MONTH                4456
#define NID_ERR_FR_COMMUNE              4457
#define NID_ERR_FR_KEY                  4458
#define NID_ERR_FR_NO_COMMUNE           4459 /* no valid commune found for the department
                                                (commune search or draw); cannot happen with
                                                the department table as built */
/* Spain (block from 4478). */
#define NID_ERR_ES_INIT                 4478
#define NID_ERR_ES_LETTER               4479
/* Italy (block from 4503). */
#define NID_ERR_IT_INIT                 4503
#define NID_ERR_IT_NAME_LETTERS         4504
#define NID_ERR_IT_SUBSTITUTION         4505
#define NID_ERR_IT_CHARACTERS           4506
#define NID_ERR_IT_SURNAME              4507
#define NID_ERR_IT_FIRST_NAME           4508
#define NID_ERR_IT_BIRTH_DATE           4509
#define NID_ERR_IT_PLACE                4510
#define NID_ERR_IT_CHECK                4511
#define NID_ERR_IT_NO_PLACE             4512 /* the place search of masking found no valid
                                                place code within its bound */
/* United Kingdom (block from 4528). */
#define NID_ERR_UK_INIT                 4528
#define NID_ERR_UK_FORM                 4529
#define NID_ERR_UK_PREFIX               4530
#define NID_ERR_UK_NUMBER               4531
#define NID_ERR_UK_SUFFIX               4532
/* United States (block from 4553). */
#define NID_ERR_US_INIT                 4553
#define NID_ERR_US_AREA                 4554 /* area 000 or above the area count */
#define NID_ERR_US_AREA_NOT_ISSUED      4555
#define NID_ERR_US_GROUP                4556
#define NID_ERR_US_SERIAL               4557 /* serial 0000 or a known invalid number */
#define NID_ERR_US_EDITIONS             4558 /* both edition options set */
#define NID_ERR_US_EXHAUSTED            4559 /* no unused number left in any area the
                                                reissue mask or the random method may
                                                draw from */
/* Canada (block from 4578). */
#define NID_ERR_CA_INIT                 4578
#define NID_ERR_CA_FIRST_EIGHT          4579 /* number begins with 8 */
#define NID_ERR_CA_NO_RESULT            4580 /* masking found no number without a group
                                                000 within its bound of rounds */

#endif
