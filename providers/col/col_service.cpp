// Service of the column transform: walks the rows, transforms the source
// value of each in text or binary mode and writes the result into the
// destination (or over the source).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "VRAXDataCnv.h"
#include "col_state.h"
#include "kel/kit_text.h"

namespace kel::col {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "binary values are taken into the low bytes of numericValue");

constexpr const char *kFunction = "Service";

// Where a row's result goes: the destination, or the source in place.
struct Target {
    void *data;
    int32_t *length;  // the value's dstLength or srcLength
    int32_t room;     // bytes available
};

bool IsTextModeType(int16_t t) {
    return t == KEL_DT_CHARZ || t == KEL_DT_WCHARZ || (t >= KEL_DT_INT64 && t <= KEL_DT_UINT32) ||
           t == KEL_DT_DECIMAL || (t >= KEL_DT_DOUBLE && t <= KEL_DT_UINT8);
}

int16_t SourceType(const ControlBlock *cb) {
    return cb->sourceColumn ? cb->sourceColumn->dataType : 0;
}

// A row's record without tokens (errors, and the information records of
// values passed on or copied unchanged).
int32_t RouteR(ControlBlock *cb, int32_t row, int32_t code, const char *text,
               int32_t msgType = VRAX_TRACE_ERROR) {
    Report(cb, row, code, kFunction, text, nullptr, 0, msgType);
    return code;
}

int32_t RefuseType(ControlBlock *cb, int32_t row) {
    const int16_t type = SourceType(cb);
    Token t{&type, KEL_DT_INT16, VRAX_TOKID_DATATYPE};
    Report(cb, row, KEL_COL_ERR_DATATYPE, kFunction, nullptr, &t, 1);
    return KEL_COL_ERR_DATATYPE;
}

bool LiteralsAreAscii(const ColState *st) {
    for (int16_t i = 0; st->copyItems && i < st->copyCount; ++i) {
        const CopyItem &item = st->copyItems[i];
        for (int32_t k = 0; item.literal && k < item.length; ++k)
            if (item.literal[k] >= 0x80) return false;
    }
    return true;
}

// Conversions, work buffer and copy items of text mode.
int32_t PrepareText(ControlBlock *cb, ColState *st) {
    const int16_t type = SourceType(cb);
    if (!IsTextModeType(type)) return RefuseType(cb, 0);
    if (type != KEL_DT_WCHARZ) {
        st->convert = ConvertBlock{};
        if (VRAXCnv_SetupWide(cb->sourceColumn, &st->convert) != 0 || !st->convert.toWork ||
            !st->convert.fromWork)
            return RefuseType(cb, 0);
    }
    if (!st->workText) {
        const int32_t workSize = st->fixedLength > 8193 ? st->fixedLength : kDefaultWorkSize;
        const int32_t units = std::max(workSize / 2 + 1, st->fixedLength + 1) + 1;
        st->workText = static_cast<kel_utf16 *>(calloc(static_cast<size_t>(units), sizeof(kel_utf16)));
        st->narrowText = static_cast<char *>(calloc(static_cast<size_t>(units), 1));
        if (!st->workText || !st->narrowText) {
            // Neither is kept: the next call allocates both again.
            free(st->workText);
            free(st->narrowText);
            st->workText = nullptr;
            st->narrowText = nullptr;
            Report(cb, 0, KEL_COL_ERR_ALLOC, kFunction, "Mem Alloc failed for field buffer", nullptr,
                   0, VRAX_TRACE_ERROR, -1);
            return KEL_COL_ERR_ALLOC;
        }
        st->workSize = workSize;
        st->workUnits = units;
    }
    // Narrow text goes without its UTF-16 form when every character it can
    // be given by a literal is ASCII too.
    st->readNarrow = st->writeNarrow = nullptr;
    ConvertBlock narrow{};
    if (type == KEL_DT_CHARZ && LiteralsAreAscii(st) &&
        VRAXCnv_SetupNarrow(cb->sourceColumn, &narrow) == 0) {
        st->readNarrow = narrow.toWork;
        st->writeNarrow = narrow.fromWork;
    }
    const ColumnDesc *column = cb->sourceColumn;
    st->directLength = !st->readNarrow || !WalksOnly(st) ? 0
                       : column && column->length > 0 ? std::min(kDirectLength, column->length)
                                                      : kDirectLength;
    if (st->copyItems && st->copyCount > 0) {
        const CopyItem &last = st->copyItems[st->copyCount - 1];
        if (static_cast<int64_t>(last.start) + last.length > st->workSize) {
            Report(cb, 0, KEL_COL_ERR_COPY_BEYOND_WORK, kFunction, nullptr);
            return KEL_COL_ERR_COPY_BEYOND_WORK;
        }
    }
    return 0;
}

