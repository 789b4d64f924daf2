// Data-type sizing and classification of column and token values.
#include "kel/common.h"

namespace kel {

namespace {

// Working size (bytes of one value) of the fixed-size types; 0 for the text
// types (sized by the column length) and -1 for undefined codes.
int32_t FixedWorkingSize(int16_t dataType) {
    // Fixed types ignore the column length; the wide textual dates take twice the 50 bytes of the
    // narrow ones.
    switch (dataType) {
    case KEL_DT_INT64: case KEL_DT_UINT64: case KEL_DT_DOUBLE: return 8;
    case KEL_DT_INT32: case KEL_DT_UINT32: case KEL_DT_FLOAT: return 4;
    case KEL_DT_INT16: case KEL_DT_UINT16: return 2;
    case KEL_DT_INT8: case KEL_DT_UINT8: return 1;
    case KEL_DT_DECIMAL: case KEL_DT_NUMERIC: return 50;
    case KEL_DT_DATE: case KEL_DT_TIME: return 12;
    case KEL_DT_TIMESTAMP: return 20;
    case KEL_DT_DATE_CHARZ: case KEL_DT_DATE_CHAR: case KEL_DT_DATE_VARCHAR: return 50;
    case KEL_DT_DATE_WCHARZ: case KEL_DT_DATE_WCHAR: case KEL_DT_DATE_WVARCHAR: return 100;
    default: return -1;
    }
}

// This is one range, so every code from KEL_DT_CHAR to KEL_DT_WCHARZ counts, narrow and wide.
bool IsPlainText(int16_t dataType) {
    return dataType >= KEL_DT_CHAR && dataType <= KEL_DT_WCHARZ;
}

}  // namespace

int32_t WorkingSize(const ColumnDesc *column, int32_t *size) {
    if (column == nullptr) return KEL_ERR_COLUMN_NULL;
    const int16_t type = column->dataType;
    int32_t result;
    // Text is sized from the column length, with wide text at two bytes a unit: a wide column of
    // length 10 needs 20 bytes.
    if (type >= KEL_DT_CHAR && type <= KEL_DT_CHARZ) {
        result = column->length;
    } else if (type >= KEL_DT_WCHAR && type <= KEL_DT_WCHARZ) {
        result = 2 * column->length;
    } else {
        result = FixedWorkingSize(type);
        if (result < 0) return KEL_ERR_DATATYPE_UNDEFINED;
    }
    // size may be null; the status is then the only result.
    if (size != nullptr) *size = result;
    return KEL_OK;
}

int32_t DisplayLength(const ColumnDesc *column, int32_t *length) {
    if (column == nullptr) return KEL_ERR_COLUMN_NULL;
    const int16_t type = column->dataType;
    // Text: the caller takes the column's own length.
    if (IsPlainText(type)) return KEL_ERR_DISPLAY_TEXT_LENGTH;
    // Textual dates: the caller adds the length of the format in use.
    if (IsTextualDateType(type)) {
        // Text returns before *length is touched. A textual date does write 50 here even though
        // its code is not KEL_OK, so callers must read the length despite that code.
        if (length != nullptr) *length = 50;
        return KEL_ERR_DISPLAY_DATE_FORMAT;
    }
    int32_t result;
    // Numeric types get fixed display widths, and the date and time types get 50 like the textual
    // dates.
    switch (type) {
    case KEL_DT_INT64: case KEL_DT_UINT64: result = 20; break;
    case KEL_DT_INT32: case KEL_DT_UINT32: result = 11; break;
    case KEL_DT_DECIMAL: result = 42; break;
    case KEL_DT_DATE: case KEL_DT_TIME: case KEL_DT_TIMESTAMP: result = 50; break;
    case KEL_DT_DOUBLE: case KEL_DT_FLOAT: result = 32; break;
    case KEL_DT_INT16: case KEL_DT_UINT16: result = 6; break;
    case KEL_DT_INT8: case KEL_DT_UINT8: result = 4; break;
    case KEL_DT_NUMERIC: result = 202; break;
    default: return KEL_ERR_DATATYPE_UNDEFINED;
    }
    if (length != nullptr) *length = result;
    return KEL_OK;
}

// Wide textual dates count as wide along with plain wide text.
bool IsWideText(int16_t dataType) {
    switch (dataType) {
    case KEL_DT_WCHAR: case KEL_DT_WVARCHAR: case KEL_DT_WCHARZ:
    case KEL_DT_DATE_WCHARZ: case KEL_DT_DATE_WCHAR: case KEL_DT_DATE_WVARCHAR:
        return true;
    default:
        return false;
    }
}

bool IsTextType(int16_t dataType) {
    return IsPlainText(dataType) || IsTextualDateType(dataType);
}

// This rests on the order of the type codes: INT64 through UINT32 and DOUBLE through UINT8 must be
// unbroken ranges.
bool IsNumericOrDateType(int16_t dataType) {
    return (dataType >= KEL_DT_INT64 && dataType <= KEL_DT_UINT32) || dataType == KEL_DT_DECIMAL ||
           (dataType >= KEL_DT_DOUBLE && dataType <= KEL_DT_UINT8) || dataType == KEL_DT_NUMERIC;
}

// The two terminated date forms are tested by name, and the rest by one range from DATE_CHAR to
// DATE_WVARCHAR.
bool IsTextualDateType(int16_t dataType) {
    return dataType == KEL_DT_DATE_CHARZ || dataType == KEL_DT_DATE_WCHARZ ||
           (dataType >= KEL_DT_DATE_CHAR && dataType <= KEL_DT_DATE_WVARCHAR);
}

}  // namespace kel
