// Release of a column transform instance's state.
#include <cstdlib>

#include "col_state.h"

namespace kel::col {

void FreeState(ColState *st) {
    if (!st) return;
    free(st->workText);
    free(st->narrowText);
    free(st->copyItems);
    free(st->literals);
    free(st);
}

}  // namespace kel::col
