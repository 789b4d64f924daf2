/*
 * kel_lds.h - the lookup data source interface.
 *
 * A lookup data source library exports the eight VRAXLDS* entry points
 * below; the lookup provider (LKP) loads it by the file name given in
 * VRAX_OPR_LKP_LDS_LIBRARY and reads replacement values from one table
 * through it. libVRAXLDSTRXLib is the SQL implementation (unixODBC). The
 * records are plain structures shared by the provider and any such library;
 * result codes (KEL_LDS_ERR_*) are in kel_opr_lkp.h.
 *
 * Call order: VRAXLDSEnvInit, VRAXLDSConnect, VRAXLDSGetColInfo (once per
 * column list), VRAXLDSGetData and VRAXLDSCloseFetch (many times),
 * VRAXLDSDisconnect, VRAXLDSEnvTerm. VRAXLDSEnvInit and VRAXLDSEnvTerm are
 * counted: the library's process-wide state lives from the first
 * VRAXLDSEnvInit to the matching last VRAXLDSEnvTerm.
 *
 * Valid C99 and C++.
 */
#ifndef KEL_LDS_H
#define KEL_LDS_H

#include <stdint.h>

#include "kel_provider.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One column taking part in a query. */
typedef struct LookupColumn {
    uint8_t isNull;              /* 1: the value is NULL (caller for WHERE columns, library for fetched) */
    int32_t bufferLength;        /* bytes of data */
    int32_t status;              /* library: 6172/6174 when not fetched, 6162/6170/6146 when not described */
    int32_t requiredLength;      /* library (GetColInfo): buffer bytes the column needs */
    int32_t ordinal;             /* library (GetColInfo): 1-based position in the table */
    int32_t valueIndex;          /* provider-private: index of the row value */
    uint32_t keepFlags;          /* provider-private: keep rules */
    ColumnDesc *rowColumn;       /* provider-private: the row's column */
    ColumnDesc *lookupColumn;    /* lookup table column: name read; type, length, precision, scale written */
    void *data;                  /* value buffer */
    struct LookupColumn *next;   /* next column; null ends the list */
} LookupColumn;

/* One row to fetch. */
typedef struct LdsRow {
    int16_t reserved;            /* set to 1 by the provider; ignored */
    LookupColumn *columns;       /* columns to fill, in select-list order */
    struct LdsRow *next;         /* next row to fill, or null */
} LdsRow;

/* Column names: an unquoted name is a plain identifier (letters, digits, "_"
 * and "$", not starting with a digit) and matches the table's column of that
 * name in any case; a name in double quotes ("" inside for one quote) matches
 * exactly. The same rules hold for the table and schema operands. */

typedef int32_t (*VRAXLDSEnvInitFn)(void);
typedef int32_t (*VRAXLDSConnectFn)(ControlBlock *cb, int32_t *handle, Operand *operands,
                                    int16_t operandCount);
typedef int32_t (*VRAXLDSDisconnectFn)(int32_t handle);
typedef int32_t (*VRAXLDSGetColInfoFn)(int32_t handle, LookupColumn *columns, int16_t count,
                                       Operand *operands, int16_t operandCount);
typedef int32_t (*VRAXLDSGetDataFn)(int32_t handle, LookupColumn *where, LdsRow *rows,
                                    int32_t reserved1, int32_t reserved2, int32_t maxRows,
                                    uint8_t continueFetch, int32_t *rowCount);
typedef int32_t (*VRAXLDSCloseFetchFn)(int32_t handle);
typedef int32_t (*VRAXLDSGetInfoFn)(void);
typedef int32_t (*VRAXLDSEnvTermFn)(void);

/* The entry points of libVRAXLDSTRXLib (resolved by name at run time). */
KEL_EXPORT int32_t VRAXLDSEnvInit(void);
KEL_EXPORT int32_t VRAXLDSConnect(ControlBlock *cb, int32_t *handle, Operand *operands,
                                  int16_t operandCount);
KEL_EXPORT int32_t VRAXLDSDisconnect(int32_t handle);
KEL_EXPORT int32_t VRAXLDSGetColInfo(int32_t handle, LookupColumn *columns, int16_t count,
                                     Operand *operands, int16_t operandCount);
KEL_EXPORT int32_t VRAXLDSGetData(int32_t handle, LookupColumn *where, LdsRow *rows,
                                  int32_t reserved1, int32_t reserved2, int32_t maxRows,
                                  uint8_t continueFetch, int32_t *rowCount);
KEL_EXPORT int32_t VRAXLDSCloseFetch(int32_t handle);
KEL_EXPORT int32_t VRAXLDSGetInfo(void);
KEL_EXPORT int32_t VRAXLDSEnvTerm(void);

#ifdef __cplusplus
}
#endif
#endif /* KEL_LDS_H */
