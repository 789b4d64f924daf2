// Init of a lookup instance: operands, method and options, the cache
// folder, then column lists, keep lists, data source, conversions, buffers,
// the hash set-up and the caches. A failing step releases everything made.
#include <cstdlib>
#include <cstring>

#include "kel/operands.h"
#include "lkp_state.h"

namespace kel::lkp {
namespace {

constexpr const char *kFunction = "Init";
constexpr char16_t kDefaultSourceFormat[] = u"%DD/%MM/%YYYY %HH24:%MI:%SS:%FFFFFF";

struct Texts {
    // These point at operand text and are not copied. ReadOperands copies the library name and the
    // trim set.
    const kel_utf16 *library = nullptr;
    const kel_utf16 *replace = nullptr;
    const kel_utf16 *trim = nullptr;
    const kel_utf16 *folder = nullptr;
    // In the order null, blank, empty, which matches the flags in ApplyKeepLists.
    const kel_utf16 *keep[3] = {nullptr, nullptr, nullptr};
};

bool HasText(const kel_utf16 *t) { return t && t[0] != 0; }

int32_t ReadOperands(ControlBlock *cb, InitBlock *ib, LkpState *b, Texts *t) {
    // Operands are read in order, so a later operand with the same id overwrites an earlier one.
    for (Operand &operand : kel::Operands(ib)) {
        Operand *op = &operand;
        switch (op->id) {
        case VRAX_OPR_SOURCE_FORMAT: b->sourceFormat = op->text; break;
        case VRAX_OPR_LKP_LDS_LIBRARY: t->library = op->text; break;
        case VRAX_OPR_LKP_REPLACE_COLS: t->replace = op->text; break;
        case VRAX_OPR_LKP_TRIMCHAR: t->trim = op->text; break;
        case VRAX_OPR_LKP_HASH_SEED: b->hashSeed = static_cast<uint32_t>(op->value); break;
        case VRAX_OPR_LKP_RANDOM_LIMIT: b->randomLimit = static_cast<uint32_t>(op->value); break;
        case VRAX_OPR_LKP_FLAGS: b->options = static_cast<uint32_t>(op->value); break;
        case VRAX_OPR_LKP_SEQ_COLNAME: b->sequenceName = op->text; break;
        case VRAX_OPR_LKP_TEMP_DIR: t->folder = op->text; break;
        case VRAX_OPR_LKP_CACHE_SIZE: b->cacheSize = op->value; break;
        case VRAX_OPR_LKP_KEEP_NULL_COLS: t->keep[0] = op->text; break;
        case VRAX_OPR_LKP_KEEP_BLANK_COLS: t->keep[1] = op->text; break;
        case VRAX_OPR_LKP_KEEP_EMPTY_COLS: t->keep[2] = op->text; break;
        case VRAX_OPR_LKP_KEEP_ON_MISS: b->keepOnMiss = 1; break;
        default:
            // Ids in this range fill fixed[] by their offset from VRAX_OPR_LKP_NULL_VALUE,
            // replacing the defaults set in InitInstance.
            if (op->id >= VRAX_OPR_LKP_NULL_VALUE && op->id <= VRAX_OPR_LKP_MIXED_VALUE)
                b->fixed[op->id - VRAX_OPR_LKP_NULL_VALUE] = op->value;
            break;
        }
    }
    if (HasText(t->library)) {
        // Up to 4 bytes are allowed per UTF-16 unit, plus a terminator. For example, a 5-unit name
        // gets 21 bytes.
        size_t room = 4 * kel::WLen(t->library) + 1;
        b->libraryName = static_cast<char *>(std::calloc(room, 1));
        if (!b->libraryName) {
            Report(cb, 0, KEL_LKP_ERR_ALLOC_LIBNAME, kFunction, nullptr);
            return KEL_LKP_ERR_ALLOC_LIBNAME;
        }
        if (VRAXCnv_WToN(t->library, b->libraryName, static_cast<int32_t>(room)) != 0) {
            Report(cb, 0, KEL_LKP_ERR_LIBNAME_CONVERT, kFunction, nullptr,
                   {{t->library, KEL_DT_WCHARZ, VRAX_TOKID_LIB_NAME}});
            return KEL_LKP_ERR_LIBNAME_CONVERT;
        }
    }
    if (HasText(t->trim)) {
        // The trim set is copied with its terminator, so a later uppercase pass can change it in
        // place.
        size_t units = kel::WLen(t->trim) + 1;
        b->trimSet = static_cast<kel_utf16 *>(std::calloc(units, sizeof(kel_utf16)));
        if (!b->trimSet) {
            Report(cb, 0, KEL_LKP_ERR_ALLOC_TRIMSET, kFunction, nullptr);
            return KEL_LKP_ERR_ALLOC_TRIMSET;
        }
        std::memcpy(b->trimSet, t->trim, units * sizeof(kel_utf16));
    }
    // A missing or empty source format falls back to the default. Its length is stored either way
    // and is later used for date display widths.
    if (!HasText(b->sourceFormat)) b->sourceFormat = W(kDefaultSourceFormat);
    b->sourceFormatLength = static_cast<int32_t>(kel::WLen(b->sourceFormat));
    return 0;
}

// The folder of the cache overflow file, always ending in "/". The file
// itself gets a unique name there when it is first needed.
int32_t CacheFolder(ControlBlock *cb, LkpState *b, const kel_utf16 *folder) {
    // The conversion writes into one byte less than the zeroed room. After the longest possible
    // name, the appended '/' therefore still has a zero after it.
    b->cacheFolder = static_cast<char *>(std::calloc(kPathRoom, 1));
    if (!b->cacheFolder) {
        Report(cb, 0, KEL_LKP_ERR_ALLOC_PATH, kFunction, nullptr);
        return KEL_LKP_ERR_ALLOC_PATH;
    }
    if (HasText(folder)) {
        if (VRAXCnv_WToN(folder, b->cacheFolder, kPathRoom - 1) != 0) {
            Report(cb, 0, KEL_LKP_ERR_PATH_CONVERT, kFunction, nullptr,
                   {{folder, KEL_DT_WCHARZ, VRAX_TOKID_PATH}});
            return KEL_LKP_ERR_PATH_CONVERT;
        }
    } else if (VRAXOS_TempFolder(kPathRoom - 1, b->cacheFolder) != 0) {
        // A failure to find the temporary folder is returned without a report.
        return KEL_LKP_ERR_TEMP_DIR;
    }
    size_t n = std::strlen(b->cacheFolder);
    if (n > 0 && b->cacheFolder[n - 1] != '/') b->cacheFolder[n] = '/';
    return 0;
}

// Memory blocks of the lookup cache: the cache size in kilobytes; 0 gives 8.
int32_t LookupCacheBlocks(ControlBlock *cb, const LkpState *b, int32_t *blocks) {
    if (b->cacheSize == 0) {
        *blocks = kDefaultMemoryBlocks;
        return 0;
    }
    // The size in kilobytes is turned into bytes and then divided into whole blocks, with any
    // remainder dropped.
    int64_t n = static_cast<int64_t>(b->cacheSize) * 1024 / kBlockSize;
    if (n < 1) {
        // Below one 4-kilobyte block the cache could hold no row.
        int32_t size = b->cacheSize;
        Report(cb, 0, KEL_LKP_ERR_CACHE_TOO_SMALL, kFunction, "Cache size below one block",
               {{&size, KEL_DT_INT32, VRAX_TOKID_BUFFER_SIZE}});
        return KEL_LKP_ERR_CACHE_TOO_SMALL;
    }
    *blocks = static_cast<int32_t>(n);
    return 0;
}

int32_t Steps(ControlBlock *cb, InitBlock *ib, LkpState *b) {
    Texts t;
    if (int32_t rc = ReadOperands(cb, ib, b, &t)) return rc;
    // The library name exists only if the operand was given with text, so a missing operand also
    // fails here.
    if (!b->libraryName || !b->libraryName[0]) {
        Report(cb, 0, KEL_LKP_ERR_NO_LIBNAME, kFunction, nullptr);
        return KEL_LKP_ERR_NO_LIBNAME;
    }
    // In random mode, any of the low six option bits is rejected.
    if (IsRandom(cb) && (b->options & 0x3F) != 0) {
        Report(cb, 0, KEL_LKP_ERR_RANDOM_OPTIONS, kFunction, nullptr);
        return KEL_LKP_ERR_RANDOM_OPTIONS;
    }
    if (!IsRandom(cb) && (cb->sourceIndex < 0 || !cb->sourceColumn)) {
        Report(cb, 0, KEL_LKP_ERR_NO_SOURCE, kFunction, nullptr);
        return KEL_LKP_ERR_NO_SOURCE;
    }
    if (!HasText(t.replace)) {
        Report(cb, 0, KEL_LKP_ERR_NO_REPLACE, kFunction, nullptr);
        return KEL_LKP_ERR_NO_REPLACE;
    }
    if (int32_t rc = CacheFolder(cb, b, t.folder)) return rc;
    // The mask method always caches. It selects plain lookup unless hash or plain was already
    // chosen.
    if (cb->method == VRAX_METHOD_MASK) {
        if ((b->options & (LKP_FLAG_HASH | LKP_FLAG_PLAIN)) == 0) b->options |= LKP_FLAG_PLAIN;
        b->options |= LKP_FLAG_CACHE;
    }
    if ((b->options & LKP_FLAG_UPPERCASE) && b->trimSet) kel::UpperW(b->trimSet);
    // Hash lookup needs a sequence column, except in random mode, where SetUpHash is skipped.
    if (IsHash(b) && !IsRandom(cb) && !HasText(b->sequenceName)) {
        Report(cb, 0, KEL_LKP_ERR_NO_SEQ_COLUMN, kFunction, "No sequence column name");
        return KEL_LKP_ERR_NO_SEQ_COLUMN;
    }
    int32_t lookupBlocks = 0;
    // The cache size is checked before any column is built, so a bad size fails early.
    if ((b->options & LKP_FLAG_CACHE) && !IsRandom(cb)) {
        if (int32_t rc = LookupCacheBlocks(cb, b, &lookupBlocks)) return rc;
    }
    // The order matters here. Keep lists need the replacement list, conversions need the bound
    // data source, and buffers need the conversion and length results.
    if (int32_t rc = MakeColumnLists(cb, ib, b, t.replace)) return rc;
    if (int32_t rc = ApplyKeepLists(cb, b, t.keep)) return rc;
    if (int32_t rc = BindDataSource(cb, ib, b)) return rc;
    if (int32_t rc = BindConversions(cb, b)) return rc;
    if (int32_t rc = MakeBuffers(cb, b)) return rc;
    if (IsHash(b) && !IsRandom(cb)) {
        if (int32_t rc = SetUpHash(cb, ib, b)) return rc;
    }
    if (IsRandom(cb)) {
        if (int32_t rc = MakeCache(cb, b, kDefaultMemoryBlocks, nullptr, &b->randomCache)) return rc;
    } else if (b->options & LKP_FLAG_CACHE) {
        // In hash mode the cache is keyed by the sequence column; otherwise it is keyed by the
        // search columns.
        const LookupColumn *keys = IsHash(b) ? &b->sequence : b->search;
        if (int32_t rc = MakeCache(cb, b, lookupBlocks, keys, &b->lookupCache)) return rc;
    }
    return 0;
}

}  // namespace

int32_t InitInstance(ControlBlock *cb, InitBlock *ib) {
    // The state starts zeroed, so each later step can treat null pointers and zero counts as not
    // set.
    auto *b = static_cast<LkpState *>(std::calloc(1, sizeof(LkpState)));
    if (!b) {
        Report(cb, 0, KEL_LKP_ERR_ALLOC_BLOCK, kFunction, nullptr);
        return KEL_LKP_ERR_ALLOC_BLOCK;
    }
    // These are the defaults for the fixed values, which operands in the fixed range can replace.
    const int32_t defaults[kFixedCount] = {-1, -2, -3, -1, -2, -3, -4};
    std::memcpy(b->fixed, defaults, sizeof defaults);
    int32_t rc = Steps(cb, ib, b);
    if (rc != 0) {
        // On any failure the partly built state is freed here, and the provider pointer is not
        // touched.
        FreeBlock(b);
        return rc;
    }
    // The provider pointer is set only after every step has succeeded.
    cb->provider = b;
    return 0;
}

}  // namespace kel::lkp
