/*
 * kel_provider.h - the one header a KEL host includes.
 *
 * Records exchanged between the host, the framework library KELProvider10 and
 * every provider plug-in, the eleven framework exports, the provider entry
 * points, result codes, service methods, information requests, data-type
 * codes, token ids and the operand ids and flag values of the framework and
 * of every built-in provider.
 *
 * Valid C99 and C++. All text inside the system is UTF-16 (kel_utf16 units)
 * unless a field says otherwise. Chains (operands, column descriptors, rows,
 * values, details records) are walked by taking the record named by `next`,
 * or the next element of the caller's array when `next` is null, exactly as
 * many times as the chain's count says.
 */
#ifndef KEL_PROVIDER_H
#define KEL_PROVIDER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  define KEL_EXPORT __declspec(dllexport)
#else
#  define KEL_EXPORT __attribute__((visibility("default")))
#endif

/* One UTF-16 code unit. */
typedef uint16_t kel_utf16;

/* 32-bit handle of a service instance; the first one of a process is 0x10000001. */
typedef uint32_t SvcToken;
#define KEL_TOKEN_BASE  0x10000000u
#define KEL_TOKEN_FIRST 0x10000001u

/* ------------------------------------------------------------------------ */
/* Records                                                                  */
/* ------------------------------------------------------------------------ */

struct ColumnDesc;

/* Conversion between a column's type and a provider's work text:
 * (source, pointer to source length, destination, destination size in bytes,
 *  pointer to length produced, column or null) -> 0, 30 (source empty), -1 or
 * another code. Lengths are bytes for column values and characters for work
 * text. */
typedef int32_t (*KELConvertFn)(const void *src, int32_t *srcLength, void *dst,
                                int32_t dstSize, int32_t *outLength,
                                const struct ColumnDesc *column);

typedef struct Operand {
    uint16_t id;              /* operand id */
    int32_t value;            /* numeric value; flags etc. read from low 16 bits */
    const kel_utf16 *text;    /* zero-terminated text, or null */
    struct Operand *next;     /* next operand, or null (then the array's next) */
} Operand;

typedef struct ConvertBlock {
    uint8_t srcOption;        /* option code of the source-side conversion */
    KELConvertFn toWork;      /* column type -> work text */
    uint8_t dstOption;        /* option code of the destination-side conversion */
    KELConvertFn fromWork;    /* work text -> column type */
    void *format;             /* compiled date/time format, or null */
    int32_t formatCount;      /* number of entries of format */
} ConvertBlock;

#define KEL_COLUMN_NAME_UNITS 256

typedef struct ColumnDesc {
    int16_t dataType;                     /* data-type code (KEL_DT_...) */
    int32_t length;                       /* characters (bytes for narrow text) */
    int32_t precision;                    /* precision of decimal columns */
    int16_t scale;                        /* digits after the point */
    ConvertBlock *convert;                /* the column's ConvertBlock, or null */
    kel_utf16 name[KEL_COLUMN_NAME_UNITS];/* zero-terminated column name */
    struct ColumnDesc *next;              /* next descriptor, or null */
} ColumnDesc;

typedef struct InitBlock {
    uint8_t separateDest;     /* 1: every value has its own destination buffer */
    int16_t operandCount;
    int16_t columnCount;
    Operand *operands;
    ColumnDesc *columns;
} InitBlock;

typedef struct SourceRef {
    int16_t index;            /* 0-based column index */
    ColumnDesc *column;       /* the framework's copy of the column */
    struct SourceRef *next;
} SourceRef;

struct ControlBlock;
struct RowSet;
struct DetailsRecord;

typedef int32_t (*KELInitFn)(struct ControlBlock *, InitBlock *);
typedef int32_t (*KELServiceFn)(uint16_t method, struct ControlBlock *, struct RowSet *);
typedef int32_t (*KELTerminateFn)(struct ControlBlock *);
typedef int32_t (*KELGetDetailsFn)(struct DetailsRecord *);
typedef int32_t (*KELGetErrorMsgFn)(void);
typedef int32_t (*KELGetInfoFn)(struct ControlBlock *, uint16_t request, void *buffer,
                                uint32_t *size);

typedef struct EntryTable {
    KELInitFn Init;
    KELServiceFn Service;
    KELTerminateFn Terminate;
    KELGetDetailsFn GetDetails;
    KELGetErrorMsgFn GetErrorMsg;
    KELGetInfoFn GetInfo;     /* null when the provider lacks it */
} EntryTable;

typedef struct ErrorToken {
    int32_t id;               /* VRAX_TOKID_...; 0 = free slot */
    kel_utf16 *text;          /* zero-terminated text, or null */
} ErrorToken;