int32_t RefuseLength(ControlBlock *cb, int32_t row, int32_t code, int32_t have, int32_t limit) {
    const int32_t tokenId = code == KEL_COL_ERR_SOURCE_TOO_LONG ? VRAX_TOKID_EXPSRCLEN
                                                                 : VRAX_TOKID_BUFFER_SIZE;
    Token t[2] = {{&have, KEL_DT_INT32, VRAX_TOKID_SRCLEN}, {&limit, KEL_DT_INT32, tokenId}};
    Report(cb, row, code, kFunction, nullptr, t, 2);
    return code;
}

// UTF-16 units of a zero-terminated UTF-8 text of at most maxBytes bytes.
int32_t Utf16UnitsOf(const unsigned char *text, int32_t maxBytes) {
    int32_t units = 0;
    for (int32_t i = 0; (maxBytes < 0 || i < maxBytes) && text[i]; ++i) {
        if ((text[i] & 0xC0) != 0x80) ++units;
        if ((text[i] & 0xF8) == 0xF0) ++units;  // outside the BMP: a surrogate pair
    }
    return units;
}

// UTF-8 bytes of n UTF-16 units (a lone surrogate becomes U+FFFD).
int32_t Utf8BytesOf(const kel_utf16 *text, int32_t n) {
    int32_t bytes = 0;
    for (int32_t i = 0; i < n; ++i) {
        const kel_utf16 c = text[i];
        if (c < 0x80) bytes += 1;
        else if (c < 0x800) bytes += 2;
        else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 &&
                 text[i + 1] < 0xE000) bytes += 4, ++i;
        else bytes += 3;
    }
    return bytes;
}

// Reads the source value as work text; 0 and its length, or the row's code.
int32_t ReadWorkText(ControlBlock *cb, ColState *st, int32_t row, const ColumnValue *v,
                     int32_t *length) {
    const int32_t fits = st->workSize / 2 - 1;  // characters that fit with their terminator
    const int16_t type = SourceType(cb);
    if (type == KEL_DT_WCHARZ) {
        const unsigned char *src = static_cast<const unsigned char *>(v->srcData);
        const int32_t maxUnits = std::max(0, v->srcLength) / 2;
        int32_t n = 0;
        for (kel_utf16 c = 0; n < maxUnits; ++n) {
            memcpy(&c, src + 2 * n, sizeof c);  // the host's buffer need not be aligned
            if (c == 0) break;
        }
        if (n > fits) return RefuseLength(cb, row, KEL_COL_ERR_SOURCE_TOO_LONG, n, fits);
        memcpy(st->workText, src, static_cast<size_t>(n) * sizeof(kel_utf16));
        st->workText[n] = 0;
        *length = n;
        return 0;
    }
    // A byte gives at most two units: a source whose bytes are that few
    // fits without being counted.
    if (type == KEL_DT_CHARZ && (v->srcLength < 0 || 2 * static_cast<int64_t>(v->srcLength) > fits)) {
        const int32_t n = Utf16UnitsOf(static_cast<const unsigned char *>(v->srcData), v->srcLength);
        if (n > fits) return RefuseLength(cb, row, KEL_COL_ERR_SOURCE_TOO_LONG, n, fits);
    }
    int32_t srcLength = v->srcLength;
    int32_t produced = 0;
    const int32_t rc = st->convert.toWork(v->srcData, &srcLength, st->workText, st->workSize,
                                          &produced, cb->sourceColumn);
    if (rc == KEL_ERR_SOURCE_EMPTY) {
        *length = 0;
        return 0;
    }
    if (rc != 0) return RouteR(cb, row, rc, nullptr);
    if (produced < 0 || produced > fits) return RefuseLength(cb, row, KEL_COL_ERR_SOURCE_TOO_LONG, produced, fits);
    st->workText[produced] = 0;
    *length = produced;
    return 0;
}

