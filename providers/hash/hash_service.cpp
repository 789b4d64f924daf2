// Service of the hash provider: walks the rows, reads and classifies the
// source texts, sets the seed and writes a fixed value or the hash.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "hash_state.h"
#include "kel/common.h"

namespace kel::hash {
namespace {

// Outcome of one row step: 0, or a row error with the value that carries it.
// Made for every source of every row: only the failure fills its tokens, so
// a success leaves them unwritten.
struct RowFailure {
    // The empty user-written constructor keeps the tokens array default-initialised, while the
    // other members take their initialisers; a default success is code 0 with count 0.
    RowFailure() {}
    int32_t code = 0;
    Token tokens[4];
    int16_t count = 0;
    const char *text = "";
};

// Builds a failure with no tokens (count 0), for errors that name no column.
RowFailure Fail(int32_t code, const char *text) {
    RowFailure f;
    f.code = code;
    f.text = text;
    return f;
}

// Adds the column index and name as two tokens; a null column descriptor yields an empty wide name
// instead.
RowFailure FailColumn(int32_t code, const char *text, const int16_t *index,
                      const ColumnDesc *col) {
    RowFailure f = Fail(code, text);
    f.tokens[0] = {index, KEL_DT_INT16, VRAX_TOKID_COLINDEX};
    f.tokens[1] = {col ? col->name : W(u""), KEL_DT_WCHARZ, VRAX_TOKID_COLNAME};
    f.count = 2;
    return f;
}

// Returns true for length 0 as well, but ReadSource only calls it after ruling out an empty text.
bool AllSpaces(const kel_utf16 *text, int32_t length) {
    for (int32_t i = 0; i < length; ++i)
        if (text[i] != u' ') return false;
    return true;
}

// A textual date source the conversion refused: classify it by its text.
SourceKind MeasureDateText(const ColumnValue *value, int16_t dataType, bool *isText) {
    *isText = false;
    // A negative source length counts as zero, so such a value is classed Empty.
    const int32_t bytes = value->srcLength > 0 ? value->srcLength : 0;
    int32_t n = 0;
    bool spaces = true;
    // Narrow dates are scanned byte by byte; wide dates are scanned as bytes/2 units, so srcLength
    // 7 scans at most 3 units. Both scans stop at the first zero.
    if (dataType == KEL_DT_DATE_CHARZ) {
        const auto *s = static_cast<const char *>(value->srcData);
        for (; n < bytes && s[n]; ++n) spaces = spaces && s[n] == ' ';
    } else {
        const auto *s = static_cast<const kel_utf16 *>(value->srcData);
        for (; n < bytes / 2 && s[n]; ++n) spaces = spaces && s[n] == u' ';
    }
    // Empty and Blank leave isText false, so the caller treats the refused text as a fixed-value
    // case rather than an error; only real text turns into a conversion error.
    if (n == 0) return SourceKind::Empty;
    if (spaces) return SourceKind::Blank;
    *isText = true;
    return SourceKind::Text;
}

// Renders a date-time record into the work text by a compiled format.
int32_t RenderRecord(const HashState *st, HashSourceColumn *src, const VRAXDateTime &record,
                     FormatSlot slot, int32_t *length) {
    // Clears the whole work area, capacity+2 bytes, then offers capacity/2+1 units of room; for
    // example, width 20 (capacity 40) gives 21 units.
    memset(src->work, 0, src->capacity + 2);
    return VRAXTSToWVarcharSz(&record, st->formats[slot], st->formatCounts[slot], src->work,
                              static_cast<int32_t>(src->capacity / 2 + 1), length);
}

// Native dates, times and timestamps enter the hash in the fixed forms
// "%YYYY-%MM-%DD", "%HH24.%MI.%SS" and the ISO timestamp; their value was
// already checked by the column's conversion.
int32_t RenderNativeDate(const HashState *st, HashSourceColumn *src, const void *data,
                         int32_t *length) {
    KELDate date;
    KELTime time;
    KELTimestamp stamp;
    VRAXDateTime record{};
    FormatSlot slot;
    // Any type other than DATE and TIME is read as a timestamp, and callers only get here for
    // types in the native date range.
    switch (src->column->dataType) {
    case KEL_DT_DATE:
        memcpy(&date, data, sizeof date);
        record.year = date.year;
        record.month = static_cast<int16_t>(date.month);
        record.day = static_cast<int16_t>(date.day);
        slot = kFormatDate;
        break;
    case KEL_DT_TIME:
        memcpy(&time, data, sizeof time);
        record.hour = static_cast<int16_t>(time.hour);
        record.minute = static_cast<int16_t>(time.minute);
        record.second = static_cast<int16_t>(time.second);
        slot = kFormatTime;
        break;
    default:
        memcpy(&stamp, data, sizeof stamp);
        // The timestamp's fraction enters the record divided by 1000.
        record = {stamp.year, static_cast<int16_t>(stamp.month), static_cast<int16_t>(stamp.day),
                  static_cast<int16_t>(stamp.hour), static_cast<int16_t>(stamp.minute),
                  static_cast<int16_t>(stamp.second), stamp.fraction / 1000u, {}};
        slot = kFormatIsoTimestamp;
        break;
    }
    return RenderRecord(st, src, record, slot, length);
}

// Steps R2 to R4 for one source column.
RowFailure ReadSource(const HashState *st, HashSourceColumn *src, RowDefine *row,
                      SourceKind *kind) {
    // Reset first, so a Null or Empty outcome leaves an empty work text for the composing step.
    src->length = 0;
    src->work[0] = 0;
    ColumnValue *value = ValueAt(row, src->index);
    if (!value)
        return FailColumn(KEL_HASH_ERR_SOURCE_MISSING, "Source value missing", &src->index,
                          src->column);
    // A null flag of 1 or a missing data pointer makes the source Null without any conversion.
    if (value->srcNull == 1 || !value->srcData) {
        *kind = SourceKind::Null;
        return {};
    }
    const int16_t type = src->column->dataType;
    const bool textualDate = type == KEL_DT_DATE_CHARZ || type == KEL_DT_DATE_WCHARZ;
    int32_t srcLength = value->srcLength;
    int32_t length = 0;
    // srcLength is passed by address, as a copy of the value's length, so the value itself keeps
    // its length.
    int32_t rc = src->column->convert->toWork(value->srcData, &srcLength, src->work,
                                              static_cast<int32_t>(src->capacity), &length,
                                              src->column);
    if (rc == KEL_ERR_SOURCE_EMPTY) {
        *kind = SourceKind::Empty;
        src->work[0] = 0;
        return {};
    }
    // A failing conversion is an error for non-date types, and also for textual dates whose text
    // is real. Empty or blank textual dates keep the kind MeasureDateText chose. A return of -1
    // maps to the provider's conversion code; any other code is passed on unchanged.
    if (rc != 0) {
        bool isText = false;
        if (textualDate) *kind = MeasureDateText(value, type, &isText);
        if (!textualDate || isText) {
            memset(src->work, 0, src->capacity + 2);
            return FailColumn(rc == -1 ? KEL_HASH_ERR_SOURCE_CONVERT : rc,
                              "Error in source conversion", &src->index, src->column);
        }
        src->work[0] = 0;
        return {};
    }
    // This test assumes the type codes DATE through TIMESTAMP are contiguous.
    const bool nativeDate = type >= KEL_DT_DATE && type <= KEL_DT_TIMESTAMP;
    if (textualDate) {
        // The work text holds the 20-byte record read by the user format.
        VRAXDateTime record;
        memcpy(&record, src->work, sizeof record);
        // Textual dates are rendered again in the ISO timestamp format, so the hashed text does
        // not depend on the user's input format.
        rc = RenderRecord(st, src, record, kFormatIsoTimestamp, &length);
        if (rc != 0)
            return FailColumn(rc, "conversion error VRAXTSToWVarcharSz", &src->index,
                              src->column);
    } else if (nativeDate) {
        rc = RenderNativeDate(st, src, value->srcData, &length);
        if (rc != 0)
            return FailColumn(rc == -1 ? KEL_HASH_ERR_SOURCE_CONVERT : rc,
                              "Error in source conversion", &src->index, src->column);
    }
    // The length is clamped to 0..width. For example, width 10 with 14 converted characters keeps
    // 10 and writes the terminator at work[10], which fits because the buffer holds capacity+2
    // bytes.
    if (length < 0) length = 0;
    if (length > src->width) length = src->width;
    src->work[length] = 0;
    if (length == 0) {
        *kind = SourceKind::Empty;
        return {};
    }
    // Upper-casing happens before removal, so the remove set is matched against the upper-cased
    // text.
    if (st->options & VRAX_HASH_FLAG_UPPER) UpperW(src->work);
    if (st->removeSet) {
        // Removal in place: the result is never longer than the text, so a
        // remove set of any length cannot make it overflow.
        if (RemoveCharacters(src->work, &length, st->removeSet, nullptr, 1) != 0) {
            RowFailure f = FailColumn(KEL_HASH_ERR_REMOVE, "Character removal failed",
                                      &src->index, src->column);
            f.tokens[2] = {src->work, KEL_DT_WCHARZ, VRAX_TOKID_SRCDATA};
            f.tokens[3] = {st->removeSet, KEL_DT_WCHARZ, VRAX_TOKID_TRIMCHAR};
            f.count = 4;
            return f;
        }
        src->work[length] = 0;
        // A text that removal empties counts as Null, not Empty, so it selects the null fixed
        // values.
        if (length == 0) {
            *kind = SourceKind::Null;
            return {};
        }
    }
    // Only Text and Blank sources keep a nonzero length for composing; a blank text is kept whole
    // but still counts as Blank.
    src->length = length;
    *kind = AllSpaces(src->work, length) ? SourceKind::Blank : SourceKind::Text;
    return {};
}

// R6: the seed of a hashed row.
RowFailure SetSeed(HashState *st, RowDefine *row) {
    // The time seed is the current time() truncated to 32 bits, taken again for each hashed row.
    if (st->seedMethod == kSeedTime) {
        st->seed = static_cast<uint32_t>(time(nullptr));
        return {};
    }
    // The none, value and environment methods leave st->seed as it already is.
    if (st->seedMethod != kSeedColumn) return {};
    const ColumnRef *ref = st->seedColumn;
    ColumnValue *value = ValueAt(row, ref->index);
    if (!value)
        return FailColumn(KEL_HASH_ERR_SEED_MISSING, "Seed value missing", &ref->index,
                          ref->column);
    // Conversion into a roomy text, so fixed-length columns may carry
    // padding; after trimming at most 10 digits may remain.
    kel_utf16 text[64] = {};
    int32_t srcLength = value->srcLength;
    int32_t length = 0;
    // With -1 as the starting code, a null or missing seed value is reported as not convertible.
    int32_t rc = -1;
    if (value->srcNull != 1 && value->srcData)
        rc = ref->column->convert->toWork(value->srcData, &srcLength, text,
                                          static_cast<int32_t>(sizeof text - 2), &length,
                                          ref->column);
    uint64_t seed = 0;
    if (rc == 0) {
        // A length outside 0..63 is treated as empty, so the terminator write stays inside text.
        if (length < 0 || length > 63) length = 0;
        VRAXCnv_TrimW(text, &length, 1, 1);
        text[length] = 0;
        // The trimmed text must hold 1 to 10 digits. Ten digits can still exceed 32 bits, for
        // example 4294967296, which the next line rejects.
        rc = length >= 1 && length <= 10 ? VRAXCnv_WTextToUInt64(text, &seed, 0, length) : -1;
        if (rc == 0 && seed > 0xFFFFFFFFu) rc = -1;
    }
    if (rc != 0)
        return FailColumn(rc == -1 || rc == KEL_ERR_SOURCE_EMPTY ? KEL_HASH_ERR_SEED_CONVERT : rc,
                          "Seed value not convertible", &ref->index, ref->column);
    st->seed = static_cast<uint32_t>(seed);
    return {};
}

// R5: which fixed value applies, or -1 when the row is hashed.
int ChooseFixed(int16_t n, int nulls, int blanks, int empties) {
    // Checks run null, then blank, then empty, so a row whose sources are all of one kind gets
    // that kind's value. With 3 sources, 1 null and 2 blank give kMixed; 2 null and 1 text give
    // -1, so the row is hashed.
    const bool single = n == 1;
    if (nulls == n) return single ? kSingleNull : kAllNull;
    if (blanks == n) return single ? kSingleBlank : kAllBlank;
    if (empties == n) return single ? kSingleEmpty : kAllEmpty;
    if (nulls + blanks + empties == n) return kMixed;
    return -1;
}

// R7: the destination value must be writable.
RowFailure CheckDestination(const HashState *st, uint8_t separateDest, ColumnValue *dest) {
    // With separateDest equal to 1, output goes to dstData; otherwise it overwrites srcData in
    // place. Either buffer must exist and carry a null flag of 0.
    if (!dest)
        return FailColumn(KEL_HASH_ERR_DEST_MISSING, "Destination value missing",
                          &st->dest->index, st->dest->column);
    if (separateDest == 1 && (!dest->dstData || dest->dstNull != 0))
        return Fail(KEL_HASH_ERR_SEPARATE_DEST, "Destination buffer missing");
    if (separateDest != 1 && (!dest->srcData || dest->srcNull != 0))
        return Fail(KEL_HASH_ERR_INPLACE_DEST, "Destination buffer missing");
    return {};
}

RowFailure ProcessRow(ControlBlock *cb, HashState *st, RowDefine *row, uint8_t *compose,
                      int32_t room, ColumnValue **dest) {
    int nulls = 0, blanks = 0, empties = 0;
    // Every source is read before the fixed value is chosen, and the first failing source ends the
    // row.
    for (HashSourceColumn *s = st->sources; s; s = s->next) {
        SourceKind kind = SourceKind::Text;
        RowFailure f = ReadSource(st, s, row, &kind);
        if (f.code != 0) return f;
        nulls += kind == SourceKind::Null;
        blanks += kind == SourceKind::Blank;
        empties += kind == SourceKind::Empty;
    }
    const int fixed = ChooseFixed(st->sourceCount, nulls, blanks, empties);
    // The seed is set only for hashed rows, so a bad seed column cannot fail a row that takes a
    // fixed value.
    if (fixed < 0) {
        RowFailure f = SetSeed(st, row);
        if (f.code != 0) return f;
    }
    *dest = ValueAt(row, st->dest->index);
    RowFailure f = CheckDestination(st, cb->separateDest, *dest);
    if (f.code != 0) return f;
    uint64_t hash = 0;
    if (fixed < 0) {
        // The compose buffer is reused for every row; its room was sized in ServiceRows.
        int32_t rc = GetHashValue(st, compose, room, &hash);
        if (rc != 0) return Fail(rc, "Hash input error");
    }
    // A fixed row passes its value from st->fixed and a hash of 0; a hashed row passes a fixed
    // value of 0.
    int32_t rc = WriteOutput(st, *dest, cb->separateDest, fixed < 0,
                             fixed < 0 ? 0 : st->fixed[fixed], hash);
    if (rc != 0) return Fail(rc, "Destination conversion error");
    return {};
}

}  // namespace

int32_t ServiceRows(ControlBlock *cb, HashState *st, RowSet *rowSet) {
    static constexpr kit::RowRules kRows = {.function = "Service"};  // values found per row
    // The room allows four bytes per work character plus 4; for example, 30 characters give 124
    // bytes.
    const int32_t room = static_cast<int32_t>(4 * st->totalWorkChars + 4);
    // calloc is called once per ServiceRows call, and the buffer is freed after the loop whatever
    // the loop returns.
    auto *compose = static_cast<uint8_t *>(calloc(1, room));
    if (!compose) {
        Report(cb, 0, KEL_HASH_ERR_ALLOC_COMPOSE, "Service", "Mem Alloc failed");
        return KEL_HASH_ERR_ALLOC_COMPOSE;
    }
    kit::RowLoop loop(cb, kRows);
    const int32_t rc = loop.Run(rowSet, [&](kit::RowContext &r) -> int32_t {
        ColumnValue *dest = nullptr;
        RowFailure f = ProcessRow(cb, st, r.row, compose, room, &dest);
        // When ProcessRow failed before fetching the destination, the value is looked up here, so
        // the loop still has the row's destination value.
        r.value = dest != nullptr ? dest : ValueAt(r.row, st->dest->index);
        if (f.code == 0) {
            // The destination status is cleared only on success.
            dest->status = 0;
            return 0;
        }
        // The report carries the row number and the failure's own tokens, and the code is returned
        // to the loop.
        Report(cb, r.number, f.code, "Service", f.text, f.tokens, f.count);
        return f.code;
    });
    free(compose);
    return rc;
}

}  // namespace kel::hash
