// Integer (7..10, 21..24) and floating-point (19, 20) values <-> ASCII text.
// Integer text is an optional sign and decimal digits; floating-point text is
// the shortest form that reads back to the same value.
#include <charconv>
#include <cstring>
#include <limits>

#include "cnv_internal.h"

namespace vraxcnv {
namespace {

// Copies sizeof(T) bytes from value into a local. The caller must supply at least that many bytes;
// IntegerToText checks length against BinarySize before any Load.
template <typename T>
T Load(const void *value) {
    T v;
    std::memcpy(&v, value, sizeof v);  // column buffers need not be aligned
    return v;
}

// Writes the raw bytes of v with no conversion. When dstSize is smaller than T it returns -1 and
// leaves dst untouched; on success outLength receives sizeof(T).
template <typename T>
int32_t Store(T v, void *dst, int32_t dstSize, int32_t *outLength) {
    if (dstSize < static_cast<int32_t>(sizeof v)) return -1;
    std::memcpy(dst, &v, sizeof v);
    *outLength = sizeof v;
    return 0;
}

// Writes the text with std::to_chars, without a terminator. When the text does not fit in room,
// to_chars reports an error and the result is -1.
template <typename T>
int32_t Print(T v, char *out, int32_t room, int32_t *outLength) {
    auto r = std::to_chars(out, out + room, v);
    if (r.ec != std::errc()) return -1;
    *outLength = static_cast<int32_t>(r.ptr - out);
    return 0;
}

// ParseSigned enforces T's range, so the narrowing cast below keeps the value. For int8_t, for
// example, "-129" is refused because the minimum is -128.
template <typename T>
int32_t StoreSigned(const char *text, int32_t n, void *dst, int32_t dstSize, int32_t *outLength) {
    int64_t v;
    if (ParseSigned(text, n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), &v) != 0)
        return -1;
    return Store(static_cast<T>(v), dst, dstSize, outLength);
}

// Same as StoreSigned, but against T's maximum only, since ParseUnsigned takes no lower bound.
template <typename T>
int32_t StoreUnsigned(const char *text, int32_t n, void *dst, int32_t dstSize,
                      int32_t *outLength) {
    uint64_t v;
    if (ParseUnsigned(text, n, std::numeric_limits<T>::max(), &v) != 0) return -1;
    return Store(static_cast<T>(v), dst, dstSize, outLength);
}

// Parses the whole text as one floating-point number of type T and stores its bytes.
template <typename T>
int32_t StoreFloat(const char *text, int32_t n, void *dst, int32_t dstSize, int32_t *outLength) {
    T v{};
    const char *begin = text;
    if (n > 0 && text[0] == '+') ++begin;  // from_chars takes no plus sign
    auto r = std::from_chars(begin, text + n, v);
    // The whole text must be the number; overflow is refused, not clamped.
    if (r.ec != std::errc() || r.ptr != text + n || begin == text + n) return -1;
    return Store(v, dst, dstSize, outLength);
}

}  // namespace

// Dispatches on dataType to the fixed-size type it names. The BinarySize check guarantees that
// value holds enough bytes for the Load. Types without a binary size, and unlisted ones, give -1.
int32_t IntegerToText(int16_t dataType, const void *value, int32_t length, char *out,
                      int32_t room, int32_t *outLength) {
    int32_t size = BinarySize(dataType);
    if (size == 0 || length < size) return -1;
    switch (dataType) {
    case KEL_DT_INT64: return Print(Load<int64_t>(value), out, room, outLength);
    case KEL_DT_UINT64: return Print(Load<uint64_t>(value), out, room, outLength);
    case KEL_DT_INT32: return Print(Load<int32_t>(value), out, room, outLength);
    case KEL_DT_UINT32: return Print(Load<uint32_t>(value), out, room, outLength);
    case KEL_DT_INT16: return Print(Load<int16_t>(value), out, room, outLength);
    case KEL_DT_UINT16: return Print(Load<uint16_t>(value), out, room, outLength);
    // The 8-bit values are widened to int or unsigned before printing, so they come out as decimal
    // numbers such as "-5".
    case KEL_DT_INT8: return Print(static_cast<int>(Load<int8_t>(value)), out, room, outLength);
    case KEL_DT_UINT8: return Print(static_cast<unsigned>(Load<uint8_t>(value)), out, room, outLength);
    case KEL_DT_DOUBLE: return Print(Load<double>(value), out, room, outLength);
    case KEL_DT_FLOAT: return Print(Load<float>(value), out, room, outLength);
    default: return -1;
    }
}

// Unlike IntegerToText, there is no size check up front; Store refuses a dst smaller than the
// type. Unlisted types give -1.
int32_t TextToInteger(int16_t dataType, const char *text, int32_t n, void *dst, int32_t dstSize,
                      int32_t *outLength) {
    switch (dataType) {
    case KEL_DT_INT64: return StoreSigned<int64_t>(text, n, dst, dstSize, outLength);
    case KEL_DT_UINT64: return StoreUnsigned<uint64_t>(text, n, dst, dstSize, outLength);
    case KEL_DT_INT32: return StoreSigned<int32_t>(text, n, dst, dstSize, outLength);
    case KEL_DT_UINT32: return StoreUnsigned<uint32_t>(text, n, dst, dstSize, outLength);
    case KEL_DT_INT16: return StoreSigned<int16_t>(text, n, dst, dstSize, outLength);
    case KEL_DT_UINT16: return StoreUnsigned<uint16_t>(text, n, dst, dstSize, outLength);
    case KEL_DT_INT8: return StoreSigned<int8_t>(text, n, dst, dstSize, outLength);
    case KEL_DT_UINT8: return StoreUnsigned<uint8_t>(text, n, dst, dstSize, outLength);
    case KEL_DT_DOUBLE: return StoreFloat<double>(text, n, dst, dstSize, outLength);
    case KEL_DT_FLOAT: return StoreFloat<float>(text, n, dst, dstSize, outLength);
    default: return -1;
    }
}

}  // namespace vraxcnv