// Copies n bytes; from 16 to 64 in four 16-byte pieces, the last ones
// overlapping, rather than by a size class that free text makes
// unpredictable.
[[gnu::always_inline]] inline void CopyText(char *__restrict to, const char *__restrict from, int32_t n) {
    if (n < 16 || n > 64) {
        memcpy(to, from, static_cast<size_t>(n));
        return;
    }
    const int32_t last = n - 16;
    const int32_t at[4] = {0, std::min(16, last), std::min(32, last), last};
    char piece[4][16];
    for (int k = 0; k < 4; ++k) memcpy(piece[k], from + at[k], 16);
    for (int k = 0; k < 4; ++k) memcpy(to + at[k], piece[k], 16);
}

// Whether n ASCII characters are written as they are into the target: they
// fit the column's length and the room.
bool FitsAsItIs(const ControlBlock *cb, const Target &tg, int32_t n) {
    const ColumnDesc *column = cb->sourceColumn;
    const int32_t limit = column && column->length > 0 ? column->length : -1;
    return tg.data && (limit < 0 || n <= limit) && n <= tg.room;
}

// Whether n bytes from a and from b overlap.
bool Overlap(const char *a, const char *b, int32_t n) {
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y + static_cast<uintptr_t>(n) && y < x + static_cast<uintptr_t>(n);
}

// UTF-8 bytes of n units of ASCII text.
int32_t Utf8BytesOf(const char *, int32_t n) { return n; }

int32_t FromWork(ControlBlock *cb, ColState *st, const kel_utf16 *text, int32_t *chars,
                 const Target &tg, int32_t *produced) {
    return st->convert.fromWork(text, chars, tg.data, tg.room, produced, cb->sourceColumn);
}
// ASCII text is written as it is. The conversion refuses it only for the
// column's length, which the UTF-16 form is refused for too: that form then
// writes what it writes in that case.
int32_t FromWork(ControlBlock *cb, ColState *st, const char *text, int32_t *chars,
                 const Target &tg, int32_t *produced) {
    const int32_t n = *chars;
    // What the conversion does with text that fits the column's length and
    // the room (a narrow zero-terminated text: the bytes, and a terminator
    // when there is room for it), without its calls and its copy's size
    // classes; anything else goes to it.
    if (n > 0 && FitsAsItIs(cb, tg, n)) {
        char *out = static_cast<char *>(tg.data);
        CopyText(out, text, n);
        if (n < tg.room) out[n] = 0;
        *produced = n;
        return 0;
    }
    const int32_t rc = st->writeNarrow(text, chars, tg.data, tg.room, produced, cb->sourceColumn);
    if (rc == 0) return 0;
    for (int32_t i = 0; i < n; ++i) st->workText[i] = static_cast<unsigned char>(text[i]);
    *chars = n;
    return FromWork(cb, st, st->workText, chars, tg, produced);
}

// Writes the masked text (UTF-16 work text, or narrow text of ASCII
// characters) into the target; 0 or the row's code.
template <typename Unit>
int32_t WriteText(ControlBlock *cb, ColState *st, int32_t row, const Target &tg, const Unit *text,
                  int32_t length, int32_t sourceLength) {
    const int16_t type = SourceType(cb);
    if (type == KEL_DT_WCHARZ || type == KEL_DT_CHARZ) {
        // A unit gives at most three UTF-8 bytes: narrow text fits unseen
        // when the room holds three bytes a unit (need is only checked then).
        const bool fitsUnseen = type == KEL_DT_CHARZ && 3 * static_cast<int64_t>(length) <= tg.room;
        const int32_t need = type == KEL_DT_WCHARZ ? 2 * length
                             : fitsUnseen          ? 0
                                                   : Utf8BytesOf(text, length);
        if (need > tg.room) return RefuseLength(cb, row, KEL_COL_ERR_RESULT_TOO_LONG, need, tg.room);
        if (type == KEL_DT_WCHARZ || length == 0) {
            // Wide text is copied as it is; an empty result is an empty text.
            memcpy(tg.data, text, static_cast<size_t>(type == KEL_DT_WCHARZ ? need : 0));
            const int32_t unit = type == KEL_DT_WCHARZ ? 2 : 1;
            if (tg.room >= need + unit) memset(static_cast<char *>(tg.data) + need, 0, unit);
            *tg.length = need;
            return 0;
        }
    }
    int32_t chars = length;
    int32_t produced = 0;
    *tg.length = length;
    const int32_t rc = FromWork(cb, st, text, &chars, tg, &produced);
    if (rc != 0) {
        // Nothing valid was written: a destination claims no bytes, a source
        // in place keeps its length.
        *tg.length = cb->separateDest == 1 ? 0 : sourceLength;
        return RouteR(cb, row, rc, "Destination conversion error");
    }
    *tg.length = produced;
    return 0;
}

