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

#endif
