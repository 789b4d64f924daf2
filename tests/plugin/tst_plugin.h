/* Test-only provider plug-in (libKELTSTPrvLib and its variants): lets the
 * framework tests drive the registry, the entry-point table, the instance
 * life cycle and the error lists through the real exports. Its behaviour is
 * chosen by operands of its own range. C99 + C++. */
#ifndef KEL_TST_PLUGIN_H
#define KEL_TST_PLUGIN_H

#include "kel_provider.h"

/* Operands (value): */
#define TST_OPR_FAIL_INIT      0x1F01 /* Init adds an error (token COLNAME "TSTCOL") and returns the value */
#define TST_OPR_FAIL_TERMINATE 0x1F02 /* the first Terminate returns the value; the next succeeds */
#define TST_OPR_SERVICE_ERROR  0x1F03 /* Service adds one error of this code per unprocessed row */

/* Row errors of Service carry these tokens: VRAX_TOKID_COLINDEX (16-bit
 * source index) and VRAX_TOKID_SRCDATA (the source bytes as narrow text). */

/* GetInfo request: a TstSnapshot of the ControlBlock as Init saw it, plus
 * counters of the library. */
#define TST_INFO_SNAPSHOT 0xEF1

#define TST_MAX_COLUMNS 8
#define TST_NAME_UNITS 64

typedef struct TstSnapshot {
    uint8_t separateDest;
    uint8_t customLibrary;
    int16_t flags;
    int16_t method;
    int16_t traceFlags;
    int16_t sourceCount;
    int16_t switchKind;
    int32_t switchValue;
    uint8_t hasSwitchText;
    kel_utf16 switchText[TST_NAME_UNITS];
    int16_t errorLimit;
    int16_t sourceIndexes[TST_MAX_COLUMNS]; /* first sourceCount entries */
    uint8_t sourceIsColumnCopy;            /* every SourceRef points at the right copy */
    int16_t columnCount;                   /* copies reachable through columns */
    uint8_t hasConvert[TST_MAX_COLUMNS];
    kel_utf16 columnNames[TST_MAX_COLUMNS][TST_NAME_UNITS];
    int32_t initCalls;                     /* Init calls since the library was loaded */
    int32_t liveInstances;                 /* instances of this library not terminated */
} TstSnapshot;

#endif