// Masks a narrow source of ASCII characters without its UTF-16 form: true,
// and the row's code, when it did; false when the value must go through
// UTF-16 (no characters, too long for the work text, characters beyond
// ASCII, or blank), which then says what the value is.
bool NarrowRow(ControlBlock *cb, ColState *st, int32_t row, const ColumnValue *v, const Target &tg,
               int32_t sourceLength, int32_t *code) {
    // The characters where they lie, as the narrow conversion reads them;
    // they are copied below without its call and its copy's size classes.
    const char *chars = nullptr;
    int32_t n = 0;
    if (kit::ReadNarrowText(SourceType(cb), v->srcData, v->srcLength, &chars, &n) != 0) return false;
    // The checks read the source's own bytes: reading the copy just written
    // would wait for its stores to complete.
    const unsigned char *src = reinterpret_cast<const unsigned char *>(chars);
    int32_t spaces = 0;
    while (spaces < n && src[spaces] == ' ') ++spaces;
    if (spaces == n) return false;
    if (n <= st->directLength && tg.data && n <= tg.room) {
        // What WriteText does with the masked text, whose length is the
        // source's (it fits the column's length and the room), without
        // masking it in the work buffer first; the walk checks that the
        // characters are ASCII as it reads them. It reads the source where
        // it lies, unless the target overlaps it (in place).
        char *out = static_cast<char *>(tg.data);
        const char *from = chars;
        if (Overlap(out, chars, n)) {
            CopyText(st->narrowText, chars, n);
            from = st->narrowText;
        }
        if (!TransformTextInto(st, from, n, out)) return false;
        if (n < tg.room) out[n] = 0;
        *tg.length = n;
        *code = 0;
        return true;
    }
    // Too long for the work text (short values always fit it).
    static_assert(kDirectLength <= kDefaultWorkSize / 2 - 1, "short values fit the work text");
    if (n > st->workSize / 2 - 1) return false;
    uint64_t high = 0;
    if (n >= 8) {
        // Whole words, the last one overlapping the one before it rather
        // than a byte-by-byte tail of a length nothing predicts.
        uint64_t w;
        for (int32_t i = 0; i + 8 < n; i += 8) {
            memcpy(&w, src + i, sizeof w);
            high |= w;
        }
        memcpy(&w, src + n - 8, sizeof w);
        high |= w;
    } else {
        for (int32_t i = 0; i < n; ++i) high |= src[i];
    }
    if ((high & 0x8080808080808080u) != 0) return false;
    CopyText(st->narrowText, chars, n);
    const int32_t length = TransformText(st, st->narrowText, n, st->workUnits);
    *code = WriteText(cb, st, row, tg, st->narrowText, length, sourceLength);
    return true;
}

