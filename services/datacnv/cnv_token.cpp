// Text form of a token value, for error entries and trace records. Token
// texts are diagnostics: malformed text is shown with U+FFFD, date fields are
// printed even when they are no valid date, and a text longer than the room
// is cut (and -1 returned) rather than dropped.
#include <cstring>

#include "cnv_internal.h"

using namespace vraxcnv;

namespace {

int32_t Narrow(const uint8_t *text, int32_t n, kel_utf16 *out, int32_t room, int32_t *outLength) {
    int32_t written = 0;
    bool complete = Utf8ToUtf16Cut(text, n, out, room - 1, &written);
    out[written] = 0;
    *outLength = written;
    return complete ? 0 : -1;
}

int32_t Wide(const uint8_t *bytes, int32_t units, kel_utf16 *out, int32_t room,
             int32_t *outLength) {
    int32_t n = units < room - 1 ? units : room - 1;
    // Do not split a surrogate pair at the cut.
    if (n < units && n > 0) {
        kel_utf16 last;
        std::memcpy(&last, bytes + 2 * (n - 1), 2);
        if (last >= 0xD800 && last <= 0xDBFF) --n;
    }
    std::memcpy(out, bytes, 2 * static_cast<size_t>(n));
    out[n] = 0;
    *outLength = n;
    return n == units ? 0 : -1;
}

uint16_t Prefix(const void *value) {
    uint16_t n;
    std::memcpy(&n, value, 2);
    return n;
}

}  // namespace

extern "C" VRAXCNV_API int32_t VRAXCnv_ValueToWText(const void *value, int16_t dataType,
                                                    int32_t length, kel_utf16 *out, int32_t room,
                                                    int32_t *outLength) {
    if (!value || !out || !outLength || room < 1) return -1;
    out[0] = 0;
    *outLength = 0;
    const uint8_t *bytes = static_cast<const uint8_t *>(value);
    switch (dataType) {
    case KEL_DT_CHAR:
    case KEL_DT_DATE_CHAR:
        return Narrow(bytes, length > 0 ? length : 0, out, room, outLength);
    case KEL_DT_VARCHAR:
    case KEL_DT_DATE_VARCHAR:
        return Narrow(bytes + 2, Prefix(value), out, room, outLength);
    case KEL_DT_CHARZ:
    case KEL_DT_DATE_CHARZ:
    case KEL_DT_DECIMAL:
        return Narrow(bytes, NLenMax(static_cast<const char *>(value), INT32_MAX), out, room,
                      outLength);
    case KEL_DT_WCHAR:
    case KEL_DT_DATE_WCHAR:
        return Wide(bytes, length > 0 ? length / 2 : 0, out, room, outLength);
    case KEL_DT_WVARCHAR:
    case KEL_DT_DATE_WVARCHAR:
        return Wide(bytes + 2, Prefix(value) / 2, out, room, outLength);
    case KEL_DT_WCHARZ:
    case KEL_DT_DATE_WCHARZ:
        return Wide(bytes, WLenMax(static_cast<const kel_utf16 *>(value), INT32_MAX), out, room,
                    outLength);
    default: break;
    }
    if (!IsScalarType(dataType)) return -1;
    char text[kScalarTextMax + 1];
    int32_t n = 0;
    if (ScalarToText(dataType, value, BinarySize(dataType), text, kScalarTextMax, &n, false) != 0)
        return -1;
    return Narrow(reinterpret_cast<const uint8_t *>(text), n, out, room, outLength);
}
