// Binding of the source column: the column types a card number may come in
// and their narrow work-text conversions.
#include "VRAXDataCnv.h"
#include "ccn_state.h"

namespace kel::ccn {
namespace {

// Lists the column types this provider binds: narrow and wide character types, UINT64, DECIMAL and
// NUMERIC. Any other type is refused before the narrow set-up is tried.
bool HasNarrowWorkText(int16_t type) {
    switch (type) {
        case KEL_DT_CHAR: case KEL_DT_VARCHAR: case KEL_DT_CHARZ:
        case KEL_DT_WCHAR: case KEL_DT_WVARCHAR: case KEL_DT_WCHARZ:
        case KEL_DT_UINT64: case KEL_DT_DECIMAL: case KEL_DT_NUMERIC:
            return true;
        default:
            return false;
    }
}

// Records CCN_ERR_COLUMN_TYPE with the column's data type and name as tokens, and returns that
// same code so CheckColumn can pass it straight back.
int32_t RefuseType(ControlBlock *cb, ColumnDesc *column) {
    const int16_t type = column->dataType;
    Report(cb, 0, CCN_ERR_COLUMN_TYPE, "CheckColumn",
           "Unsupported column data type",
           {{&type, KEL_DT_INT16, VRAX_TOKID_SRC_DATATYPE},
            {column->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
    return CCN_ERR_COLUMN_TYPE;
}

}  // namespace

int32_t CheckColumn(ControlBlock *cb, ColumnDesc *column) {
    if (column->convert == nullptr) {
        Report(cb, 0, KEL_ERR_NO_CONVERT_BLOCK, "CheckColumn",
               "Column Convert block is Null");
        return KEL_ERR_NO_CONVERT_BLOCK;
    }
    // A DECIMAL column must have a precision of 13 to 254. For example, precision 12 is refused
    // with both the precision and the type as tokens, before any set-up.
    if (column->dataType == KEL_DT_DECIMAL && (column->precision < 13 || column->precision > 254)) {
        const int32_t precision = column->precision;
        const int16_t type = column->dataType;
        Report(cb, 0, CCN_ERR_PRECISION, "CheckColumn", "Column precision error",
               {{&precision, KEL_DT_INT32, VRAX_TOKID_SRCLEN},
                {&type, KEL_DT_INT16, VRAX_TOKID_SRC_DATATYPE}});
        return CCN_ERR_PRECISION;
    }
    // The OR short-circuits, so the narrow set-up runs only for an accepted type. A set-up that
    // returns nonzero is reported as an unsupported type, just like a type that is not listed.
    if (!HasNarrowWorkText(column->dataType) || VRAXCnv_SetupNarrow(column, column->convert) != 0) {
        return RefuseType(cb, column);
    }
    return 0;
}

// Must follow a successful CheckColumn, because it reads convert->toWork, which the set-up fills.
// For CHAR, VARCHAR and CHARZ it keeps the type and that pointer, and PlainText in the service
// compares both. Every other type gets 0 and null, which sends its values through the full
// conversion.
void NoteTextColumn(const ColumnDesc *column, CcnState *state) {
    const int16_t type = column->dataType;
    const bool text = type == KEL_DT_CHAR || type == KEL_DT_VARCHAR || type == KEL_DT_CHARZ;
    state->textType = text ? type : 0;
    state->textToWork = text ? column->convert->toWork : nullptr;
}

}  // namespace kel::ccn
