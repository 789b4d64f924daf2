// Service: checks the call, loads the random cache on first need, and
// masks row after row.
#include "kel/common.h"
#include "lkp_state.h"

namespace kel::lkp {
namespace {

constexpr const char *kFunction = "Service";

// Reports a call-level error at row 0, so it is tied to no row, and returns the code.
int32_t Refuse(ControlBlock *cb, int32_t code, const char *text) {
    Report(cb, 0, code, kFunction, text);
    return code;
}

// Binds the row's values to the pairs; 0 or 5916/5917 (reported).
int32_t BindValues(ControlBlock *cb, LkpState *b, RowDefine *row, int32_t index,
                   bool random) {
    struct List {
        LookupColumn *columns;
        ConvertPair *pairs;
        int32_t code;
    };
    // A random instance has no search values to bind: its search list is replaced by null, leaving
    // searchPairs untouched.
    const List lists[2] = {{random ? nullptr : b->search, b->searchPairs, KEL_LKP_ERR_SEARCH_MISSING},
                           {b->replace, b->replacePairs, KEL_LKP_ERR_REPLACE_MISSING}};
    for (const List &l : lists) {
        ConvertPair *p = l.pairs;
        // Columns and pairs are walked together and stop at the end of the shorter list.
        for (LookupColumn *col = l.columns; col && p; col = col->next, p = p->next) {
            p->value = kel::ValueAt(row, col->valueIndex);
            if (!p->value) {
                Report(cb, index + 1, l.code, kFunction, nullptr,
                       {{col->rowColumn->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
                return l.code;
            }
        }
    }
    return 0;
}

// The lookup of the instance's method. *reported: the error was recorded
// inside already.
int32_t Lookup(ControlBlock *cb, LkpState *b, bool random, int32_t index, int blank,
               int empty, const char **failText, bool *reported) {
    *reported = false;
    if (random) {
        *failText = "Random lookup failed";
        return RandomLookup(cb, b, index);
    }
    if (!IsHash(b)) {
        *failText = "Plain lookup failed";
        return PlainLookup(cb, b, index);
    }
    *failText = "Hash lookup Failed";
    int32_t sequence = 0;
    // The blank and empty counts come from ConvertSearchValues. When every search column was
    // blank, sequence -2 is stored without hashing; likewise -3 when every column was empty.
    if (blank == b->searchCount) sequence = -2;
    else if (empty == b->searchCount) sequence = -3;
    else {
        int32_t rc = GetHashValue(cb, b, &sequence, index);
        // GetHashValue reports its own errors; its fixed-sequence status counts as success.
        if (rc != 0 && rc != KEL_LKP_STATUS_FIXED_SEQUENCE) {
            *reported = true;
            return rc;
        }
    }
    StoreSequence(b, sequence);
    return HashLookup(cb, b, index);
}

// One row; 0 or the code the row failed with.
int32_t MaskRow(ControlBlock *cb, LkpState *b, RowDefine *row, int32_t index, bool random) {
    // A missing value fails the row before any conversion.
    if (int32_t rc = BindValues(cb, b, row, index, random)) return rc;
    int blank = 0, empty = 0;
    ColumnValue *failed = nullptr;
    if (!random) {
        if (int32_t rc = ConvertSearchValues(cb, b, index, &blank, &empty, &failed)) {
            // Marks the value that failed with the row's error code.
            if (failed) failed->status = rc;
            return rc;
        }
    }
    const char *failText = nullptr;
    bool reported = false;
    int32_t rc = Lookup(cb, b, random, index, blank, empty, &failText, &reported);
    if (rc != 0 && reported) return rc;
    // With keepOnMiss, a row the data source has no match for keeps its values instead of failing.
    if (rc == KEL_LDS_STATUS_NO_MORE_ROWS && b->keepOnMiss) {
        KeepAll(cb, b);
        return 0;
    }
    if (rc != 0) {
        // failText serves as both the function name and the message.
        Report(cb, index + 1, rc, failText, failText);
        return rc;
    }
    rc = WriteReplacements(cb, b, index, &failed);
    if (rc != 0 && failed) failed->status = rc;
    return rc;
}

}  // namespace

int32_t ServiceRows(ControlBlock *cb, LkpState *b, uint16_t method, RowSet *rowSet) {
    if (!rowSet || rowSet->rowCount < 1 || !rowSet->rows)
        return Refuse(cb, KEL_LKP_ERR_NO_ROWS, "Rowset is Empty");
    // Only the first row's value count is checked against the columns needed.
    if (rowSet->rows->valueCount < b->searchCount + b->replaceCount)
        return Refuse(cb, KEL_LKP_ERR_FEW_VALUES, nullptr);
    if (!IsRandom(cb) && b->searchCount == 0) return Refuse(cb, KEL_LKP_ERR_NO_SOURCE, nullptr);
    if (b->replaceCount == 0) return Refuse(cb, KEL_LKP_ERR_NO_REPLACE, nullptr);
    // A default method means the instance's own method. Example: a random instance called with the
    // mask method gets random false, which differs from IsRandom and is refused.
    uint16_t effective = method == VRAX_METHOD_DEFAULT ? static_cast<uint16_t>(cb->method) : method;
    // An instance serves the kind of lookup it was made for: a random
    // instance has no search columns, a plain or hash one no random cache.
    bool random = effective == VRAX_METHOD_RANDOM;
    if ((effective != VRAX_METHOD_MASK && !random) || random != IsRandom(cb))
        return Refuse(cb, KEL_LKP_ERR_METHOD, "Invalid Service Method");
    // The random cache is loaded on the first random call that needs it, and again after an empty
    // load.
    if (random && !b->randomLoaded) {
        if (int32_t rc = LoadRandomCache(cb, b))
            return Refuse(cb, rc, "Error initializing Random Lookup");
    }
    static constexpr kit::RowRules kRows = {.function = kFunction};  // values found per row
    kit::RowLoop loop(cb, kRows);
    // Each row goes to MaskRow with the random choice made once above.
    return loop.Run(rowSet, [&](kit::RowContext &r) { return MaskRow(cb, b, r.row, r.index, random); });
}

}  // namespace kel::lkp