int32_t TextRow(ControlBlock *cb, ColState *st, int32_t row, RowDefine *rd, ColumnValue *v,
                const Target &tg, int32_t sourceLength) {
    int32_t code = 0;
    if (st->readNarrow && NarrowRow(cb, st, row, v, tg, sourceLength, &code)) return code;
    int32_t length = 0;
    if (int32_t rc = ReadWorkText(cb, st, row, v, &length)) return rc;
    if (length == 0) {
        if (cb->separateDest == 1) v->dstLength = tg.room;
        const int32_t status = PassThrough(cb, v, rd);
        return RouteR(cb, row, status, "Zero Length or Zero source value", VRAX_TRACE_INFO);
    }
    int32_t spaces = 0;
    while (spaces < length && st->workText[spaces] == u' ') ++spaces;
    if (spaces == length && cb->separateDest == 1) {
        const int16_t type = SourceType(cb);
        int32_t copied = 0;
        if (type == KEL_DT_CHARZ || type == KEL_DT_WCHARZ) {
            copied = std::max(0, std::min(sourceLength, tg.room));
            memmove(tg.data, v->srcData, static_cast<size_t>(copied));
        }
        *tg.length = copied;
        return RouteR(cb, row, KEL_COL_STATUS_BLANK, "Blank source value", VRAX_TRACE_INFO);
    }
    length = TransformText(st, st->workText, length, st->workUnits);
    return WriteText(cb, st, row, tg, st->workText, length, sourceLength);
}

int32_t BinaryRow(ControlBlock *cb, ColState *st, int32_t row, ColumnValue *v, const Target &tg,
                  bool *stop) {
    const int16_t type = SourceType(cb);
    const int32_t width = BinaryWidth(type);
    if (width == 0) {
        *stop = true;
        return RefuseType(cb, row);
    }
    if (v->srcLength < width)
        return RefuseLength(cb, row, KEL_COL_ERR_SOURCE_TOO_LONG, v->srcLength, width);
    if (tg.room < width) return RefuseLength(cb, row, KEL_COL_ERR_RESULT_TOO_LONG, width, tg.room);
    st->sourceType = type;
    st->numericValue = 0;
    memcpy(&st->numericValue, v->srcData, static_cast<size_t>(width));
    TransformBinary(st);
    memcpy(tg.data, &st->numericValue, static_cast<size_t>(width));
    if (cb->separateDest == 1) *tg.length = width;
    return 0;
}

bool IsInformation(int32_t code) {
    return code == KEL_STATUS_PASSED_TEXT || code == KEL_STATUS_PASSED_NUMERIC ||
           code == KEL_STATUS_PASSED_OTHER || code == KEL_COL_STATUS_BLANK;
}

constexpr kit::RowRules kRows = {
    .function = kFunction,
    .missingCode = KEL_COL_ERR_NO_VALUE,
    .nullDestCode = KEL_COL_ERR_DEST_NULL,
    .nullDestText = "Destination buffer is Null",
    .nullSourceCode = KEL_COL_ERR_SOURCE_NULL,
    .nullSourceText = "Source buffer is Null",
    // A value that could not be read or written leaves nothing valid in
    // the target; values passed on or copied unchanged (information
    // records) do not fail their row, but their records count.
    .failureClearsDest = true,
    .limitCountsFinished = true,
    .limitReturnsCode = true,
};

// The value of one row, checked by the kit's row loop: 0, the row's code,
// or kValueDone for a value passed on or copied unchanged.
int32_t WorkValue(kit::RowContext &r, ColState *st) {
    ControlBlock *cb = r.cb;
    ColumnValue *v = r.value;
    const bool separate = cb->separateDest == 1;
    const int32_t sourceLength = v->srcLength;
    Target tg = separate ? Target{v->dstData, &v->dstLength, v->dstLength}
                         : Target{v->srcData, &v->srcLength, v->srcLength};
    if (separate) v->dstLength = v->srcLength;
    bool stop = false;
    const int32_t code = (st->flags & VRAX_COL_FLAG_BINARY)
                             ? BinaryRow(cb, st, r.number, v, tg, &stop)
                             : TextRow(cb, st, r.number, r.row, v, tg, sourceLength);
    if (stop) r.stopWith = code;
    if (!IsInformation(code)) return code;
    v->status = code;
    return kit::kValueDone;
}

}  // namespace

int32_t ServiceRows(ControlBlock *cb, ColState *st, RowSet *rs) {
    if (!(st->flags & VRAX_COL_FLAG_BINARY)) {
        if (int32_t rc = PrepareText(cb, st)) return rc;
    }
    kit::RowLoop loop(cb, kRows);
    return loop.Run(rs, [&](kit::RowContext &r) { return WorkValue(r, st); });
}

}  // namespace kel::col
