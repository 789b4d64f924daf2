// Dispatch of the scalar column types (numbers, decimals, native dates) to
// their text conversions.
#include "cnv_internal.h"

namespace vraxcnv {

// Byte length of the binary form of each fixed-size scalar type; every other type yields 0,
// KEL_DT_DECIMAL included, and callers read 0 as "no fixed binary size".
int32_t BinarySize(int16_t dataType) {
    switch (dataType) {
    case KEL_DT_INT64:
    case KEL_DT_UINT64:
    case KEL_DT_DOUBLE: return 8;
    case KEL_DT_INT32:
    case KEL_DT_UINT32:
    case KEL_DT_FLOAT: return 4;
    case KEL_DT_INT16:
    case KEL_DT_UINT16: return 2;
    case KEL_DT_INT8:
    case KEL_DT_UINT8: return 1;
    case KEL_DT_DATE:
    case KEL_DT_TIME: return 6;
    case KEL_DT_TIMESTAMP: return 16;
    case KEL_DT_NUMERIC: return 19;
    default: return 0;
    }
}

// Scalar types are the ones with a fixed binary size plus KEL_DT_DECIMAL, which BinarySize alone
// would reject.
bool IsScalarType(int16_t dataType) {
    return BinarySize(dataType) != 0 || dataType == KEL_DT_DECIMAL;
}

int32_t ScalarToText(int16_t dataType, const void *value, int32_t length, char *out,
                     int32_t room, int32_t *outLength, bool validate) {
    // Bad pointers or a negative length fail before a zero length is reported as VRAXCNV_EMPTY, so
    // no converter ever sees an empty value.
    if (!value || !out || !outLength || length < 0) return VRAXCNV_FAIL;
    if (length == 0) return VRAXCNV_EMPTY;
    switch (dataType) {
    case KEL_DT_DECIMAL: return DecimalToText(value, length, out, room, outLength);
    case KEL_DT_NUMERIC: return NumericToText(value, length, out, room, outLength);
    case KEL_DT_DATE:
    case KEL_DT_TIME:
    case KEL_DT_TIMESTAMP:
        return NativeDateToText(dataType, value, length, out, room, outLength, validate);
    // Every type not named above, the float and double types included, goes to IntegerToText;
    // validate reaches only the native date converter.
    default: return IntegerToText(dataType, value, length, out, room, outLength);
    }
}

int32_t TextToScalar(int16_t dataType, const char *text, int32_t n, void *dst, int32_t dstSize,
                     int32_t *outLength, const ColumnDesc *column) {
    // Same checks as ScalarToText, in the same order: failure first, then VRAXCNV_EMPTY for zero
    // characters.
    if (!text || !dst || !outLength || n < 0 || dstSize < 0) return VRAXCNV_FAIL;
    if (n == 0) return VRAXCNV_EMPTY;
    // The column description is passed only to the decimal and numeric parsers.
    switch (dataType) {
    case KEL_DT_DECIMAL: return TextToDecimal(text, n, dst, dstSize, outLength, column);
    case KEL_DT_NUMERIC: return TextToNumeric(text, n, dst, dstSize, outLength, column);
    case KEL_DT_DATE:
    case KEL_DT_TIME:
    case KEL_DT_TIMESTAMP: return TextToNativeDate(dataType, text, n, dst, dstSize, outLength);
    default: return TextToInteger(dataType, text, n, dst, dstSize, outLength);
    }
}

}  // namespace vraxcnv