typedef struct ErrorEntry {
    int16_t tokenCount;
    int32_t code;
    int32_t row;              /* 1-based; 0 outside rows */
    struct ErrorEntry *next;  /* null in a copy delivered by Provider_GetError */
    ErrorToken tokens[1];     /* tokenCount slots (at least one) */
} ErrorEntry;

typedef struct ErrorList {
    ErrorEntry *first;
    ErrorEntry *last;
    int16_t count;
    int32_t largest;          /* bytes the host needs for Provider_GetError */
    int32_t current;          /* bytes of the newest entry so far */
} ErrorList;

typedef struct ControlBlock {
    uint8_t separateDest;
    uint8_t customLibrary;    /* 1: library loaded under a caller-given name */
    int16_t flags;            /* VRAX_OPR_FLAGS */
    int16_t method;           /* default service method */
    int16_t traceFlags;       /* VRAX_OPR_TRACE_FLAGS */
    int16_t sourceCount;
    uint32_t svcToken;        /* 0 while Init runs */
    ColumnDesc *columns;      /* the framework's copies */
    EntryTable *entries;
    void *provider;           /* the provider's own state */
    int16_t switchKind;       /* 0, 0x1001, 0x1003, 0x1004 or 0x1005 */
    int32_t switchValue;
    kel_utf16 *switchText;
    /* first source column, laid out like a SourceRef */
    int16_t sourceIndex;      /* -1 while unset */
    ColumnDesc *sourceColumn;
    SourceRef *sourceList;    /* second and later sources */
    int16_t errorLimit;       /* 0 or less: no limit */
    ErrorList *errors;
} ControlBlock;

typedef struct ColumnValue {
    uint8_t srcNull;
    uint8_t dstNull;
    int32_t srcLength;        /* bytes of source data */
    int32_t dstLength;        /* in: capacity of dstData; out: bytes written */
    int32_t status;           /* 0, 74/75 passed on, or an error code */
    void *srcData;
    void *dstData;
    struct ColumnValue *next;
} ColumnValue;

typedef struct RowDefine {
    uint8_t processed;
    uint8_t failed;
    int16_t valueCount;
    ColumnValue *values;
    struct RowDefine *next;
} RowDefine;

typedef struct RowSet {
    int32_t rowCount;
    int32_t currentRow;
    RowDefine *rows;
} RowSet;

#define KEL_DETAILS_NAME_UNITS 51
#define KEL_DETAILS_DESC_UNITS 514

typedef struct DetailsRecord {
    char eyeCatcher[4];                         /* "ZQRT", no terminator */
    uint8_t field1;                             /* 0 */
    uint8_t field2;                             /* 1 */
    uint16_t field3;                            /* 1 */
    uint16_t field4;                            /* left as the caller set it */
    uint16_t field5;                            /* 0 */
    uint16_t field6;                            /* 1 */
    kel_utf16 displayName[KEL_DETAILS_NAME_UNITS];
    kel_utf16 description[KEL_DETAILS_DESC_UNITS];
    struct DetailsRecord *next;
} DetailsRecord;

/* ------------------------------------------------------------------------ */
/* Framework exports                                                        */
/* ------------------------------------------------------------------------ */

/* Sizes (in UTF-16 units, terminator included) of the three output buffers of
 * Provider_GetFormattedErrorMsg. Longer texts are cut to fit. */
#define KEL_MSG_SOURCE_UNITS  513
#define KEL_MSG_MESSAGE_UNITS 4096
#define KEL_MSG_DETAIL_UNITS  1539

/* Starts the framework. The message catalogue VRAXErrMsgs_EN.xml is read from
 * the folder of operand VRAX_OPR_MSG_DIR (its text ends with the separator:
 * "/opt/kel/lib/"). Without that operand the catalogue is looked for in the
 * current folder first, then in the folder of libKELProvider10.so, where an
 * installed or built tree keeps it. */
KEL_EXPORT int32_t Provider_FrmwInit(Operand *operands, int16_t operandCount);
KEL_EXPORT int32_t Provider_FrmwTerm(void);
/* Opens an instance of a provider. A built-in provider's short name (NID, EML,
 * CCN, COL, HASH, AGE, LKP) is recognised in any case ("ccn", "Ccn") and
 * loads the library of the upper-case name, libKELCCNPrvLib; any other name
 * is loaded exactly as given. Libraries are searched in the folders of
 * KEL_PROVIDER_PATH, then beside libKELProvider10.so. */
