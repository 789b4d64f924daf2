// Access to the values of a caller-built row.
#include "kel/common.h"

namespace kel {

ColumnValue *ValueAt(RowDefine *row, int k) {
    if (row == nullptr || k < 0 || k >= row->valueCount || row->values == nullptr) return nullptr;
    ColumnValue *value = row->values;
    for (int i = 0; i < k; ++i) value = NextInChain(value);
    return value;
}

}  // namespace kel
