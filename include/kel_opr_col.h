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

/* Result codes of the column transform provider (5632..5671). Row codes go
 * to the value's status; the others are returned by Init, Service, GetInfo
 * and Terminate. Every one is also recorded in the instance's error list. */
#define KEL_COL_ERR_ALLOC               5632 /* memory for state, copy items, literals, seed text or work buffer */
#define KEL_COL_ERR_METHOD              5633 /* method neither mask nor default */
#define KEL_COL_ERR_DATATYPE            5634 /* source data type not supported */
#define KEL_COL_ERR_METHOD_TWICE        5635 /* VRAX_OPR_METHOD given twice */
#define KEL_COL_ERR_MASK_TWICE          5636 /* VRAX_OPR_COL_MASK given twice */
#define KEL_COL_ERR_SOURCE_TOO_LONG     5637 /* row: wide source text does not fit the work buffer */
#define KEL_COL_ERR_SEED_TWICE          5638 /* more than one seed operand */
#define KEL_COL_ERR_COPY_TWICE          5639 /* VRAX_OPR_COL_COPY given twice */
#define KEL_COL_ERR_FIXEDLEN_TWICE      5640 /* VRAX_OPR_COL_FIXEDLEN given twice */
#define KEL_COL_ERR_NUMTEXT_TWICE       5641 /* VRAX_OPR_COL_NUMTEXT given twice */
#define KEL_COL_ERR_CHARSET_TWICE       5642 /* VRAX_OPR_COL_CHARSET given twice */
#define KEL_COL_ERR_RESULT_TOO_LONG     5643 /* row: masked text does not fit the target's room */
#define KEL_COL_ERR_SEED_QUOTE          5644 /* quoted seed text without closing quote */
#define KEL_COL_ERR_SEED_ENV_NOT_SET    5645 /* seed environment variable not set */
#define KEL_COL_ERR_COPY_PARENS         5646 /* copy parameter: unbalanced parentheses */
#define KEL_COL_ERR_COPY_COMMA          5647 /* copy parameter: item without comma */
#define KEL_COL_ERR_COPY_QUOTES         5648 /* copy parameter: odd number of double quotes */
#define KEL_COL_ERR_COPY_START          5649 /* copy parameter: start not a number of 1 or more */
#define KEL_COL_ERR_COPY_LENGTH         5650 /* copy parameter: length not a number of 1 or more */
#define KEL_COL_ERR_COPY_ORDER          5651 /* copy parameter: items overlap or descend */
#define KEL_COL_ERR_COPY_EMPTY_LITERAL  5652 /* copy parameter: empty literal */
#define KEL_COL_ERR_COPY_LONG_LITERAL   5653 /* copy parameter: literal longer than its item */
#define KEL_COL_ERR_COPY_BEYOND_WORK    5654 /* last copy item ends beyond the work buffer */
#define KEL_COL_ERR_KEEPLEN_FIXEDLEN    5655 /* keep-length mask with a fixed length */
#define KEL_COL_ERR_MASK_VALUE          5656 /* mask operand value not valid */
#define KEL_COL_ERR_NO_MASK             5657 /* mask operand missing */
#define KEL_COL_ERR_NO_ROWS             5658 /* empty row set */
#define KEL_COL_ERR_NO_VALUE            5659 /* row: no value at the source index */
#define KEL_COL_ERR_DEST_NULL           5660 /* row: destination buffer null */
#define KEL_COL_ERR_SOURCE_NULL         5661 /* row: source null */
#define KEL_COL_ERR_NO_STATE            5662 /* instance without provider state */
#define KEL_COL_STATUS_BLANK            5663 /* row: blank source copied unchanged (information) */
#define KEL_COL_ERR_CHARSET_SYNTAX      5664 /* character set syntax */
#define KEL_COL_ERR_CHARSET_UPPER       5665 /* upper-case suffix with small letters in the set */
#define KEL_COL_ERR_BINARY_TWICE        5666 /* VRAX_OPR_COL_BINARY given twice */
#define KEL_COL_ERR_BINARY_FIXEDLEN     5667 /* binary mode with a fixed length */
#define KEL_COL_ERR_BINARY_COPY         5668 /* binary mode with a copy parameter */
#define KEL_COL_ERR_BINARY_CHARSET      5669 /* binary mode with a character set */
#define KEL_COL_ERR_BINARY_NUMTEXT      5670 /* binary mode with numeric text mode */
#define KEL_COL_ERR_FEW_VALUES          5671 /* first row has no value at the source index */

#endif
