// Releasing a lookup instance's state; what kind of lookup it makes.
#include <cstdlib>

#include "kel/common.h"
#include "lkp_state.h"

namespace kel::lkp {

// True when the instance's options carry the hash flag; whether it is random comes from the
// control block's method instead.
bool IsHash(const LkpState *b) { return (b->options & LKP_FLAG_HASH) != 0; }
bool IsRandom(const ControlBlock *cb) { return cb->method == VRAX_METHOD_RANDOM; }

// Frees each node with its data buffer, its lookup column and that column's convert block;
// rowColumn is left alone.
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

// Null is accepted. The embedded sequence column only has its data and lookupColumn freed, and the
// data source is released before the library name.
void FreeBlock(LkpState *b) {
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

}  // namespace kel::lkp
