// Room needed by the text form of a token value. Shared by the error list
// and the trace service, which both hand the value to the conversion
// service and must size its output exactly.
#include <cstring>

#include "kel/common.h"

namespace kel {

namespace {

// Longest token text kept; keeps every size sum of an error entry far
// below the 32-bit limit.
constexpr int64_t kMaxTokenUnits = 1 << 20;

int32_t Bounded(int64_t units) {
    if (units < 0) units = 0;
    if (units > kMaxTokenUnits) units = kMaxTokenUnits;
    return static_cast<int32_t>(units) + 1;  // terminator
}

uint16_t LengthPrefix(const void *value) {
    uint16_t n;
    std::memcpy(&n, value, sizeof n);  // values need not be aligned
    return n;
}

}  // namespace

int32_t TokenTextRoom(const void *value, int16_t dataType, int32_t length) {
    if (value == nullptr) return 0;
    switch (dataType) {
    // Narrow text: a byte never yields more than one UTF-16 unit.
    case KEL_DT_CHAR: case KEL_DT_DATE_CHAR:
        return Bounded(length);
    case KEL_DT_VARCHAR: case KEL_DT_DATE_VARCHAR:
        return Bounded(LengthPrefix(value));
    case KEL_DT_CHARZ: case KEL_DT_DATE_CHARZ:
        return Bounded(static_cast<int64_t>(std::strlen(static_cast<const char *>(value))));
    // Wide text: lengths are bytes.
    case KEL_DT_WCHAR: case KEL_DT_DATE_WCHAR:
        return Bounded(length / 2);
    case KEL_DT_WVARCHAR: case KEL_DT_DATE_WVARCHAR:
        return Bounded(LengthPrefix(value) / 2);
    case KEL_DT_WCHARZ: case KEL_DT_DATE_WCHARZ:
        return Bounded(static_cast<int64_t>(WLen(static_cast<const kel_utf16 *>(value))));
    case KEL_DT_INT32: case KEL_DT_UINT32:
        return Bounded(11);
    case KEL_DT_INT16: case KEL_DT_UINT16:
        return Bounded(6);
    case KEL_DT_DATE: case KEL_DT_TIME: case KEL_DT_TIMESTAMP:
        return Bounded(50);
    default:
        return 0;
    }
}

}  // namespace kel
