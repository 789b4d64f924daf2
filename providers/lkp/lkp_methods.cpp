// The three lookups: plain (by the search values), hash (by a sequence
// number hashed from the search values) and random (a random row of the
// table, loaded once into the random cache).
#include <cstdlib>
#include <cstring>

#include "kel/common.h"
#include "lkp_state.h"

namespace kel::lkp {
namespace {

// Status a fetched replacement column may carry: a value that could not be
// fetched whole fails the lookup instead of passing on a cut value.
int32_t FetchStatus(LookupColumn *list) {
    // Returns the first nonzero status in list order, or 0 when all columns came whole or the list
    // is empty.
    for (LookupColumn *c = list; c; c = c->next)
        if (c->status != 0) return c->status;
    return 0;
}

// Run before each fetch so that a status left from an earlier row cannot fail this one.
void ClearStatus(LookupColumn *list) {
    for (LookupColumn *c = list; c; c = c->next) c->status = 0;
}

// Cache, then data source, then cache again: the shared path of the plain
// and the hash lookup. keys: the search columns or the sequence column.
int32_t KeyedLookup(ControlBlock *cb, LkpState *b, int32_t row, LookupColumn *keys,
                    const char *function, const char *blockText) {
    // With no lookup cache, every call goes to the data source and nothing is stored.
    LookupCache *cache = b->lookupCache;
    if (cache) {
        int32_t block = 0, number = 0;
        if (CacheFindKey(keys, cache->keys, &block, &number) == 0) {
            uint8_t *buffer = nullptr;
            int32_t rc = CacheGetMemBlock(cache, block, &buffer);
            if (rc == 0) rc = CacheReadRow(cache, buffer, block, number, b->replace);
            if (rc != 0) Report(cb, row + 1, rc, function, blockText);
            return rc;
        }
    }
    LdsRow request{1, b->replace, nullptr};
    ClearStatus(b->replace);
    // A nonzero code, such as a miss, goes back unreported; MaskRow then either keeps the row or
    // reports it with its own text.
    int32_t rc = b->lds.getData(b->handle, keys, &request, 0, 0, 1, 0, nullptr);
    if (rc != 0) return rc;
    if (int32_t status = FetchStatus(b->replace)) return status;
    if (cache) {
        // The row is written before the key is added, since the key takes the cache's block number
        // and row count as they are after this write.
        rc = WriteToCache(b->replace, cache, (b->options & LKP_FLAG_CACHE_IN_MEMORY) != 0);
        if (rc != 0) {
            Report(cb, row + 1, rc, function, "Error WriteToCache");
            return rc;
        }
        rc = CacheAddKey(keys, cache->keys, CurrentBlockNumber(cache), static_cast<int32_t>(cache->rows));
        if (rc != 0) {
            Report(cb, row + 1, rc, function, "Error CacheAddKey");
            return rc;
        }
    }
    return 0;
}

bool AllSpaces(const kel_utf16 *text, int32_t length) {
    for (int32_t i = 0; i < length; ++i)
        if (text[i] != u' ') return false;
    return true;
}

}  // namespace

int32_t PlainLookup(ControlBlock *cb, LkpState *b, int32_t row) {
    return KeyedLookup(cb, b, row, b->search, "VRAXLookup", "Error getting cache mem block");
}

// Needs StoreSequence to have filled the sequence column for this row.
int32_t HashLookup(ControlBlock *cb, LkpState *b, int32_t row) {
    return KeyedLookup(cb, b, row, &b->sequence, "VRAXHashLookup", "Error CacheGetMemBlock");
}

// Zeroes the whole buffer first, then stores the number; a 16-bit column keeps only the low 16
// bits, so 70000 becomes 4464.
void StoreSequence(LkpState *b, int32_t number) {
    LookupColumn *seq = &b->sequence;
    std::memset(seq->data, 0, static_cast<size_t>(seq->bufferLength));
    // Stored in the width of the sequence column's type.
    switch (seq->lookupColumn->dataType) {
    case KEL_DT_INT64: {
        int64_t v = number;
        std::memcpy(seq->data, &v, sizeof v);
        break;
    }
    case KEL_DT_INT16: {
        int16_t v = static_cast<int16_t>(number);
        std::memcpy(seq->data, &v, sizeof v);
        break;
    }
    default: std::memcpy(seq->data, &number, sizeof number); break;
    }
    seq->isNull = 0;
}

int32_t GetHashValue(ControlBlock *cb, LkpState *b, int32_t *sequence, int32_t row) {
    const char *function = "GetHashValue";
    // Each column either lands in exactly one of the counts or adds hashed bytes; the counts
    // choose a fixed sequence below.
    int n = 0, nulls = 0, blanks = 0, empties = 0;
    int32_t fill = 0;
    for (LookupColumn *col = b->search; col; col = col->next) {
        ++n;
        if (col->isNull || !col->data) {
            ++nulls;
            continue;
        }
        auto *text = static_cast<kel_utf16 *>(col->data);
        int32_t length = 0;
        while (length < col->bufferLength / 2 && text[length]) ++length;
        // The text is cut at the first zero or at bufferLength/2 characters and terminated there,
        // so upper-casing and trimming see a terminated string.
        text[length] = 0;
        if (length == 0) {
            ++empties;
            continue;
        }
        if (b->options & LKP_FLAG_UPPERCASE) kel::UpperW(text);
        if (b->trimSet) {
            if (kel::RemoveCharacters(text, &length, b->trimSet, b->work, 1) != 0) {
                Report(cb, row + 1, KEL_LKP_ERR_TRIM, function, nullptr,
                       {{col->rowColumn->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME},
                        {text, KEL_DT_WCHARZ, VRAX_TOKID_SRCDATA},
                        {b->trimSet, KEL_DT_WCHARZ, VRAX_TOKID_TRIMCHAR}});
                return KEL_LKP_ERR_TRIM;
            }
            if (length == 0) {
                ++nulls;  // nothing left after trimming counts as null
                continue;
            }
        }
        if (AllSpaces(text, length)) {
            ++blanks;
            continue;
        }
        int32_t produced = 0;
        // Each column's bytes are appended right after the previous column's, with no separator.
        int32_t rc = VRAXCnv_WToBytes(b->hash + fill, b->hashSize - fill, text, length, &produced);
        if (rc != 0) {
            // A -1 from the converter becomes the provider's hash-bytes error; other codes pass on
            // unchanged.
            int32_t code = rc == -1 ? KEL_LKP_ERR_HASH_BYTES : rc;
            Report(cb, row + 1, code, function, nullptr,
                   {{text, KEL_DT_WCHARZ, VRAX_TOKID_SRCDATA},
                    {col->rowColumn->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
            return code;
        }
        fill += produced;
    }
    // The cases are checked in order: all null, all blank, all empty, then any mix of the three.
    // One-column instances take the single variants, so one null and one blank column give
    // fixed[kMixed].
    if (nulls == n) *sequence = b->fixed[n == 1 ? kSingleNull : kAllNull];
    else if (blanks == n) *sequence = b->fixed[n == 1 ? kSingleBlank : kAllBlank];
    else if (empties == n) *sequence = b->fixed[n == 1 ? kSingleEmpty : kAllEmpty];
    else if (fill == 0 && nulls + blanks + empties == n) *sequence = b->fixed[kMixed];
    else if (fill > 0) {
        // Example: seed 0, bytes 65 and 66, modulus 100 give h = 65, then 65*5+66 = 391, so the
        // sequence is 92; the loop stops at the first zero byte.
        uint32_t h = b->hashSeed;
        for (int32_t i = 0; i < fill && b->hash[i] != 0; ++i) h = h * 5u + b->hash[i];
        *sequence = static_cast<int32_t>(h % b->hashModulus + 1u);
        return 0;
    } else {
        // Reached when not every column is null, blank or empty, yet no bytes were produced.
        Report(cb, row + 1, KEL_LKP_ERR_NOTHING_TO_HASH, function, nullptr);
        return KEL_LKP_ERR_NOTHING_TO_HASH;
    }
    // Lookup treats this status as success.
    return KEL_LKP_STATUS_FIXED_SEQUENCE;
}

// Loads the whole table, or only its first randomLimit rows when that is above 0. randomLimit then
// holds the count loaded, so a limit of 1000 on a 300-row table becomes 300.
int32_t LoadRandomCache(ControlBlock *cb, LkpState *b) {
    const char *function = "VRAXRandomLookupInit";
    LookupCache *cache = b->randomCache;
    cache->current = cache->memory;
    cache->writePos = 0;
    cache->rows = 0;
    cache->fileMode = 0;
    cache->endOfRows = 0;
    LdsRow request{1, b->replace, nullptr};
    for (;;) {
        ClearStatus(b->replace);
        int32_t rc = b->lds.getData(b->handle, nullptr, &request, 0, 0, 1, 1, nullptr);
        if (rc == KEL_LDS_STATUS_NO_MORE_ROWS) cache->endOfRows = 1;
        else if (rc == 0) rc = FetchStatus(b->replace);
        // Any open overflow file is closed and the code is returned for ServiceRows to report.
        if (rc != 0 && rc != KEL_LDS_STATUS_NO_MORE_ROWS) {
            if (cache->file) {
                std::fclose(cache->file);
                cache->file = nullptr;
            }
            return rc;
        }
        rc = WriteToCache(b->replace, cache, false);
        if (rc != 0) {
            Report(cb, 0, rc, function, "Error WriteToCache");
            return rc;
        }
        if (cache->endOfRows) break;
        if (b->randomLimit > 0 && cache->rows >= b->randomLimit) {
            b->lds.closeFetch(b->handle);
            // The last block is finished like at the end of the rows.
            cache->endOfRows = 1;
            if (int32_t r = WriteToCache(b->replace, cache, false)) {
                Report(cb, 0, r, function, "Error WriteToCache");
                return r;
            }
            break;
        }
    }
    b->randomLimit = cache->rows;
    // An empty table leaves randomLoaded at 0, so the next Service call tries the load again.
    if (cache->rows == 0) return KEL_LKP_ERR_RANDOM_EMPTY;
    b->randomLoaded = 1;
    return 0;
}

int32_t RandomLookup(ControlBlock *cb, LkpState *b, int32_t row) {
    const char *function = "VRAXRandomLookup";
    LookupCache *cache = b->randomCache;
    // Two 15-bit draws give a value from 0 to 2^30-1; the row number then runs from 1 to
    // randomLimit, which is above 0 after a successful load.
    uint32_t r1 = static_cast<uint32_t>(std::rand() & 0x7FFF);
    uint32_t r2 = static_cast<uint32_t>(std::rand() & 0x7FFF);
    uint32_t x = r1 + r2 * 32768u;
    int32_t number = static_cast<int32_t>(x % b->randomLimit + 1u);
    // Rows are numbered from 1: with 50 rows per block, row 120 is in block 3.
    int32_t block = (number + cache->rowsPerBlock - 1) / cache->rowsPerBlock;
    uint8_t *buffer = nullptr;
    if (block <= cache->memoryBlocks) {
        CacheBlock *mb = cache->memory;
        while (mb && mb->number != block) mb = mb->next;
        if (!mb) return -1;
        buffer = mb->buffer;
    } else if (cache->fileWrite.number == block) {
        buffer = cache->fileWrite.buffer;
    } else {
        // Each file record is a 4-byte block number plus kBlockSize bytes, starting from block
        // memoryBlocks + 1; with 8 memory blocks, block 10 starts at byte 4100.
        long offset = (4L + kBlockSize) * (block - cache->memoryBlocks - 1);
        int32_t code = 0;
        int32_t blockNumber = 0;
        if (!cache->file || std::fseek(cache->file, offset, SEEK_SET) != 0) code = KEL_LKP_ERR_RANDOM_SEEK;
        else if (std::fread(&blockNumber, sizeof blockNumber, 1, cache->file) != 1)
            code = KEL_LKP_ERR_RANDOM_READ_NUMBER;
        else if (std::fread(cache->fileWrite.buffer, kBlockSize, 1, cache->file) != 1)
            code = KEL_LKP_ERR_RANDOM_READ;
        if (code != 0) {
            // A failed read forgets the buffer's block, so its partial contents are not taken for
            // that block later.
            cache->fileWrite.number = -1;
            Report(cb, row + 1, code, function, nullptr);
            return code;
        }
        cache->fileWrite.number = blockNumber;
        buffer = cache->fileWrite.buffer;
    }
    return CacheReadRow(cache, buffer, block, number, b->replace);
}

}  // namespace kel::lkp
