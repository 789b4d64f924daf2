// Search and replacement column lists, and the keep lists.
// A search column pairs a source column of the row with the lookup table
// column of the same name; a replacement column pairs a column named in the
// replacement list with the lookup table column of that name.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kel/common.h"
#include "lkp_state.h"

namespace kel::lkp {
namespace {

// Every report made in this file carries "Init" as its function name, because these helpers run
// only while an instance is being set up.
constexpr const char *kFunction = "Init";

// Makes a LookupColumn with its lookup descriptor and ConvertBlock.
// 0, 5898, 5899 or 5920 (reported by the caller).
int32_t NewColumn(ColumnDesc *rowColumn, int32_t valueIndex, const kel_utf16 *lookupName,
                  LookupColumn **out) {
    *out = nullptr;
    // Three nested zeroed blocks are made: the column, its lookup descriptor and that descriptor's
    // ConvertBlock. If an allocation fails, the blocks already made are freed in reverse order, so
    // the caller gets either a complete column or nothing.
    auto *col = static_cast<LookupColumn *>(std::calloc(1, sizeof(LookupColumn)));
    if (!col) return KEL_LKP_ERR_ALLOC_COLUMN;
    col->lookupColumn = static_cast<ColumnDesc *>(std::calloc(1, sizeof(ColumnDesc)));
    if (!col->lookupColumn) {
        std::free(col);
        return KEL_LKP_ERR_ALLOC_DESC;
    }
    col->lookupColumn->convert = static_cast<ConvertBlock *>(std::calloc(1, sizeof(ConvertBlock)));
    if (!col->lookupColumn->convert) {
        std::free(col->lookupColumn);
        std::free(col);
        return KEL_LKP_ERR_ALLOC_CONVERT;
    }
    // The lookup-side descriptor gets only its name here; the rest of that zeroed descriptor is
    // left for later steps to fill.
    kel::CopyW(lookupName, col->lookupColumn->name, KEL_COLUMN_NAME_UNITS);
    col->rowColumn = rowColumn;
    col->valueIndex = valueIndex;
    *out = col;
    return 0;
}

// A failure here is reported but not returned, so a column whose working size cannot be found does
// not stop Init.
void CheckWorkingSize(ControlBlock *cb, const ColumnDesc *column) {
    int32_t size = 0;
    if (kel::WorkingSize(column, &size) != 0)
        Report(cb, 0, KEL_LKP_ERR_WORKING_SIZE, kFunction, nullptr,
               {{column->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
}

// Walks to the tail on every call, so each list keeps insertion order. Column lists and their pair
// lists stay aligned item for item, and CheckColumn later walks them in step.
template <typename T>
void Append(T **head, T *item) {
    while (*head) head = &(*head)->next;
    *head = item;
}

// A search column looks up the lookup table column that has its own name, and index records the
// row position of that column.
int32_t AddSearchColumn(ControlBlock *cb, LkpState *b, int16_t index, ColumnDesc *column) {
    LookupColumn *col = nullptr;
    int32_t rc = NewColumn(column, index, column->name, &col);
    // Only the ConvertBlock failure is reported with the column name. The two earlier allocation
    // failures are reported without tokens.
    if (rc == KEL_LKP_ERR_ALLOC_CONVERT) {
        Report(cb, 0, rc, kFunction, nullptr, {{column->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
        return rc;
    }
    if (rc != 0) {
        Report(cb, 0, rc, kFunction, nullptr);
        return rc;
    }
    // The column is linked before its pair is allocated, so a pair failure leaves the lists one
    // item apart, and Init then fails.
    Append(&b->search, col);
    CheckWorkingSize(cb, column);
    auto *pair = static_cast<ConvertPair *>(std::calloc(1, sizeof(ConvertPair)));
    if (!pair) {
        Report(cb, 0, KEL_LKP_ERR_ALLOC_SEARCH_PAIR, kFunction, nullptr,
               {{column->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
        return KEL_LKP_ERR_ALLOC_SEARCH_PAIR;
    }
    Append(&b->searchPairs, pair);
    ++b->searchCount;
    return 0;
}

int32_t AddReplaceColumn(ControlBlock *cb, InitBlock *ib, LkpState *b,
                         const kel_utf16 *name) {
    ColumnDesc *found = nullptr;
    int16_t position = 0;
    ColumnDesc *c = cb->columns;
    // Only the first columnCount row columns are searched, with case ignored, and the first match
    // wins. For example, with row columns ID, Name, City, the name "city" gives position 2.
    for (int16_t i = 0; c && i < ib->columnCount; ++i, c = kel::NextInChain(c)) {
        if (kel::CompareNoCaseW(c->name, name, KEL_COLUMN_NAME_UNITS) == 0) {
            found = c;
            position = i;
            break;
        }
    }
    if (!found) {
        Report(cb, 0, KEL_LKP_ERR_REPLACE_NOT_FOUND, kFunction, nullptr,
               {{name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
        return KEL_LKP_ERR_REPLACE_NOT_FOUND;
    }
    LookupColumn *col = nullptr;
    // The lookup descriptor takes the name as written in the replacement list, while the row
    // column is the one found above.
    int32_t rc = NewColumn(found, position, name, &col);
    if (rc == KEL_LKP_ERR_ALLOC_CONVERT) {
        Report(cb, 0, rc, kFunction, nullptr,
               {{&position, KEL_DT_INT16, VRAX_TOKID_COLINDEX}, {name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
        return rc;
    }
    if (rc != 0) {
        Report(cb, 0, rc, kFunction, nullptr);
        return rc;
    }
    Append(&b->replace, col);
    CheckWorkingSize(cb, found);
    auto *pair = static_cast<ConvertPair *>(std::calloc(1, sizeof(ConvertPair)));
    if (!pair) {
        Report(cb, 0, KEL_LKP_ERR_ALLOC_REPLACE_PAIR, kFunction, nullptr,
               {{name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
        return KEL_LKP_ERR_ALLOC_REPLACE_PAIR;
    }
    Append(&b->replacePairs, pair);
    ++b->replaceCount;
    return 0;
}

// Walks a comma-separated list; fn(token) for each token. -1 when the list
// cannot be parsed (misplaced quote, trailing separator).
template <typename Fn>
int32_t WalkList(const kel_utf16 *list, Fn fn) {
    // The buffer holds one more unit than a column name, so a name of the full length still ends
    // with a zero.
    std::vector<kel_utf16> token(KEL_COLUMN_NAME_UNITS + 1, 0);
    int32_t pos = 0;
    for (;;) {
        int32_t length = 0;
        int32_t next = kel::ParseQuotedToken(list, token.data(), static_cast<int32_t>(token.size()),
                                             &length, u',', pos);
        // ParseQuotedToken returns the start of the next token, -1 after the last token, and below
        // -1 on a parse error.
        if (next < -1) return -1;
        // A nonzero callback result stops the walk and is returned unchanged, so WalkList can
        // return -1 or any code the callback returns.
        if (int32_t rc = fn(token.data(), length)) return rc;
        if (next == -1) return 0;
        pos = next;
    }
}

}  // namespace

int32_t MakeColumnLists(ControlBlock *cb, InitBlock *ib, LkpState *b,
                        const kel_utf16 *replaceList) {
    // In random mode no search column is made, so the search list stays empty. Otherwise the
    // source column comes first, then each entry of sourceList in order, which is also the order
    // in which GetInfo reports them.
    if (!IsRandom(cb)) {
        if (int32_t rc = AddSearchColumn(cb, b, cb->sourceIndex, cb->sourceColumn)) return rc;
        for (SourceRef *s = cb->sourceList; s; s = s->next)
            if (int32_t rc = AddSearchColumn(cb, b, s->index, s->column)) return rc;
    }
    int32_t rc = WalkList(replaceList, [&](const kel_utf16 *name, int32_t length) -> int32_t {
        // For example, "A,,B" yields an empty second token, and the whole list is then reported as
        // malformed.
        if (length == 0) return -1;  // an empty name names no column
        return AddReplaceColumn(cb, ib, b, name);
    });
    // Both parse errors and empty names arrive as -1. Errors from AddReplaceColumn pass through as
    // their own codes and were already reported.
    if (rc == -1) {
        Report(cb, 0, KEL_LKP_ERR_REPLACE_LIST, kFunction, nullptr,
               {{replaceList, KEL_DT_WCHARZ, VRAX_TOKID_COL_LIST}});
        return KEL_LKP_ERR_REPLACE_LIST;
    }
    return rc;
}

int32_t ApplyKeepLists(ControlBlock *cb, LkpState *b, const kel_utf16 *lists[3]) {
    // Index k ties each keep list to its flag and its error code: null, blank, empty.
    const uint32_t flags[3] = {kKeepNull, kKeepBlank, kKeepEmpty};
    const int32_t codes[3] = {KEL_LKP_ERR_KEEP_NULL_LIST, KEL_LKP_ERR_KEEP_BLANK_LIST,
                              KEL_LKP_ERR_KEEP_EMPTY_LIST};
    for (int k = 0; k < 3; ++k) {
        if (!lists[k]) continue;
        // One forward pass: a name is searched from where the previous one
        // matched; a name not found ends the pass for the rest of the list.
        LookupColumn *from = b->replace;
        // The token length is ignored here, and an empty name matches no column. For example, with
        // replacement list "A,B,C" and keep list "C,A": C is flagged, the search for A starts at C
        // and finds nothing, and A stays unflagged. A repeated name matches the same column again.
        int32_t rc = WalkList(lists[k], [&](const kel_utf16 *name, int32_t) -> int32_t {
            LookupColumn *c = from;
            while (c && kel::CompareNoCaseW(c->lookupColumn->name, name, KEL_COLUMN_NAME_UNITS) != 0)
                c = c->next;
            if (c) c->keepFlags |= flags[k];
            from = c;
            return 0;
        });
        if (rc != 0) {
            Report(cb, 0, codes[k], kFunction, nullptr,
                   {{lists[k], KEL_DT_WCHARZ, VRAX_TOKID_COL_LIST}});
            return codes[k];
        }
    }
    return 0;
}

}  // namespace kel::lkp
