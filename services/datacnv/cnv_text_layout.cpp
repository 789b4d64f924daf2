// Reading and writing text column values in their six layouts: fixed,
// varying (16-bit length prefix) and zero-terminated, narrow (UTF-8) or wide
// (UTF-16). Textual date types share these layouts.
//
// Zero-terminated values: reading stops at the terminator or at the given
// length, whichever comes first; writing adds the terminator when the room
// allows it, so a value that fills its buffer exactly (for instance written
// in place over a source of the same length) is complete without one.
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "cnv_internal.h"

namespace vraxcnv {
namespace {

bool IsWideLayout(int16_t layout) { return layout >= 4; }

uint16_t LoadPrefix(const void *src) {
    uint16_t n;
    std::memcpy(&n, src, 2);
    return n;
}

void StorePrefix(void *dst, int32_t n) {
    uint16_t v = static_cast<uint16_t>(n);
    std::memcpy(dst, &v, 2);
}

// Units before a terminator within at most max units of unaligned data.
int32_t WideLenMax(const uint8_t *bytes, int32_t max) {
    int32_t n = 0;
    while (n < max && (bytes[2 * n] | bytes[2 * n + 1]) != 0) ++n;
    return n;
}

// Characters the column allows (its length), or -1 when it sets no limit.
int32_t ColumnLimit(const ColumnDesc *column) {
    return column && column->length > 0 ? column->length : -1;
}

}  // namespace

int32_t ReadTextValue(int16_t layout, const void *src, const int32_t *srcLength, TextSpan *span) {
    if (!src || !srcLength || !span) return VRAXCNV_FAIL;
    int32_t bytes = *srcLength;
    bool terminated = layout == KEL_DT_CHARZ || layout == KEL_DT_WCHARZ;
    if (bytes < 0 && !terminated) return VRAXCNV_FAIL;
    if (bytes == 0) return VRAXCNV_EMPTY;
    const uint8_t *data = static_cast<const uint8_t *>(src);
    int32_t length = 0;
    switch (layout) {
    case KEL_DT_CHAR: length = bytes; break;
    case KEL_DT_WCHAR:
        if (bytes % 2 != 0) return VRAXCNV_FAIL;
        length = bytes / 2;
        break;
    case KEL_DT_VARCHAR:
    case KEL_DT_WVARCHAR:
        if (bytes < 2) return VRAXCNV_FAIL;
        length = LoadPrefix(src);
        if (length > bytes - 2) return VRAXCNV_FAIL;  // prefix claims more than was given
        if (layout == KEL_DT_WVARCHAR) {
            if (length % 2 != 0) return VRAXCNV_FAIL;
            length /= 2;
        }
        data += 2;
        break;
    case KEL_DT_CHARZ:
        length = NLenMax(reinterpret_cast<const char *>(src), bytes < 0 ? INT32_MAX : bytes);
        break;
    case KEL_DT_WCHARZ: length = WideLenMax(data, bytes < 0 ? INT32_MAX / 2 : bytes / 2); break;
    default: return VRAXCNV_FAIL;
    }
    span->wide = IsWideLayout(layout);
    span->narrow = span->wide ? nullptr : data;
    span->units = span->wide ? reinterpret_cast<const kel_utf16 *>(data) : nullptr;
    span->length = length;
    return length == 0 ? VRAXCNV_EMPTY : VRAXCNV_OK;
}

int32_t SpanToWide(const TextSpan &span, kel_utf16 *out, int32_t room, int32_t *outLength) {
    if (!span.wide)
        return Utf8ToUtf16(span.narrow, span.length, out, room, outLength, Mode::Strict);
    if (span.length > room) return VRAXCNV_FAIL;
    std::memcpy(out, span.units, 2 * static_cast<size_t>(span.length));
    *outLength = span.length;
    return VRAXCNV_OK;
}

int32_t SpanToNarrow(const TextSpan &span, char *out, int32_t room, int32_t *outLength) {
    if (span.wide) {
        // Copy aside first: the units may be unaligned inside the row buffer.
        std::unique_ptr<kel_utf16[]> units(new (std::nothrow) kel_utf16[span.length + 1]);
        if (!units) return VRAXCNV_FAIL;
        std::memcpy(units.get(), span.units, 2 * static_cast<size_t>(span.length));
        return Utf16ToUtf8(units.get(), span.length, reinterpret_cast<uint8_t *>(out), room,
                           outLength, Mode::Strict);
    }
    if (span.length > room) return VRAXCNV_FAIL;
    std::memcpy(out, span.narrow, static_cast<size_t>(span.length));
    *outLength = span.length;
    return VRAXCNV_OK;
}

int32_t WriteTextValueN(int16_t layout, const char *text, int32_t n, void *dst, int32_t dstSize,
                        int32_t *outLength, const ColumnDesc *column) {
    if (!text || !dst || !outLength || n < 0 || dstSize < 0) return VRAXCNV_FAIL;
    if (n == 0) return VRAXCNV_EMPTY;
    uint8_t *out = static_cast<uint8_t *>(dst);
    int32_t limit = ColumnLimit(column);
    if (IsWideLayout(layout)) {
        // Narrow work text into a wide column: never more units than bytes.
        std::unique_ptr<kel_utf16[]> units(new (std::nothrow) kel_utf16[n]);
        if (!units) return VRAXCNV_FAIL;
        int32_t count = 0;
        if (Utf8ToUtf16(reinterpret_cast<const uint8_t *>(text), n, units.get(), n, &count,
                        Mode::Strict) != 0)
            return VRAXCNV_FAIL;
        return WriteTextValueW(layout, units.get(), count, dst, dstSize, outLength, column);
    }
    switch (layout) {
    case KEL_DT_CHAR: {
        int32_t width = limit >= 0 ? limit : n;
        if (n > width || width > dstSize) return VRAXCNV_FAIL;
        std::memcpy(out, text, static_cast<size_t>(n));
        std::memset(out + n, ' ', static_cast<size_t>(width - n));
        *outLength = width;
        return VRAXCNV_OK;
    }
    case KEL_DT_VARCHAR:
        if ((limit >= 0 && n > limit) || n > 0xFFFF || n > dstSize - 2) return VRAXCNV_FAIL;
        StorePrefix(out, n);
        std::memcpy(out + 2, text, static_cast<size_t>(n));
        *outLength = n + 2;
        return VRAXCNV_OK;
    case KEL_DT_CHARZ:
        if ((limit >= 0 && n > limit) || n > dstSize) return VRAXCNV_FAIL;
        std::memcpy(out, text, static_cast<size_t>(n));
        if (n < dstSize) out[n] = 0;
        *outLength = n;
        return VRAXCNV_OK;
    default: return VRAXCNV_FAIL;
    }
}

namespace {

// Text as UTF-8 into at most room bytes. UTF-16 text is encoded; ASCII
// text is copied as it is, as far as it fits (as the encoder would).
int32_t EncodeUtf8(const kel_utf16 *text, int32_t n, uint8_t *out, int32_t room, int32_t *bytes) {
    return Utf16ToUtf8(text, n, out, room, bytes, Mode::Strict);
}
int32_t EncodeUtf8(const char *text, int32_t n, uint8_t *out, int32_t room, int32_t *bytes) {
    std::memcpy(out, text, static_cast<size_t>(n < room ? n : room));
    *bytes = n;
    return n <= room ? VRAXCNV_OK : VRAXCNV_FAIL;
}

// UTF-16 text, or ASCII text, as a column value of the given layout.
template <typename Char>
int32_t WriteUnits(int16_t layout, const Char *text, int32_t n, void *dst, int32_t dstSize,
                   int32_t *outLength, const ColumnDesc *column) {
    if (!text || !dst || !outLength || n < 0 || dstSize < 0) return VRAXCNV_FAIL;
    if (n == 0) return VRAXCNV_EMPTY;
    uint8_t *out = static_cast<uint8_t *>(dst);
    int32_t limit = ColumnLimit(column);
    if (layout == KEL_DT_CHAR || layout == KEL_DT_VARCHAR || layout == KEL_DT_CHARZ) {
        // Encode into the room the layout leaves, then place prefix / padding.
        int32_t offset = layout == KEL_DT_VARCHAR ? 2 : 0;
        int32_t room = dstSize - offset;
        if (layout == KEL_DT_VARCHAR && room > 0xFFFF) room = 0xFFFF;
        if (limit >= 0 && room > limit) room = limit;
        if (room < 0) return VRAXCNV_FAIL;
        int32_t bytes = 0;
        if (EncodeUtf8(text, n, out + offset, room, &bytes) != 0) return VRAXCNV_FAIL;
        if (layout == KEL_DT_CHAR) {
            int32_t width = limit >= 0 ? limit : bytes;
            if (width > dstSize) return VRAXCNV_FAIL;
            std::memset(out + bytes, ' ', static_cast<size_t>(width - bytes));
            *outLength = width;
        } else if (layout == KEL_DT_VARCHAR) {
            StorePrefix(out, bytes);
            *outLength = bytes + 2;
        } else {
            if (bytes < dstSize) out[bytes] = 0;
            *outLength = bytes;
        }
        return VRAXCNV_OK;
    }
    if constexpr (!std::is_same_v<Char, kel_utf16>) {
        return VRAXCNV_FAIL;  // ASCII text goes to narrow layouts only
    } else {
        const kel_utf16 space = ' ';
        const kel_utf16 zero = 0;
        switch (layout) {
        case KEL_DT_WCHAR: {
            int32_t width = limit >= 0 ? limit : n;
            if (n > width || width > dstSize / 2) return VRAXCNV_FAIL;
            std::memcpy(out, text, 2 * static_cast<size_t>(n));
            for (int32_t i = n; i < width; ++i) std::memcpy(out + 2 * i, &space, 2);
            *outLength = 2 * width;
            return VRAXCNV_OK;
        }
        case KEL_DT_WVARCHAR:
            if ((limit >= 0 && n > limit) || n > 0x7FFF || n > (dstSize - 2) / 2)
                return VRAXCNV_FAIL;
            StorePrefix(out, 2 * n);
            std::memcpy(out + 2, text, 2 * static_cast<size_t>(n));
            *outLength = 2 * n + 2;
            return VRAXCNV_OK;
        case KEL_DT_WCHARZ:
            if ((limit >= 0 && n > limit) || n > dstSize / 2) return VRAXCNV_FAIL;
            std::memcpy(out, text, 2 * static_cast<size_t>(n));
            if (2 * n + 2 <= dstSize) std::memcpy(out + 2 * n, &zero, 2);
            *outLength = 2 * n;
            return VRAXCNV_OK;
        default: return VRAXCNV_FAIL;
        }
    }
}

}  // namespace

int32_t WriteTextValueW(int16_t layout, const kel_utf16 *text, int32_t n, void *dst,
                        int32_t dstSize, int32_t *outLength, const ColumnDesc *column) {
    return WriteUnits(layout, text, n, dst, dstSize, outLength, column);
}

int32_t WriteAsciiTextValue(int16_t layout, const char *text, int32_t n, void *dst,
                            int32_t dstSize, int32_t *outLength, const ColumnDesc *column) {
    return WriteUnits(layout, text, n, dst, dstSize, outLength, column);
}

}  // namespace vraxcnv
