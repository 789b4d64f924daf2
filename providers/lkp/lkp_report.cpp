// Error records and trace records of the lookup provider; releasing an
// instance's block.
#include <cstdlib>

#include "kel/common.h"
#include "lkp_state.h"

namespace lkp {

// True when options carry LKP_FLAG_HASH.
bool IsHash(const LookupControlBlock *b) { return (b->options & LKP_FLAG_HASH) != 0; }
bool IsRandom(const ControlBlock *cb) { return cb->method == VRAX_METHOD_RANDOM; }

// Records the error with all its tokens, but only when AddError accepts it. The trace record
// always follows, with at most four tokens and never a source value. A null control block records
// nothing.
void Report(ControlBlock *cb, int32_t row, int32_t code, const char *function, const char *text,
            std::initializer_list<Token> tokens) {
    if (!cb) return;
    if (kel::AddError(cb, row, code, static_cast<int16_t>(tokens.size())) == 0) {
        for (const Token &t : tokens) kel::AddToken(cb, t.value, t.dataType, t.id, 0);
    }
    kel::TraceTok traced[4];
    int16_t n = 0;
    for (const Token &t : tokens) {
        if (t.id == VRAX_TOKID_SRCDATA || n == 4) continue;  // source values never go to the trace
        traced[n++] = {t.value, t.dataType, t.id};
    }
    kel::TraceRecord(cb, row, VRAX_TRACE_ERROR, code, kComponent, function, text ? text : "",
                     traced, n);
}

// Frees each node, its data, its lookup column and that column's convert block, one after another
// along next.
void FreeColumns(LookupColumn *list) {
    while (list) {
        LookupColumn *next = list->next;
        std::free(list->data);
        if (list->lookupColumn) std::free(list->lookupColumn->convert);
        std::free(list->lookupColumn);
        std::free(list);
        list = next;
    }
}

// Does nothing for null. The sequence column is a member of the block, so only its buffers are
// freed before the block itself.
void FreeBlock(LookupControlBlock *b) {
    if (!b) return;
    FreeCache(b->randomCache);
    FreeCache(b->lookupCache);
    FreeColumns(b->replace);
    FreeColumns(b->search);
    std::free(b->sequence.data);
    std::free(b->sequence.lookupColumn);
    FreeChain(b->searchPairs);
    FreeChain(b->replacePairs);
    std::free(b->cacheFolder);
    std::free(b->trimSet);
    std::free(b->work);
    std::free(b->hash);
    for (VRAXFormatEntry *f : b->formats) std::free(f);
    ReleaseDataSource(b);
    std::free(b->libraryName);
    std::free(b);
}

}  // namespace lkp
