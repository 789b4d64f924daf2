// The column operations of a ConvertBlock (toWork / fromWork) for every data
// type, with UTF-16 or narrow (UTF-8) work text, and their selection by
// VRAXCnv_SetupWide / VRAXCnv_SetupNarrow.
//
// Work text produced by toWork is followed by a terminator when the room
// allows it (outLength never counts it). Work text given to fromWork is
// *srcLength characters long; a null srcLength or a negative length means
// zero-terminated work text.
#include <cstring>

#include "cnv_internal.h"

using namespace vraxcnv;

namespace {

// Ends n units of work text at out (room units): a terminator when it fits,
// the length to the caller.
int32_t EndWorkW(kel_utf16 *out, int32_t n, int32_t room, int32_t *outLength) {
    TerminateW(out, n, room);
    *outLength = n;
    return VRAXCNV_OK;
}

int32_t EndWorkN(char *out, int32_t n, int32_t room, int32_t *outLength) {
    TerminateN(out, n, room);
    *outLength = n;
    return VRAXCNV_OK;
}

// ---- text types 1..6 ------------------------------------------------------------------
template <int16_t Type>
int32_t TextToWorkW(const void *src, int32_t *srcLength, void *dst, int32_t dstSize,
                    int32_t *outLength, const ColumnDesc *) {
    // ReadTextValue runs before the destination checks, so any nonzero code from reading the
    // column value is passed on unchanged even when dst or outLength is null.
    TextSpan span;
    if (int32_t rc = ReadTextValue(Type, src, srcLength, &span)) return rc;
    if (!dst || !outLength || dstSize < 0) return VRAXCNV_FAIL;
    kel_utf16 *out = static_cast<kel_utf16 *>(dst);
    int32_t n = 0;
    // dstSize counts bytes and the work text counts UTF-16 units, so the room is halved; for
    // example, dstSize 21 gives room for 10 units and the odd byte stays unused.
    if (SpanToWide(span, out, dstSize / 2, &n) != 0) return VRAXCNV_FAIL;
    return EndWorkW(out, n, dstSize / 2, outLength);
}

template <int16_t Type>
int32_t TextToWorkN(const void *src, int32_t *srcLength, void *dst, int32_t dstSize,
                    int32_t *outLength, const ColumnDesc *) {
    TextSpan span;
    if (int32_t rc = ReadTextValue(Type, src, srcLength, &span)) return rc;
    if (!dst || !outLength || dstSize < 0) return VRAXCNV_FAIL;
    char *out = static_cast<char *>(dst);
    int32_t n = 0;
    // Narrow work text counts bytes, so dstSize is the room as it stands.
    if (SpanToNarrow(span, out, dstSize, &n) != 0) return VRAXCNV_FAIL;
    return EndWorkN(out, n, dstSize, outLength);
}

template <int16_t Type>
int32_t WorkWToText(const void *src, int32_t *srcLength, void *dst, int32_t dstSize,
                    int32_t *outLength, const ColumnDesc *column) {
    if (!src) return VRAXCNV_FAIL;
    const kel_utf16 *text = static_cast<const kel_utf16 *>(src);
    // Only the work text length is found here; how the column is laid out and filled is left to
    // WriteTextValueW, which also receives the column.
    return WriteTextValueW(Type, text, WorkLengthW(text, srcLength), dst, dstSize, outLength,
                           column);
}

template <int16_t Type>
int32_t WorkNToText(const void *src, int32_t *srcLength, void *dst, int32_t dstSize,
                    int32_t *outLength, const ColumnDesc *column) {
    if (!src) return VRAXCNV_FAIL;
    const char *text = static_cast<const char *>(src);
    return WriteTextValueN(Type, text, WorkLengthN(text, srcLength), dst, dstSize, outLength,
                           column);
}

// ---- numbers, decimals, native dates ---------------------------------------------------
// Source length of a scalar value; a decimal text may be given as
// zero-terminated (negative length).
int32_t ScalarSourceLength(int16_t type, const int32_t *srcLength) {
    // With no length at all, -1 is passed on. A negative length becomes INT32_MAX only for a
    // decimal, so its text is measured up to its terminator: *srcLength = -1 gives INT32_MAX for
    // KEL_DT_DECIMAL but stays -1 for KEL_DT_INT32.
    if (!srcLength) return -1;
    if (*srcLength < 0 && type == KEL_DT_DECIMAL) return INT32_MAX;
    return *srcLength;
}

// A scalar value as ASCII text for the work text; date fields are checked.
int32_t ScalarWorkText(int16_t type, const void *src, const int32_t *srcLength,
                       char (&text)[kScalarTextMax + 1], int32_t *n) {
    // The buffer holds kScalarTextMax + 1 chars while only kScalarTextMax is offered as room,
    // which leaves one spare char beyond any text written.
    return ScalarToText(type, src, ScalarSourceLength(type, srcLength), text, kScalarTextMax, n,
                        true);
}

template <int16_t Type>
int32_t ScalarToWorkW(const void *src, int32_t *srcLength, void *dst, int32_t dstSize,
                      int32_t *outLength, const ColumnDesc *) {
    char text[kScalarTextMax + 1];
    int32_t n = 0;
    if (int32_t rc = ScalarWorkText(Type, src, srcLength, text, &n)) return rc;
    if (!dst || !outLength || dstSize < 0) return VRAXCNV_FAIL;
    kel_utf16 *out = static_cast<kel_utf16 *>(dst);
    // Each ASCII byte becomes one UTF-16 unit, so n is also the unit count that EndWorkW reports.
    if (AsciiToW(text, n, out, dstSize / 2) != 0) return VRAXCNV_FAIL;
    return EndWorkW(out, n, dstSize / 2, outLength);
}

template <int16_t Type>
int32_t ScalarToWorkN(const void *src, int32_t *srcLength, void *dst, int32_t dstSize,
                      int32_t *outLength, const ColumnDesc *) {
    char text[kScalarTextMax + 1];
    int32_t n = 0;
    if (int32_t rc = ScalarWorkText(Type, src, srcLength, text, &n)) return rc;
    // memcpy does no bounds check of its own, so n is compared with dstSize first; n equal to
    // dstSize is accepted and then leaves no room for a terminator.
    if (!dst || !outLength || dstSize < 0 || n > dstSize) return VRAXCNV_FAIL;
    char *out = static_cast<char *>(dst);
    std::memcpy(out, text, static_cast<size_t>(n));
    return EndWorkN(out, n, dstSize, outLength);
}

template <int16_t Type>
int32_t WorkWToScalar(const void *src, int32_t *srcLength, void *dst, int32_t dstSize,
                      int32_t *outLength, const ColumnDesc *column) {
    if (!src) return VRAXCNV_FAIL;
    const kel_utf16 *work = static_cast<const kel_utf16 *>(src);
    int32_t n = WorkLengthW(work, srcLength);
    // An empty UTF-16 field gives VRAXCNV_EMPTY before any narrowing or conversion is tried.
    if (n == 0) return VRAXCNV_EMPTY;
    char text[kScalarTextMax + 1];
    // The UTF-16 work text is narrowed into a local ASCII buffer so that TextToScalar is shared
    // with the narrow path; n stays the length, one byte per unit.
    if (WToAscii(work, n, text, kScalarTextMax) != 0) return VRAXCNV_FAIL;
    return TextToScalar(Type, text, n, dst, dstSize, outLength, column);
}

template <int16_t Type>
int32_t WorkNToScalar(const void *src, int32_t *srcLength, void *dst, int32_t dstSize,
                      int32_t *outLength, const ColumnDesc *column) {
    if (!src) return VRAXCNV_FAIL;
    const char *work = static_cast<const char *>(src);
    int32_t n = WorkLengthN(work, srcLength);
    // Narrow work text goes to TextToScalar in place, with no copy or empty check here; an n of 0
    // is passed as it is.
    return TextToScalar(Type, work, n, dst, dstSize, outLength, column);
}

// ---- textual dates 17, 18, 25..28 <-> 20-byte date-time record --------------------------
constexpr int32_t kDateTextRoom = 640;  // a rendered format of 64 entries always fits

const VRAXFormatEntry *ColumnFormat(const ColumnDesc *column, int32_t *count) {
    // The column's own format is used only when a convert block exists with a non-null format and
    // a positive count; formatCount 0, for example, falls back to the default format.
    if (column && column->convert && column->convert->format && column->convert->formatCount > 0) {
        *count = column->convert->formatCount;
        return static_cast<const VRAXFormatEntry *>(column->convert->format);
    }
    return DefaultFormat(count);
}

template <int16_t Type>
int32_t DateTextToRecord(const void *src, int32_t *srcLength, void *dst, int32_t dstSize,
                         int32_t *outLength, const ColumnDesc *column) {
    TextSpan span;
    // The column is read with the text layout that TextLayoutOf gives for this date type, the same
    // layout RecordToDateText writes with.
    if (int32_t rc = ReadTextValue(TextLayoutOf(Type), src, srcLength, &span)) return rc;
    if (!dst || !outLength) return VRAXCNV_FAIL;
    kel_utf16 text[kDateTextRoom];
    int32_t n = 0;
    // Narrow and wide columns alike are widened into one UTF-16 buffer, so a single parser,
    // VRAXWVarcharToTS, serves every textual date type.
    if (SpanToWide(span, text, kDateTextRoom, &n) != 0) return VRAXCNV_FAIL;
    // Fixed columns come padded; a text of spaces only holds no date.
    while (n > 0 && text[n - 1] == ' ') --n;
    // For example, a text of three spaces trims to n 0 and is reported as empty rather than as a
    // parse failure.
    if (n == 0) return VRAXCNV_EMPTY;
    int32_t count = 0;
    const VRAXFormatEntry *format = ColumnFormat(column, &count);
    // Fields the format lacks: first day of the month, midnight; a missing
    // year stays 0 and is refused by the date check.
    VRAXDateTime record{};
    record.month = 1;
    record.day = 1;
    // A pivot of -1 leaves the two-digit-year pivot to the parser's default; any nonzero parse
    // code is returned with dst untouched.
    if (int32_t rc = VRAXWVarcharToTS(text, n, format, count, &record, -1)) return rc;
    // The destination size is checked only after a successful parse, so a bad text reports its own
    // parse code even when dst is too small.
    if (dstSize < static_cast<int32_t>(sizeof record)) return VRAXCNV_FAIL;
    std::memcpy(dst, &record, sizeof record);
    *outLength = sizeof record;
    return VRAXCNV_OK;
}

template <int16_t Type>
int32_t RecordToDateText(const void *src, int32_t *srcLength, void *dst, int32_t dstSize,
                         int32_t *outLength, const ColumnDesc *column) {
    if (!src) return VRAXCNV_FAIL;
    // The record has a fixed size: a length of 0 (or none) means "the record".
    if (srcLength && *srcLength > 0 && *srcLength < static_cast<int32_t>(sizeof(VRAXDateTime)))
        return VRAXCNV_FAIL;
    // An aligned record is read where it is: copying it whole right after
    // its fields were stored would wait for those stores.
    VRAXDateTime copy;
    const VRAXDateTime *aligned = static_cast<const VRAXDateTime *>(src);
    // Only a misaligned source is copied into the local record; an aligned one is read through the
    // cast pointer.
    if (reinterpret_cast<uintptr_t>(src) % alignof(VRAXDateTime) != 0) {
        std::memcpy(&copy, src, sizeof copy);
        aligned = &copy;
    }
    const VRAXDateTime &record = *aligned;
    int32_t count = 0;
    const VRAXFormatEntry *format = ColumnFormat(column, &count);
    // The record fields that the format uses are validated before rendering, so a bad record
    // returns that code with nothing written to dst.
    if (int32_t rc = CheckFormatParts(record, format, count)) return rc;
    constexpr int16_t kLayout = TextLayoutOf(Type);
    // The narrow attempt is compiled only for narrow layouts; wide layouts go straight to the
    // UTF-16 rendering below.
    if constexpr (kLayout == KEL_DT_CHAR || kLayout == KEL_DT_VARCHAR || kLayout == KEL_DT_CHARZ) {
        // Narrow columns take the rendered text as it is, without a UTF-16
        // round trip, unless the format has literals beyond ASCII.
        char narrow[kDateTextRoom];
        int32_t n = 0;
        const int32_t rc = TSToVarcharSz(record, format, count, narrow, kDateTextRoom, &n);
        // kWideOnly falls through to the UTF-16 path; any other nonzero code is returned as an
        // error, and 0 writes the narrow text directly.
        if (rc != kWideOnly) {
            if (rc != 0) return rc;
            return WriteAsciiTextValue(kLayout, narrow, n, dst, dstSize, outLength, column);
        }
    }
    kel_utf16 text[kDateTextRoom];
    int32_t n = 0;
    // Rendering to UTF-16 then lets WriteTextValueW store the text in whatever layout the column
    // has.
    if (int32_t rc = VRAXTSToWVarcharSz(&record, format, count, text, kDateTextRoom, &n)) return rc;
    return WriteTextValueW(kLayout, text, n, dst, dstSize, outLength, column);
}

// ---- selection -------------------------------------------------------------------------
struct Pair {
    // The operation run with each direction of work text, plus the two option codes that Fill
    // copies into the ConvertBlock as they stand.
    KELConvertFn toWork;
    KELConvertFn fromWork;
    uint8_t srcOption;
    uint8_t dstOption;
};

template <int16_t Type>
constexpr Pair WideText(uint8_t s, uint8_t d) { return {TextToWorkW<Type>, WorkWToText<Type>, s, d}; }
template <int16_t Type>
constexpr Pair NarrowText(uint8_t s, uint8_t d) { return {TextToWorkN<Type>, WorkNToText<Type>, s, d}; }
template <int16_t Type>
constexpr Pair WideScalar(uint8_t s, uint8_t d) { return {ScalarToWorkW<Type>, WorkWToScalar<Type>, s, d}; }
template <int16_t Type>
constexpr Pair NarrowScalar(uint8_t s, uint8_t d) { return {ScalarToWorkN<Type>, WorkNToScalar<Type>, s, d}; }
template <int16_t Type>
constexpr Pair DateText() { return {DateTextToRecord<Type>, RecordToDateText<Type>, 0, 0}; }

// UTF-16 work text pairs and their option codes.
bool WidePair(int16_t type, Pair *p) {
    // An unlisted type returns false, so VRAXCnv_SetupWide fails and leaves the block untouched.
    switch (type) {
    case KEL_DT_CHAR: *p = WideText<KEL_DT_CHAR>(11, 101); return true;
    case KEL_DT_VARCHAR: *p = WideText<KEL_DT_VARCHAR>(12, 102); return true;
    case KEL_DT_CHARZ: *p = WideText<KEL_DT_CHARZ>(15, 105); return true;
    case KEL_DT_WCHAR: *p = WideText<KEL_DT_WCHAR>(13, 103); return true;
    case KEL_DT_WVARCHAR: *p = WideText<KEL_DT_WVARCHAR>(14, 104); return true;
    case KEL_DT_WCHARZ: *p = WideText<KEL_DT_WCHARZ>(10, 10); return true;
    case KEL_DT_INT64: *p = WideScalar<KEL_DT_INT64>(0, 0); return true;
    case KEL_DT_UINT64: *p = WideScalar<KEL_DT_UINT64>(16, 106); return true;
    case KEL_DT_INT32: *p = WideScalar<KEL_DT_INT32>(18, 108); return true;
    case KEL_DT_UINT32: *p = WideScalar<KEL_DT_UINT32>(18, 108); return true;
    case KEL_DT_DECIMAL: *p = WideScalar<KEL_DT_DECIMAL>(19, 109); return true;
    case KEL_DT_DATE: *p = WideScalar<KEL_DT_DATE>(0, 0); return true;
    case KEL_DT_TIME: *p = WideScalar<KEL_DT_TIME>(0, 0); return true;
    case KEL_DT_TIMESTAMP: *p = WideScalar<KEL_DT_TIMESTAMP>(0, 0); return true;
    case KEL_DT_DATE_CHARZ: *p = DateText<KEL_DT_DATE_CHARZ>(); return true;
    case KEL_DT_DATE_WCHARZ: *p = DateText<KEL_DT_DATE_WCHARZ>(); return true;
    case KEL_DT_DOUBLE: *p = WideScalar<KEL_DT_DOUBLE>(0, 0); return true;
    case KEL_DT_FLOAT: *p = WideScalar<KEL_DT_FLOAT>(0, 0); return true;
    case KEL_DT_INT16: *p = WideScalar<KEL_DT_INT16>(0, 0); return true;
    case KEL_DT_UINT16: *p = WideScalar<KEL_DT_UINT16>(0, 0); return true;
    case KEL_DT_INT8: *p = WideScalar<KEL_DT_INT8>(0, 0); return true;
    case KEL_DT_UINT8: *p = WideScalar<KEL_DT_UINT8>(0, 0); return true;
    case KEL_DT_DATE_CHAR: *p = DateText<KEL_DT_DATE_CHAR>(); return true;
    case KEL_DT_DATE_VARCHAR: *p = DateText<KEL_DT_DATE_VARCHAR>(); return true;
    case KEL_DT_DATE_WCHAR: *p = DateText<KEL_DT_DATE_WCHAR>(); return true;
    case KEL_DT_DATE_WVARCHAR: *p = DateText<KEL_DT_DATE_WVARCHAR>(); return true;
    case KEL_DT_NUMERIC: *p = WideScalar<KEL_DT_NUMERIC>(17, 107); return true;
    default: return false;
    }
}

// Narrow (UTF-8) work text pairs and their option codes.
bool NarrowPair(int16_t type, Pair *p) {
    switch (type) {
    // Narrow work text covers only the six text types plus KEL_DT_UINT64, KEL_DT_DECIMAL and
    // KEL_DT_NUMERIC; KEL_DT_INT32 or any date type, for example, makes VRAXCnv_SetupNarrow fail.
    case KEL_DT_CHAR: *p = NarrowText<KEL_DT_CHAR>(0, 0); return true;
    case KEL_DT_VARCHAR: *p = NarrowText<KEL_DT_VARCHAR>(0, 0); return true;
    case KEL_DT_CHARZ: *p = NarrowText<KEL_DT_CHARZ>(10, 10); return true;
    case KEL_DT_WCHAR: *p = NarrowText<KEL_DT_WCHAR>(0, 0); return true;
    case KEL_DT_WVARCHAR: *p = NarrowText<KEL_DT_WVARCHAR>(0, 0); return true;
    case KEL_DT_WCHARZ: *p = NarrowText<KEL_DT_WCHARZ>(105, 15); return true;
    case KEL_DT_UINT64: *p = NarrowScalar<KEL_DT_UINT64>(0, 0); return true;
    case KEL_DT_DECIMAL: *p = NarrowScalar<KEL_DT_DECIMAL>(0, 0); return true;
    case KEL_DT_NUMERIC: *p = NarrowScalar<KEL_DT_NUMERIC>(0, 0); return true;
    default: return false;
    }
}

int32_t Fill(const Pair &p, ConvertBlock *block) {
    // All four fields are overwritten together, so a block never mixes operations from two setups;
    // Fill itself cannot fail.
    block->toWork = p.toWork;
    block->fromWork = p.fromWork;
    block->srcOption = p.srcOption;
    block->dstOption = p.dstOption;
    return VRAXCNV_OK;
}

}  // namespace