KEL_EXPORT int32_t Provider_Init(SvcToken *token, const char *providerName,
                                 InitBlock *initBlock, uint8_t reuse);
KEL_EXPORT int32_t Provider_Service(SvcToken token, uint16_t method, int32_t reserved,
                                    RowSet *rowSet);
KEL_EXPORT int32_t Provider_Term(SvcToken token);
KEL_EXPORT int32_t Provider_GetInfo(SvcToken token, uint16_t request, void *buffer,
                                    uint32_t *size);
/* With records null, writes 7 (the number of built-in providers) to count.
 * Otherwise fills at most *count records; the number actually filled is not
 * reported: a record that was filled carries the eye-catcher "ZQRT", so a host
 * zeroes its records first and counts those that carry it. */
KEL_EXPORT int32_t Provider_Enumerate(DetailsRecord *records, int16_t *count);
KEL_EXPORT int32_t Provider_GetErrorCount(SvcToken token, int16_t *count, int32_t *largestSize);
/* buffer must hold at least the largest size reported by Provider_GetErrorCount. */
KEL_EXPORT int32_t Provider_GetError(SvcToken token, void *buffer);
/* source: KEL_MSG_SOURCE_UNITS units; message: KEL_MSG_MESSAGE_UNITS units;
 * detail: KEL_MSG_DETAIL_UNITS units. */
KEL_EXPORT int32_t Provider_GetFormattedErrorMsg(const ErrorEntry *entry, void *reserved,
                                                 kel_utf16 *source, kel_utf16 *message,
                                                 kel_utf16 *detail);
KEL_EXPORT int32_t Provider_TermErrors(SvcToken token);

/* ------------------------------------------------------------------------ */
/* Service methods and information requests                                 */
/* ------------------------------------------------------------------------ */

#define VRAX_METHOD_MASK    0x1406
#define VRAX_METHOD_RANDOM  0x1407
#define VRAX_METHOD_DEFAULT 0x1408

#define VRAX_INFO_SOURCE_COLS 0xE01
#define VRAX_INFO_TARGET_COL  0xE02

/* ------------------------------------------------------------------------ */
/* Data-type codes                                                          */
/* ------------------------------------------------------------------------ */

#define KEL_DT_CHAR             1   /* narrow text, fixed length, no terminator */
#define KEL_DT_VARCHAR          2   /* narrow: 16-bit length, then the bytes */
#define KEL_DT_CHARZ            3   /* narrow, zero-terminated */
#define KEL_DT_WCHAR            4   /* wide text, fixed length */
#define KEL_DT_WVARCHAR         5   /* wide: 16-bit length in bytes, then the characters */
#define KEL_DT_WCHARZ           6   /* wide, zero-terminated */
#define KEL_DT_INT64            7
#define KEL_DT_UINT64           8
#define KEL_DT_INT32            9
#define KEL_DT_UINT32           10
#define KEL_DT_DECIMAL          13  /* decimal number as ASCII text, zero-terminated */
#define KEL_DT_DATE             14  /* {int16 year; uint16 month; uint16 day} */
#define KEL_DT_TIME             15  /* {uint16 hour; uint16 minute; uint16 second} */
#define KEL_DT_TIMESTAMP        16  /* {int16 year; uint16 month, day, hour, minute, second; uint32 fraction (ns)} */
#define KEL_DT_DATE_CHARZ       17  /* date/timestamp as narrow text, zero-terminated */
#define KEL_DT_DATE_WCHARZ      18  /* date/timestamp as wide text, zero-terminated */
#define KEL_DT_DOUBLE           19
#define KEL_DT_FLOAT            20
#define KEL_DT_INT16            21
#define KEL_DT_UINT16           22
#define KEL_DT_INT8             23
#define KEL_DT_UINT8            24
#define KEL_DT_DATE_CHAR        25  /* date as narrow text, fixed length */
#define KEL_DT_DATE_VARCHAR     26  /* date as narrow text, varying length */
#define KEL_DT_DATE_WCHAR       27  /* date as wide text, fixed length */
#define KEL_DT_DATE_WVARCHAR    28  /* date as wide text, varying length */
#define KEL_DT_NUMERIC          101 /* SQL_NUMERIC_STRUCT layout in a 50-byte working form:
                                       uint8 precision; int8 scale; uint8 sign (1 = positive);
                                       uint8 val[16] little-endian magnitude */

/* ------------------------------------------------------------------------ */
/* Token ids                                                                */
/* ------------------------------------------------------------------------ */

