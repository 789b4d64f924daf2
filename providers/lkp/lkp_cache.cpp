// The lookup cache and the random cache: row images in 4096-byte blocks, a
// fixed number kept in memory, further blocks in an overflow file (4100-byte
// records: block number, then the block), and a key index for lookups.
//
// The overflow file is made fresh for each cache, with a unique name in the
// instance's cache folder, readable and writable by its owner only
// (mkstemps), and unlinked as soon as it is open.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "kel/common.h"
#include "lkp_state.h"

namespace kel::lkp {
namespace {

// Each overflow record is the 4-byte block number followed by one whole block.
constexpr long kRecordSize = 4 + kBlockSize;
// mkstemps replaces the six X characters and keeps the 4-character ".tmp" suffix given by
// kFileSuffix.
constexpr char kFileStem[] = "lkpcachetempfile-XXXXXX.tmp";
constexpr int kFileSuffix = 4;

// Each column takes a 2-byte null marker plus its buffer length; for example, columns of 10 and 20
// bytes give 34.
int32_t ImageSize(const LookupColumn *list) {
    int32_t size = 0;
    for (; list; list = list->next) size += list->bufferLength + 2;
    return size;
}

// The key image uses the same layout as a row image. It is cleared first, so unwritten bytes
// compare equal under memcmp.
void BuildKey(const LookupColumn *keys, KeyIndex *index) {
    std::memset(index->image, 0, static_cast<size_t>(index->imageSize));
    uint8_t *p = index->image;
    for (; keys; keys = keys->next) {
        uint16_t marker = keys->isNull ? 0xFFFF : 0;
        std::memcpy(p, &marker, 2);
        if (!keys->isNull && keys->data && keys->bufferLength > 0)
            std::memcpy(p + 2, keys->data, static_cast<size_t>(keys->bufferLength));
        p += keys->bufferLength + 2;
    }
}

// Post-order recursion, so its depth equals the tree's height.
void FreeNodes(KeyNode *node) {
    if (!node) return;
    FreeNodes(node->left);
    FreeNodes(node->right);
    std::free(node->image);
    std::free(node);
}

// Creates the overflow file, exclusive and owner-only.
int32_t OpenFile(LookupCache *cache) {
    // The folder and the stem are joined with nothing between them, so the separator must come
    // from the folder text.
    std::snprintf(cache->filePath, sizeof cache->filePath, "%s%s", cache->folder ? cache->folder : "",
                  kFileStem);
    int fd = mkstemps(cache->filePath, kFileSuffix);
    if (fd < 0) {
        cache->filePath[0] = 0;
        return KEL_LKP_ERR_CACHE_FILE_OPEN;
    }
    // If fdopen fails, the descriptor is closed and the named file removed before reporting.
    cache->file = fdopen(fd, "w+b");
    if (!cache->file) {
        close(fd);
        unlink(cache->filePath);
        cache->filePath[0] = 0;
        return KEL_LKP_ERR_CACHE_FILE_OPEN;
    }
    // Unnamed from now on: the file goes with the process, even a killed one.
    unlink(cache->filePath);
    // The path is cleared so FreeCache does not try to unlink it again.
    cache->filePath[0] = 0;
    return 0;
}

// A block is finished in one of four ways. In file mode, the write buffer is appended as a record.
// In memory, the next existing block is reused, or a new one is allocated when growInMemory
// allows. Otherwise the cache switches to file mode, with fileWrite as the current block.
int32_t FinishBlock(LookupCache *cache, bool growInMemory) {
    if (cache->fileMode) {
        // Records are always appended, and memory blocks stop growing once file mode starts, so
        // the first record holds block memoryBlocks+1.
        if (std::fseek(cache->file, 0, SEEK_END) != 0) return -1;
        int32_t number = cache->fileWrite.number;
        if (std::fwrite(&number, sizeof number, 1, cache->file) != 1) return KEL_LKP_ERR_CACHE_WRITE_NUMBER;
        if (std::fwrite(cache->fileWrite.buffer, kBlockSize, 1, cache->file) != 1)
            return KEL_LKP_ERR_CACHE_WRITE;
        // The buffer is cleared and given the next block number, so each record is written once
        // with its own number.
        std::memset(cache->fileWrite.buffer, 0, kBlockSize);
        std::fflush(cache->file);
        cache->fileWrite.number = cache->nextBlock++;
        ++cache->blocksMade;
    } else if (cache->current->next) {
        cache->current = cache->current->next;
    } else if (growInMemory) {
        auto *block = static_cast<CacheBlock *>(std::calloc(1, sizeof(CacheBlock)));
        if (!block) return KEL_LKP_ERR_ALLOC_CACHE_BLOCK;
        block->buffer = static_cast<uint8_t *>(std::calloc(kBlockSize, 1));
        if (!block->buffer) {
            std::free(block);
            return KEL_LKP_ERR_ALLOC_CACHE_BUFFER;
        }
        cache->current->next = block;
        cache->current = block;
        ++cache->memoryBlocks;
        block->number = cache->nextBlock++;
        ++cache->blocksMade;
    } else {
        if (int32_t rc = OpenFile(cache)) return rc;
        cache->fileMode = 1;
        cache->current = &cache->fileWrite;
        cache->fileWrite.number = cache->nextBlock++;
        ++cache->blocksMade;
    }
    // Every path leaves an empty current block, so the next row starts at offset 0.
    cache->writePos = 0;
    cache->rowsInBlock = 0;
    return 0;
}

}  // namespace

// In file mode this is fileWrite's number, the block that rows are being written into.
int32_t CurrentBlockNumber(const LookupCache *cache) { return cache->current->number; }

int32_t MakeCache(ControlBlock *cb, LkpState *b, int32_t memoryBlocks,
                  const LookupColumn *keyColumns, LookupCache **out) {
    const char *function = "Init";
    int32_t rowSize = ImageSize(b->replace);
    // A row must fit in one block.
    if (rowSize > kBlockSize) {
        Report(cb, 0, KEL_LKP_ERR_ROW_TOO_LARGE, function, "Row image larger than a cache block",
               {{&rowSize, KEL_DT_INT32, VRAX_TOKID_BUFFER_SIZE}});
        return KEL_LKP_ERR_ROW_TOO_LARGE;
    }
    auto *cache = static_cast<LookupCache *>(std::calloc(1, sizeof(LookupCache)));
    if (!cache) {
        Report(cb, 0, KEL_LKP_ERR_ALLOC_CACHE, function, nullptr);
        return KEL_LKP_ERR_ALLOC_CACHE;
    }
    *out = cache;
    cache->folder = b->cacheFolder;
    cache->blockSize = kBlockSize;
    // rowSize is at least 1, so the division cannot be by zero. For example, rowSize 100 gives 40
    // rows per block and leaves 96 bytes unused.
    cache->rowSize = rowSize > 0 ? rowSize : 1;
    cache->rowsPerBlock = kBlockSize / cache->rowSize;
    CacheBlock **tail = &cache->memory;
    // Memory blocks are numbered from 1, matching the block ranges CacheGetMemBlock tests.
    for (int32_t i = 1; i <= memoryBlocks; ++i) {
        auto *block = static_cast<CacheBlock *>(std::calloc(1, sizeof(CacheBlock)));
        if (!block) {
            Report(cb, 0, KEL_LKP_ERR_ALLOC_CACHE_BLOCK, function, nullptr);
            return KEL_LKP_ERR_ALLOC_CACHE_BLOCK;
        }
        *tail = block;
        tail = &block->next;
        block->number = i;
        block->buffer = static_cast<uint8_t *>(std::calloc(kBlockSize, 1));
        if (!block->buffer) {
            Report(cb, 0, KEL_LKP_ERR_ALLOC_CACHE_BUFFER, function, nullptr);
            return KEL_LKP_ERR_ALLOC_CACHE_BUFFER;
        }
    }
    cache->memoryBlocks = memoryBlocks;
    cache->blocksMade = memoryBlocks;
    cache->nextBlock = memoryBlocks + 1;
    // A number of -1 marks a file buffer that holds no block yet.
    cache->fileWrite.number = -1;
    cache->fileWrite.buffer = static_cast<uint8_t *>(std::calloc(kBlockSize, 1));
    cache->fileRead.number = -1;
    cache->fileRead.buffer = static_cast<uint8_t *>(std::calloc(kBlockSize, 1));
    if (!cache->fileWrite.buffer || !cache->fileRead.buffer) {
        Report(cb, 0, KEL_LKP_ERR_ALLOC_CACHE_EMBED, function, nullptr);
        return KEL_LKP_ERR_ALLOC_CACHE_EMBED;
    }
    cache->current = cache->memory;
    if (keyColumns) {
        cache->keys = static_cast<KeyIndex *>(std::calloc(1, sizeof(KeyIndex)));
        if (!cache->keys) {
            Report(cb, 0, KEL_LKP_ERR_ALLOC_KEY_INDEX, function, nullptr);
            return KEL_LKP_ERR_ALLOC_KEY_INDEX;
        }
        cache->keys->imageSize = ImageSize(keyColumns);
        cache->keys->image = static_cast<uint8_t *>(std::calloc(cache->keys->imageSize + 1, 1));
        if (!cache->keys->image) {
            Report(cb, 0, KEL_LKP_ERR_ALLOC_KEY_IMAGE, function, "Error initializing cache key");
            return KEL_LKP_ERR_ALLOC_KEY_IMAGE;
        }
    }
    return 0;
}

// Tolerates a partly built cache, because std::free ignores null pointers.
void FreeCache(LookupCache *cache) {
    if (!cache) return;
    for (CacheBlock *block = cache->memory; block;) {
        CacheBlock *next = block->next;
        std::free(block->buffer);
        std::free(block);
        block = next;
    }
    std::free(cache->fileWrite.buffer);
    std::free(cache->fileRead.buffer);
    if (cache->keys) {
        FreeNodes(cache->keys->root);
        std::free(cache->keys->image);
        std::free(cache->keys);
    }
    if (cache->file) std::fclose(cache->file);
    if (cache->filePath[0]) unlink(cache->filePath);
    std::free(cache);
}

int32_t WriteToCache(const LookupColumn *row, LookupCache *cache, bool growInMemory) {
    // With endOfRows set, the call only finishes the current block and writes no row.
    if (cache->rowsInBlock >= cache->rowsPerBlock || cache->endOfRows) {
        if (int32_t rc = FinishBlock(cache, growInMemory)) return rc;
        if (cache->endOfRows) return 0;
    }
    // The row image is written at writePos with the same marker layout as BuildKey.
    uint8_t *p = cache->current->buffer + cache->writePos;
    for (const LookupColumn *col = row; col; col = col->next) {
        uint16_t marker = col->isNull ? 0xFFFF : 0;
        std::memcpy(p, &marker, 2);
        if (!col->isNull && col->data && col->bufferLength > 0)
            std::memcpy(p + 2, col->data, static_cast<size_t>(col->bufferLength));
        p += col->bufferLength + 2;
    }
    cache->writePos += cache->rowSize;
    ++cache->rowsInBlock;
    ++cache->rows;
    return 0;
}

// Equal keys descend to the left, so duplicates are kept. The tree is never rebalanced, so keys
// added in sorted order form a chain.
int32_t CacheAddKey(const LookupColumn *keys, KeyIndex *index, int32_t block, int32_t row) {
    if (!index) return -1;
    BuildKey(keys, index);
    KeyNode **slot = &index->root;
    while (*slot) {
        int cmp = std::memcmp(index->image, (*slot)->image, static_cast<size_t>(index->imageSize));
        slot = cmp > 0 ? &(*slot)->right : &(*slot)->left;
    }
    auto *node = static_cast<KeyNode *>(std::calloc(1, sizeof(KeyNode)));
    if (!node) return KEL_LKP_ERR_ALLOC_KEY_NODE;
    node->image = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(index->imageSize) + 1));
    if (!node->image) {
        std::free(node);
        return KEL_LKP_ERR_ALLOC_KEY_COPY;
    }
    std::memcpy(node->image, index->image, static_cast<size_t>(index->imageSize));
    node->block = block;
    node->row = row;
    *slot = node;
    ++index->count;
    return 0;
}