extern "C" {

VRAXCNV_API int32_t VRAXCnv_NarrowText(int16_t dataType, const void *src, int32_t srcLength,
                                       const char **text, int32_t *length) {
    if (!text || !length) return VRAXCNV_FAIL;
    // Only the three narrow text types are accepted; wide text is refused, since the result is
    // handed back as a char pointer.
    if (dataType != KEL_DT_CHAR && dataType != KEL_DT_VARCHAR && dataType != KEL_DT_CHARZ)
        return VRAXCNV_FAIL;
    TextSpan span;
    // The address of the by-value parameter is passed, so any change ReadTextValue makes to the
    // length stays local; *text is whatever span.narrow points at.
    if (int32_t rc = ReadTextValue(dataType, src, &srcLength, &span)) return rc;
    *text = reinterpret_cast<const char *>(span.narrow);
    *length = span.length;
    return VRAXCNV_OK;
}

VRAXCNV_API int32_t VRAXCnv_SetupWide(const ColumnDesc *column, ConvertBlock *block) {
    Pair p;
    // The type is checked before the block is touched, so a failed setup leaves the block as it
    // was.
    if (!column || !block || !WidePair(column->dataType, &p)) return VRAXCNV_FAIL;
    return Fill(p, block);
}

VRAXCNV_API int32_t VRAXCnv_SetupNarrow(const ColumnDesc *column, ConvertBlock *block) {
    Pair p;
    if (!column || !block || !NarrowPair(column->dataType, &p)) return VRAXCNV_FAIL;
    return Fill(p, block);
}

}  // extern "C"