#define VRAX_TOKID_DATATYPE          1
#define VRAX_TOKID_PROVIDER          2
#define VRAX_TOKID_METHOD            3
#define VRAX_TOKID_COLNAME           4
#define VRAX_TOKID_SRCDATA           5
#define VRAX_TOKID_ROW_COUNT         6
#define VRAX_TOKID_ROWS_LIST         7
#define VRAX_TOKID_COLINDEX          8
#define VRAX_TOKID_ROWDEFINE_COUNT   9
#define VRAX_TOKID_MASK              10
#define VRAX_TOKID_YEAR              11
#define VRAX_TOKID_MONTH             12
#define VRAX_TOKID_DAY               13
#define VRAX_TOKID_WEEK              14
#define VRAX_TOKID_CENTURY           15
#define VRAX_TOKID_DSTDATA           16
#define VRAX_TOKID_SRC_DATATYPE      17
#define VRAX_TOKID_DST_DATATYPE      18
#define VRAX_TOKID_SRCFORMAT         19
#define VRAX_TOKID_OPERAND_LIST      20
#define VRAX_TOKID_OPERAND_COUNT     21
#define VRAX_TOKID_COL_LIST          22
#define VRAX_TOKID_COL_COUNT         23
#define VRAX_TOKID_SRC_COLTYPE       24
#define VRAX_TOKID_SRC_COLLIST       25
#define VRAX_TOKID_FLAG              26
#define VRAX_TOKID_INFO_REQUEST      27
#define VRAX_TOKID_BUFFER_SIZE       28
#define VRAX_TOKID_LIB_NAME          29
#define VRAX_TOKID_PROC_NAME         30
#define VRAX_TOKID_ENV_VARIABLE      31
#define VRAX_TOKID_ENV_VALUE         32
#define VRAX_TOKID_TRIMCHAR          33
#define VRAX_TOKID_SEED              34
#define VRAX_TOKID_SRCLEN            35
#define VRAX_TOKID_EXPSRCLEN         36
#define VRAX_TOKID_COUNTRY           37
#define VRAX_TOKID_SEP               38
#define VRAX_TOKID_NAME1_COLINDEX    39
#define VRAX_TOKID_NAME2_COLINDEX    40
#define VRAX_TOKID_USERPRFX_LEN      41
#define VRAX_TOKID_DOMAIN_LEN        42
#define VRAX_TOKID_HASHSEED_LEN      43
#define VRAX_TOKID_TIMESTAMP         44
#define VRAX_TOKID_SRCDST            45
#define VRAX_TOKID_PATH              46
#define VRAX_TOKID_SQLSTATE          47
#define VRAX_TOKID_SQLCODE           48
#define VRAX_TOKID_SQLMESSAGE        49
#define VRAX_TOKID_COUNT             50

/* ------------------------------------------------------------------------ */
/* Framework and shared operands                                            */
/* Each operand definition carries a kind tag used by hosts that configure   */
/* operands by name: [text], [value] or [none] (presence only).              */
/* ------------------------------------------------------------------------ */

#define VRAX_OPR_SWITCH_LITERAL   0x1001 /* [text] */
#define VRAX_OPR_SWITCH_VALUE     0x1003 /* [value] */
#define VRAX_OPR_SWITCH_COLNAME   0x1004 /* [text] */
#define VRAX_OPR_SWITCH_EMPTY     0x1005 /* [none] */
#define VRAX_OPR_SOURCE_COLINDEX  0x1007 /* [value] */
#define VRAX_OPR_SOURCE_COLNAME   0x1008 /* [text] */
#define VRAX_OPR_FLAGS            0x100A /* [value] */
#define VRAX_OPR_METHOD           0x100B /* [value] */
#define VRAX_OPR_TRACE_FILE       0x100C /* [text] */
#define VRAX_OPR_TRACE_FLAGS      0x100D /* [value] */
#define VRAX_OPR_ERROR_LIMIT      0x1013 /* [value] */
#define VRAX_OPR_SOURCE_COLS      0x1015 /* [text] */
#define VRAX_OPR_MSG_DIR          0x1016 /* [text] */
#define VRAX_OPR_SOURCE_FORMAT    0x1017 /* [text] */
#define VRAX_OPR_DEST_FORMAT      0x1018 /* [text] */
#define VRAX_OPR_LANGUAGE         0x101A /* [value] */
#define VRAX_OPR_TRACE_OPTION     0x101B /* [value] */

#define VRAX_LANGUAGE_EN          0x140A

#define VRAX_FLAG_VALIDATE_INPUT  1
#define VRAX_FLAG_IGNORE_INVALID  2

