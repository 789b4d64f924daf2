// Narrow text in and out of column values, the usual case worked where the
// provider calls it. Every provider reads a narrow source value as text and
// writes its text result through the column's conversion; for a narrow
// column of known length and a destination with room these are a length
// check, a search for a terminator and a copy, which need neither the call
// into the data conversion library nor its per-value checks of the layout.
// Anything else (no length, wide or numeric columns, a value or result the
// library refuses, another conversion) goes to the library's own function,
// so the results, codes and buffer contents are always the library's.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "VRAXDataCnv.h"
#include "kel_provider.h"

namespace kel::kit {

namespace text_detail {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

inline uint64_t Load8(const char *at) {
    uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

// The zero bytes of a word: the lowest marked byte is the first zero one
// (higher marks may be false, after a zero's borrow).
inline uint64_t ZeroBytes(uint64_t w) { return (w - kOnes) & ~w & kHigh; }

#if defined(__SSE2__)
// The zero bytes of the 16 at `at`, a bit each.
inline uint64_t ZeroMask16(const char *at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
}
#endif

// Bytes before the first zero among n (> 0) bytes, n when none is zero.
// Values of 8 to 48 bytes, most of them, are read as a fixed number of
// blocks that overlap to end at the last byte (two words up to 15 bytes,
// three 16-byte blocks from 16), with no loop whose count varies from value
// to value (its exit would be mispredicted value after value). Longer ones
// go eight bytes a word on a little-endian machine, the last word ending
// with the last byte (overlapping the one before: its bytes held no zero);
// shorter ones through memchr.
inline int32_t ZeroAt(const char *bytes, int32_t n) {
#if defined(__SSE2__)
    if (n >= 16 && n <= 48) {
        const int32_t middle = n - 16 < 16 ? n - 16 : 16;
        const uint64_t zeros = ZeroMask16(bytes) | ZeroMask16(bytes + middle) << middle |
                               ZeroMask16(bytes + n - 16) << (n - 16);
        return zeros ? std::countr_zero(zeros) : n;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        if (n >= 8 && n < 16) {
            // Two words, the second ending with the last byte: the first
            // zero of the first word, else of the second (8 and n: none).
            const int32_t inFirst = std::countr_zero(ZeroBytes(Load8(bytes))) / 8;
            const int32_t inLast = n - 8 + std::countr_zero(ZeroBytes(Load8(bytes + n - 8))) / 8;
            return inFirst < 8 ? inFirst : inLast;
        }
        if (n >= 8) {
            int32_t i = 0;
            for (; i + 8 < n; i += 8) {
                if (const uint64_t z = ZeroBytes(Load8(bytes + i)))
                    return i + std::countr_zero(z) / 8;
            }
            if (const uint64_t z = ZeroBytes(Load8(bytes + n - 8)))
                return n - 8 + std::countr_zero(z) / 8;
            return n;
        }
    }
    const void *zero = std::memchr(bytes, 0, static_cast<size_t>(n));
    return zero ? static_cast<int32_t>(static_cast<const char *>(zero) - bytes) : n;
}

// Copies n (> 0) bytes; up to 32 by whole words, all read before any is
// written, rather than through a call sized for any length.
inline void CopyBytes(char *out, const char *in, int32_t n) {
    if (n >= 8 && n <= 32) {
        const uint64_t a = Load8(in), d = Load8(in + n - 8);
        if (n > 16) {
            const uint64_t b = Load8(in + 8), c = Load8(in + n - 16);
            std::memcpy(out + 8, &b, 8);
            std::memcpy(out + n - 16, &c, 8);
        }
        std::memcpy(out, &a, 8);
        std::memcpy(out + n - 8, &d, 8);
        return;
    }
    std::memcpy(out, in, static_cast<size_t>(n));
}

// The library's conversions of narrow work text into the three narrow
// layouts, as its column set-up hands them out.
struct NarrowWriters {
    KELConvertFn fixed = nullptr;
    KELConvertFn varying = nullptr;
    KELConvertFn terminated = nullptr;
};

inline KELConvertFn NarrowWriterOf(int16_t dataType) {
    ColumnDesc column{};
    column.dataType = dataType;
    ConvertBlock block{};
    return VRAXCnv_SetupNarrow(&column, &block) == VRAXCNV_OK ? block.fromWork : nullptr;
}

inline NarrowWriters FindNarrowWriters() {
    return {NarrowWriterOf(KEL_DT_CHAR), NarrowWriterOf(KEL_DT_VARCHAR),
            NarrowWriterOf(KEL_DT_CHARZ)};
}

// Found once, when the library holding this header is loaded. Until then
// (and if the library offered none) they are null and every text goes to
// the conversion it names.
inline const NarrowWriters kNarrowWriters = FindNarrowWriters();

}  // namespace text_detail

// VRAXCnv_NarrowText: the characters of a narrow text value where they lie.
// Inline for a value of type 1, 2 or 3 with a positive length.
inline int32_t ReadNarrowText(int16_t dataType, const void *src, int32_t srcLength,
                              const char **text, int32_t *length) {
    if (src != nullptr && text != nullptr && length != nullptr && srcLength > 0) {
        const char *bytes = static_cast<const char *>(src);
        int32_t n = -1;
        if (dataType == KEL_DT_CHARZ) {
            n = text_detail::ZeroAt(bytes, srcLength);
        } else if (dataType == KEL_DT_VARCHAR) {
            uint16_t prefix = 0;
            if (srcLength >= 2) std::memcpy(&prefix, bytes, 2);
            if (srcLength >= 2 && prefix <= srcLength - 2) {
                n = prefix;
                bytes += 2;
            }
        } else if (dataType == KEL_DT_CHAR) {
            n = srcLength;
        }
        if (n > 0) {
            *text = bytes;
            *length = n;
            return VRAXCNV_OK;
        }
        if (n == 0) return VRAXCNV_EMPTY;
    }
    return VRAXCnv_NarrowText(dataType, src, srcLength, text, length);
}

// fromWork(src, srcLength, dst, dstSize, outLength, column): writes work
// text through a column's conversion. When that is the library's narrow
// conversion into a narrow layout, text of a given length (*srcLength > 0)
// that the column and dstSize have room for is written here, with the same
// bytes and lengths; everything else is the conversion's.
inline int32_t WriteWorkText(KELConvertFn fromWork, const void *src, int32_t *srcLength,
                             void *dst, int32_t dstSize, int32_t *outLength,
                             const ColumnDesc *column) {
    const text_detail::NarrowWriters &writers = text_detail::kNarrowWriters;
    if (src != nullptr && srcLength != nullptr && *srcLength > 0 && dst != nullptr &&
        outLength != nullptr && fromWork != nullptr) {
        const char *text = static_cast<const char *>(src);
        char *out = static_cast<char *>(dst);
        const int32_t n = *srcLength;
        const int32_t limit = column != nullptr && column->length > 0 ? column->length : -1;
        const bool withinColumn = limit < 0 || n <= limit;
        if (fromWork == writers.terminated) {
            if (withinColumn && n <= dstSize) {
                text_detail::CopyBytes(out, text, n);
                if (n < dstSize) out[n] = 0;
                *outLength = n;
                return VRAXCNV_OK;
            }
        } else if (fromWork == writers.varying) {
            if (withinColumn && n <= 0xFFFF && n + 2 <= dstSize) {
                const uint16_t prefix = static_cast<uint16_t>(n);
                std::memcpy(out, &prefix, 2);
                text_detail::CopyBytes(out + 2, text, n);
                *outLength = n + 2;
                return VRAXCNV_OK;
            }
        } else if (fromWork == writers.fixed) {
            const int32_t width = limit >= 0 ? limit : n;
            if (n <= width && width <= dstSize) {
                text_detail::CopyBytes(out, text, n);
                std::memset(out + n, ' ', static_cast<size_t>(width - n));
                *outLength = width;
                return VRAXCNV_OK;
            }
        }
    }
    return fromWork(src, srcLength, dst, dstSize, outLength, column);
}

}  // namespace kel::kit
