// State of one hash instance and the routines that share it.
#pragma once

#include <cstdint>

#include "VRAXDataCnv.h"
#include "kel/kit.h"

namespace kel::hash {

using kit::Report;
using kit::Token;

// Seed methods.
enum : uint8_t { kSeedNone = 0, kSeedValue = 1, kSeedEnv = 2, kSeedTime = 4, kSeedColumn = 8 };

// Positions of the seven fixed values.
enum FixedValue {
    kSingleNull, kSingleBlank, kSingleEmpty, kAllNull, kAllBlank, kAllEmpty, kMixed, kFixedCount
};

// Compiled formats, each made on first need.
enum FormatSlot { kFormatDate, kFormatTime, kFormatIsoTimestamp, kFormatUser, kFormatCount };

inline constexpr int kUserFormatUnits = 104;
inline constexpr int kUserFormatMaxChars = 100;
inline constexpr int kUserFormatEntries = 100;
// Width of text columns declared without a length.
inline constexpr int32_t kDefaultTextWidth = 2048;

// What a source column holds in the current row.
enum class SourceKind : uint8_t { Text, Null, Blank, Empty };

struct HashSourceColumn {
    uint32_t capacity;      // bytes of work text (twice the width)
    int32_t length;         // characters of work text in the current row
    kel_utf16 *work;        // capacity + 2 bytes
    int32_t width;          // characters
    int16_t index;          // column index in the row
    ColumnDesc *column;
    HashSourceColumn *next;
};

struct ColumnRef {
    int16_t index;
    ColumnDesc *column;
};

struct HashState {
    int32_t formatAux;
    int16_t sourceCount;
    uint8_t seedMethod;
    kel_utf16 separator;
    uint32_t totalWorkChars;
    uint32_t options;
    uint32_t seed;
    int32_t fixed[kFixedCount];
    int32_t formatSizes[kFormatCount];
    kel_utf16 *removeSet;
    HashSourceColumn *sources;
    ColumnRef *dest;
    ColumnRef *seedColumn;
    VRAXFormatEntry *formats[kFormatCount];
    int32_t formatCounts[kFormatCount];
    uint64_t maximum;
    kel_utf16 userFormat[kUserFormatUnits];
};

void FreeState(HashState *state);
int32_t CheckColumn(ControlBlock *cb, const ColumnRef *ref);
// First column of the instance whose name equals name (at most 256 units).
int32_t FindColumn(const ControlBlock *cb, int16_t columnCount, const kel_utf16 *name,
                   ColumnRef *out);
// Compiles format into the slot unless it is there already.
int32_t EnsureFormat(ControlBlock *cb, HashState *state, FormatSlot slot,
                     const kel_utf16 *format, int32_t entries);

int32_t ServiceRows(ControlBlock *cb, HashState *state, RowSet *rowSet);
int32_t InitInstance(ControlBlock *cb, InitBlock *ib);
// Composes the row's source texts into bytes and hashes them into 1..max.
int32_t GetHashValue(const HashState *state, uint8_t *compose, int32_t room, uint64_t *result);
// Writes a fixed value or a hash into the destination value.
int32_t WriteOutput(const HashState *state, ColumnValue *value, uint8_t separateDest,
                    bool hashed, int32_t fixed, uint64_t hash);

}  // namespace kel::hash