/* Trace message types, also the bits of VRAX_OPR_TRACE_FLAGS. */
#define VRAX_TRACE_ERROR   1
#define VRAX_TRACE_WARNING 2
#define VRAX_TRACE_INFO    4
#define VRAX_TRACE_ALWAYS  8

/* ------------------------------------------------------------------------ */
/* Result codes of the framework and the common runtime                     */
/* ------------------------------------------------------------------------ */

#define KEL_OK                          0
#define KEL_ERR_ALLOC                   1
#define KEL_ERR_NO_OPERANDS             5
#define KEL_ERR_NO_COLUMNS              6
#define KEL_ERR_NO_SWITCH               7
#define KEL_ERR_NO_SOURCE               8
#define KEL_ERR_SOURCE_NO_VALUE         9
#define KEL_ERR_FLAGS_WITH_RANDOM       10
#define KEL_ERR_COLUMN_NOT_FOUND        12
#define KEL_ERR_TOKEN_DEST_NULL         13
#define KEL_ERR_PROVIDER_NAME_NULL      14
#define KEL_ERR_INITBLOCK_NULL          15
#define KEL_ERR_TOKEN_RANGE             16
#define KEL_ERR_ROWSET_NULL             17
#define KEL_ERR_TOKEN_UNKNOWN           18
#define KEL_ERR_REMOVE_NODE             20
#define KEL_ERR_ALLOC_SWITCH            23
#define KEL_ERR_ALLOC_COLUMN            24
#define KEL_ERR_ALLOC_CONVERT           25
#define KEL_ERR_NO_CONVERT_BLOCK        26
#define KEL_ERR_SOURCE_EMPTY            30
#define KEL_ERR_ENUMERATE_ARGS          46
#define KEL_ERR_ALLOC_SOURCEREF         47
#define KEL_ERR_COLUMN_NULL             48
#define KEL_ERR_DATATYPE_UNDEFINED      49
#define KEL_ERR_DISPLAY_TEXT_LENGTH     50
#define KEL_ERR_ALLOC_CATALOGUE_PATH    51
#define KEL_ERR_INSTANCE_EXISTS         53
#define KEL_ERR_COLLIST_PARSE           61
#define KEL_ERR_NO_GETINFO              62
#define KEL_ERR_INFO_UNSUPPORTED        63
#define KEL_ERR_INFO_BUFFER_SMALL       64
#define KEL_ERR_DISPLAY_DATE_FORMAT     65
#define KEL_ERR_ALLOC_ERRORLIST         68
#define KEL_ERR_NO_ERRORLIST            72
#define KEL_ERR_SOURCE_INDEX_RANGE      73
#define KEL_STATUS_PASSED_TEXT          74
#define KEL_STATUS_PASSED_NUMERIC       75
#define KEL_ERR_NOT_INITIALISED         76  /* framework never initialised, or ended */
#define KEL_ERR_NO_ERROR_ENTRY          77  /* Provider_GetError on an empty list */
#define KEL_ERR_NULL_ARGUMENT           78  /* error export: required pointer argument null */
#define KEL_ERR_ALREADY_INITIALISED     79  /* Provider_FrmwInit while initialised */
#define KEL_STATUS_PASSED_OTHER         255
#define KEL_ERR_CATALOGUE_INIT          1251
#define KEL_ERR_CATALOGUE_LOAD          1252
#define KEL_ERR_CATALOGUE_KEY           1254
#define KEL_ERR_CATALOGUE_FIELDS        1255
#define KEL_ERR_CATALOGUE_PREPARE       1256
#define KEL_ERR_CATALOGUE_NO_ENTRY      1257
#define KEL_ERR_CATALOGUE_FETCH         1258
#define KEL_ERR_CATALOGUE_CLOSE         1259
#define KEL_ERR_REG_ALLOC_PROVIDER      1538
#define KEL_ERR_REG_NO_CONTROLBLOCK     1539
#define KEL_ERR_REG_NO_NAME             1541
#define KEL_ERR_REG_ALLOC_INSTANCE      1544
#define KEL_ERR_INSTANCES_REGISTERED    1545
#define KEL_ERR_THBLK_REMAIN            1569
#define KEL_ERR_THBLK_EXISTS            1570
#define KEL_ERR_THBLK_ALLOC             1571

#ifdef __cplusplus
}
#endif

/* Operand ids, flag values and codes of the built-in providers. */
#include "kel_opr_ccn.h"
#include "kel_opr_nid.h"
#include "kel_opr_eml.h"
#include "kel_opr_hash.h"
#include "kel_opr_col.h"
#include "kel_opr_age.h"
#include "kel_opr_lkp.h"

#endif /* KEL_PROVIDER_H */