int32_t CacheFindKey(const LookupColumn *keys, KeyIndex *index, int32_t *block, int32_t *row) {
    if (!index) return -1;
    BuildKey(keys, index);
    // Stops at the first equal node on the search path, which for duplicate keys is the earliest
    // one added.
    for (KeyNode *node = index->root; node;) {
        int cmp = std::memcmp(index->image, node->image, static_cast<size_t>(index->imageSize));
        if (cmp == 0) {
            *block = node->block;
            *row = node->row;
            return 0;
        }
        node = cmp < 0 ? node->left : node->right;
    }
    return KEL_LKP_STATUS_KEY_NOT_FOUND;
}

int32_t CacheGetMemBlock(LookupCache *cache, int32_t block, uint8_t **buffer) {
    // Memory blocks are found by walking the list, so lookup time grows with the block number.
    if (block >= 1 && block <= cache->memoryBlocks) {
        CacheBlock *b = cache->memory;
        for (int32_t i = 1; b && i < block; ++i) b = b->next;
        if (!b) return -1;
        *buffer = b->buffer;
        return 0;
    }
    // The block still being filled in file mode is read from its write buffer, not from the file.
    if (block == cache->fileWrite.number) {
        *buffer = cache->fileWrite.buffer;
        return 0;
    }
    // The read buffer holds one block, and the file is read only when a different block is asked
    // for.
    if (cache->fileRead.number != block) {
        if (!cache->file) return KEL_LKP_ERR_CACHE_SEEK;
        // For example, with 8 memory blocks, block 11 is record 2, at offset 8200.
        long offset = kRecordSize * (block - cache->memoryBlocks - 1);
        if (std::fseek(cache->file, offset, SEEK_SET) != 0) return KEL_LKP_ERR_CACHE_SEEK;
        int32_t number = 0;
        if (std::fread(&number, sizeof number, 1, cache->file) != 1) return KEL_LKP_ERR_CACHE_READ_NUMBER;
        if (std::fread(cache->fileRead.buffer, kBlockSize, 1, cache->file) != 1) {
            cache->fileRead.number = -1;
            return KEL_LKP_ERR_CACHE_READ;
        }
        cache->fileRead.number = number;
    }
    *buffer = cache->fileRead.buffer;
    return 0;
}

int32_t CacheReadRow(const LookupCache *cache, const uint8_t *buffer, int32_t block, int32_t row,
                     LookupColumn *columns) {
    // Row numbers are counted from 1 across all blocks. With 40 rows per block, row 85 in block 3
    // sits at slot 85-80-1=4, so the offset is 4 times rowSize. A row outside its block gives -1.
    long offset = static_cast<long>(row - (block - 1) * cache->rowsPerBlock - 1) * cache->rowSize;
    if (offset < 0 || offset + cache->rowSize > kBlockSize) return -1;
    const uint8_t *p = buffer + offset;
    for (LookupColumn *col = columns; col; col = col->next) {
        uint16_t marker = 0;
        std::memcpy(&marker, p, 2);
        // A null column keeps whatever its data buffer held before.
        col->isNull = marker == 0xFFFF ? 1 : 0;
        if (!col->isNull && col->data && col->bufferLength > 0)
            std::memcpy(col->data, p + 2, static_cast<size_t>(col->bufferLength));
        p += col->bufferLength + 2;
    }
    return 0;
}

}  // namespace kel::lkp
