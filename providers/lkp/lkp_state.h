// State of one lookup instance (the "Lookup Control block") and the
// routines that share it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "VRAXDataCnv.h"
#include "VRAXOS.h"
#include "kel/kit.h"
#include "kel_lds.h"

namespace kel::lkp {

using kit::Report;
using kit::Token;
inline constexpr int32_t kBlockSize = 4096;
inline constexpr int32_t kDefaultMemoryBlocks = 8;
inline constexpr int32_t kPathRoom = 1004;
// Keep flags of a replacement column.
inline constexpr uint32_t kKeepNull = 0x01, kKeepBlank = 0x02, kKeepEmpty = 0x04;

// The seven fixed sequence numbers, in operand order 0x1A24..0x1A2A.
enum Fixed { kSingleNull, kSingleBlank, kSingleEmpty, kAllNull, kAllBlank, kAllEmpty, kMixed, kFixedCount };
// Compiled formats: native date, time, the timestamp work text, the
// timestamp work text without fraction, and the source format of
// character timestamp columns.
enum FormatSlot { kFmtDate, kFmtTime, kFmtTimestamp, kFmtTimestampNoFraction, kFmtSource, kFmtCount };


struct ConvertPair {
    uint8_t rowSide;      // 1: convert the row value through work text
    uint8_t lookupSide;   // 1: convert the lookup value through work text
    ColumnValue *value;   // the row's value for the current row
    ConvertPair *next;
};

struct CacheBlock {
    int32_t number;
    uint8_t *buffer;
    CacheBlock *next;
};

struct KeyNode {
    uint8_t *image;
    int32_t block;
    int32_t row;
    KeyNode *left;
    KeyNode *right;
};

struct KeyIndex {
    int32_t imageSize;
    int32_t count;
    uint8_t *image;
    KeyNode *root;
};

struct LookupCache {
    uint8_t fileMode;
    uint8_t endOfRows;
    int32_t blocksMade;
    int32_t memoryBlocks;
    int32_t rowsPerBlock;
    int32_t rowSize;
    int32_t blockSize;
    int32_t nextBlock;
    int32_t rowsInBlock;
    uint32_t rows;
    CacheBlock *memory;
    const char *folder;      // folder of the overflow file (the instance's)
    char filePath[kPathRoom + 32];  // the overflow file once made
    FILE *file;
    CacheBlock *current;
    int32_t writePos;
    KeyIndex *keys;
    CacheBlock fileWrite;
    CacheBlock fileRead;
};

struct DataSource {
    VRAXLDSEnvInitFn envInit;
    VRAXLDSConnectFn connect;
    VRAXLDSDisconnectFn disconnect;
    VRAXLDSGetColInfoFn getColInfo;
    VRAXLDSGetDataFn getData;
    VRAXLDSCloseFetchFn closeFetch;
    VRAXLDSGetInfoFn getInfo;
    VRAXLDSEnvTermFn envTerm;
};

struct LkpState {
    uint8_t keepOnMiss;
    uint8_t connected;
    uint8_t envReady;
    uint8_t randomLoaded;
    int16_t searchCount;
    int16_t replaceCount;
    int32_t handle;
    int32_t workSize;
    int32_t hashSize;
    int32_t sourceFormatLength;
    int32_t cacheSize;
    uint32_t hashSeed;
    uint32_t hashModulus;
    uint32_t options;
    uint32_t randomLimit;
    int32_t fixed[kFixedCount];
    int32_t formatAux;
    VRAXLibHandle library;
    char *libraryName;
    kel_utf16 *trimSet;
    LookupColumn *replace;
    LookupColumn *search;
    LookupColumn sequence;
    ConvertPair *searchPairs;
    ConvertPair *replacePairs;
    kel_utf16 *work;
    uint8_t *hash;
    const kel_utf16 *sequenceName;
    VRAXFormatEntry *formats[kFmtCount];
    int32_t formatCounts[kFmtCount];
    const kel_utf16 *sourceFormat;
    LookupCache *randomCache;
    LookupCache *lookupCache;
    char *cacheFolder;
    DataSource lds;
};

bool IsHash(const LkpState *b);
bool IsRandom(const ControlBlock *cb);

// ---- release (lkp_release.cpp) --------------------------------------------------------
void FreeBlock(LkpState *b);
void FreeColumns(LookupColumn *list);
template <typename T>
inline void FreeChain(T *p) {
    while (p) {
        T *next = p->next;
        std::free(p);
        p = next;
    }
}

// ---- Init pieces ---------------------------------------------------------------------
int32_t InitInstance(ControlBlock *cb, InitBlock *ib);
int32_t MakeColumnLists(ControlBlock *cb, InitBlock *ib, LkpState *b,
                        const kel_utf16 *replaceList);
int32_t ApplyKeepLists(ControlBlock *cb, LkpState *b, const kel_utf16 *lists[3]);
int32_t BindDataSource(ControlBlock *cb, InitBlock *ib, LkpState *b);
void ReleaseDataSource(LkpState *b);
int32_t BindConversions(ControlBlock *cb, LkpState *b);
int32_t MakeBuffers(ControlBlock *cb, LkpState *b);
int32_t SetUpHash(ControlBlock *cb, InitBlock *ib, LkpState *b);

// ---- cache (lkp_cache.cpp) -----------------------------------------------------------
// Makes a cache of memoryBlocks blocks for rows of the replacement columns;
// keyColumns (may be null) gets a key index.
int32_t MakeCache(ControlBlock *cb, LkpState *b, int32_t memoryBlocks,
                  const LookupColumn *keyColumns, LookupCache **out);
void FreeCache(LookupCache *cache);
int32_t WriteToCache(const LookupColumn *row, LookupCache *cache, bool growInMemory);
int32_t CacheAddKey(const LookupColumn *keys, KeyIndex *index, int32_t block, int32_t row);
int32_t CacheFindKey(const LookupColumn *keys, KeyIndex *index, int32_t *block, int32_t *row);
int32_t CacheGetMemBlock(LookupCache *cache, int32_t block, uint8_t **buffer);
int32_t CacheReadRow(const LookupCache *cache, const uint8_t *buffer, int32_t block, int32_t row,
                     LookupColumn *columns);
int32_t CurrentBlockNumber(const LookupCache *cache);

// ---- lookups (lkp_methods.cpp) -------------------------------------------------------
int32_t PlainLookup(ControlBlock *cb, LkpState *b, int32_t row);
int32_t HashLookup(ControlBlock *cb, LkpState *b, int32_t row);
int32_t GetHashValue(ControlBlock *cb, LkpState *b, int32_t *sequence, int32_t row);
void StoreSequence(LkpState *b, int32_t number);
int32_t LoadRandomCache(ControlBlock *cb, LkpState *b);
int32_t RandomLookup(ControlBlock *cb, LkpState *b, int32_t row);

// ---- service (lkp_service.cpp, lkp_values.cpp) ----------------------------------------
int32_t ServiceRows(ControlBlock *cb, LkpState *b, uint16_t method, RowSet *rowSet);
// Search values of a row into the search columns; blank/empty counted for
// the hash lookup. 0 or the code of a row error (already reported).
int32_t ConvertSearchValues(ControlBlock *cb, LkpState *b, int32_t row, int *blank,
                            int *empty, ColumnValue **failed);
// Writes the replacement values into the row. 0 or a row error code.
int32_t WriteReplacements(ControlBlock *cb, LkpState *b, int32_t row,
                          ColumnValue **failed);
void KeepAll(const ControlBlock *cb, LkpState *b);

}  // namespace kel::lkp
