// Values of one row: the search values into the lookup columns' types, and
// the looked-up values into the row's replacement columns, with the keep
// rules and the keep-on-miss copy.
#include <algorithm>
#include <cstring>

#include "kel/common.h"
#include "lkp_state.h"

namespace kel::lkp {
namespace {

constexpr const char *kFunction = "Service";

// Returns the length up to the first zero byte, never past bytes; 0 for null data or no bytes.
size_t NarrowLength(const void *data, int32_t bytes) {
    if (!data || bytes <= 0) return 0;
    return strnlen(static_cast<const char *>(data), static_cast<size_t>(bytes));
}

// Counts 16-bit units up to the first pair of zero bytes, reading byte by byte: the 6 bytes
// 65,0,66,0,0,0 give 2.
size_t WideLength(const void *data, int32_t bytes) {
    if (!data || bytes < 2) return 0;
    const auto *w = static_cast<const uint8_t *>(data);
    size_t n = 0, max = static_cast<size_t>(bytes) / 2;
    while (n < max && (w[2 * n] | w[2 * n + 1]) != 0) ++n;
    return n;
}

// Returns the two-byte length at the start of the value, in host byte order; 0 when fewer than two
// bytes are there.
uint16_t Prefix(const ColumnValue *v) {
    uint16_t n = 0;
    if (v->srcData && v->srcLength >= 2) std::memcpy(&n, v->srcData, 2);
    return n;
}

// Length of a source value by its type, as the keep rules measure it
// (bytes for the narrow and fixed types, characters for zero-terminated wide).
int32_t SourceLength(const ColumnValue *v, int16_t type) {
    // Prefixed types take the prefix, but no more than the bytes after it: prefix 10 in a 6-byte
    // value gives 4.
    switch (type) {
    case 1: case 4: case 25: case 27: return v->srcLength;
    case 2: case 5: case 26: case 28: return std::min<int32_t>(Prefix(v), std::max(v->srcLength - 2, 0));
    case 3: case 17: return static_cast<int32_t>(NarrowLength(v->srcData, v->srcLength));
    case 6: case 18: return static_cast<int32_t>(WideLength(v->srcData, v->srcLength));
    default: return 0;
    }
}

// No data counts as blank. Text stops at the first zero, and an empty value is blank since no
// character breaks the rule.
bool IsBlankSource(const ColumnValue *v, int16_t type) {
    int32_t length = SourceLength(v, type);
    const auto *p = static_cast<const uint8_t *>(v->srcData);
    if (!p) return true;
    switch (type) {
    case 1: case 2: case 3: case 17: case 25: case 26: {
        // Types 2 and 26 skip their two-byte length prefix.
        const uint8_t *text = p + ((type == 2 || type == 26) ? 2 : 0);
        for (int32_t i = 0; i < length && text[i]; ++i)
            if (text[i] != ' ') return false;
        return true;
    }
    case 4: case 5: case 6: case 18: case 27: case 28: {
        const uint8_t *text = p + ((type == 5 || type == 28) ? 2 : 0);
        // Types 6 and 18 are measured in characters already; the other types' byte lengths are
        // halved.
        int32_t chars = (type == 6 || type == 18) ? length : length / 2;
        for (int32_t i = 0; i < chars; ++i) {
            uint16_t c;
            std::memcpy(&c, text + 2 * i, 2);
            if (c == 0) break;
            if (c != u' ') return false;
        }
        return true;
    }
    default: return true;  // the blank rule keeps columns of other types always
    }
}

// Null is kept only under kKeepNull; a non-null value is tested for empty first, then for blank.
// An empty value with only kKeepBlank is still kept, since IsBlankSource finds it blank.
bool Kept(const LookupColumn *col, const ColumnValue *v) {
    uint32_t f = col->keepFlags;
    if ((f & kKeepNull) && v->srcNull) return true;
    if (v->srcNull || !(f & (kKeepEmpty | kKeepBlank))) return false;
    int16_t type = col->rowColumn->dataType;
    if ((f & kKeepEmpty) && SourceLength(v, type) == 0) return true;
    return (f & kKeepBlank) && IsBlankSource(v, type);
}

// Copies the source to a separate destination (a NULL stays NULL).
void CopySource(const ControlBlock *cb, ColumnValue *v) {
    // In place, the source already is the destination, so nothing is copied.
    if (!cb->separateDest) return;
    if (v->srcNull) {
        v->dstNull = 1;
        return;
    }
    if (!v->dstData || !v->srcData) return;
    // Copies no more than the destination holds: a 10-byte source into 6 bytes copies 6.
    int32_t n = std::max(0, std::min(v->srcLength, v->dstLength));
    std::memcpy(v->dstData, v->srcData, static_cast<size_t>(n));
    v->dstNull = 0;
    v->dstLength = n;  // the host reads exactly the bytes copied
}

bool IsTextualDate(int16_t t) { return kel::IsTextualDateType(t); }

// Work text of a character date/time row column: its date-time record
// rendered as "YYYY-MM-DD HH:MM:SS.ffffff".
int32_t RecordToWork(LkpState *b, int32_t *workLength) {
    // On entry, work holds the date-time record a converter left there; the record is copied out
    // before work is cleared and overwritten with the text.
    VRAXDateTime record;
    std::memcpy(&record, b->work, sizeof record);
    std::memset(b->work, 0, static_cast<size_t>(b->workSize) + 2);
    return VRAXTSToWVarcharSz(&record, b->formats[kFmtTimestamp], b->formatCounts[kFmtTimestamp],
                              b->work, b->workSize / 2 + 1, workLength);
}

// The reverse: timestamp, timestamp without fraction, or date work text.
int32_t WorkToRecord(LkpState *b, int32_t workLength) {
    VRAXDateTime record{};
    int32_t rc = -1;
    // Tries the full timestamp, then the timestamp without fraction, then a date, each from a
    // fresh record with month and day 1; the first that parses wins.
    for (FormatSlot slot : {kFmtTimestamp, kFmtTimestampNoFraction, kFmtDate}) {
        record = VRAXDateTime{};
        record.month = record.day = 1;
        rc = VRAXWVarcharToTS(b->work, workLength, b->formats[slot], b->formatCounts[slot], &record, -1);
        if (rc == 0) break;
    }
    if (rc != 0) return rc;
    // The record replaces the text in work, ready for the row column's converter.
    std::memset(b->work, 0, static_cast<size_t>(b->workSize) + 2);
    std::memcpy(b->work, &record, sizeof record);
    return 0;
}

// An empty text into a text column (a looked-up value of no characters).
bool WriteEmptyText(int16_t type, void *dst, int32_t room, int32_t *length) {
    // Types 1, 4, 3 and 6 take length 0, with a one- or two-byte terminator for 3 and 6 when there
    // is room. Types 2 and 5 get a zero two-byte prefix and length 2. Any other type returns false
    // and goes through the normal conversion.
    switch (type) {
    case 1: case 4: case 3: case 6:
        if (room >= 2 && (type == 6)) std::memset(dst, 0, 2);
        else if (room >= 1 && type == 3) static_cast<uint8_t *>(dst)[0] = 0;
        *length = 0;
        return true;
    case 2: case 5:
        if (room < 2) return false;
        std::memset(dst, 0, 2);
        *length = 2;
        return true;
    default: return false;
    }
}

// Copies up to roomChars characters and terminates only when room is left: 6 characters into room
// for 4 copy 4, with no terminator.
void CopyWide(kel_utf16 *to, int32_t roomChars, const void *from, int32_t fromBytes, int32_t *chars) {
    int32_t n = static_cast<int32_t>(WideLength(from, fromBytes));
    n = std::min(n, roomChars);
    std::memcpy(to, from, 2 * static_cast<size_t>(n));
    if (n < roomChars) to[n] = 0;
    *chars = n;
}

// Bytes copied when the row and lookup column share their type.
void CopySameType(LookupColumn *col, const ColumnValue *v) {
    const ColumnDesc *r = col->rowColumn;
    int32_t room = col->bufferLength;
    size_t n;
    switch (r->dataType) {
    // Type 4 lengths are in characters, hence 2 * r->length bytes; types 3 and 6 copy only up to
    // their terminator.
    case 1: n = static_cast<size_t>(std::min({r->length, room, v->srcLength})); break;
    case 3: n = std::min<size_t>(NarrowLength(v->srcData, v->srcLength), static_cast<size_t>(room)); break;
    case 4: n = static_cast<size_t>(std::min({2 * r->length, room, v->srcLength})); break;
    case 6: n = std::min<size_t>(2 * WideLength(v->srcData, v->srcLength), static_cast<size_t>(room)); break;
    default: n = static_cast<size_t>(std::min(room, v->srcLength)); break;
    }
    // The buffer has two bytes beyond bufferLength: terminators always fit.
    if (n > 0 && v->srcData) std::memcpy(col->data, v->srcData, n);
}

}  // namespace

// For each search column: null stays null and same-type values are copied. Other values pass
// through the work text, via the row converter or as wide text, then go into the lookup type or in
// as wide characters.
int32_t ConvertSearchValues(ControlBlock *cb, LkpState *b, int32_t row, int *blank,
                            int *empty, ColumnValue **failed) {
    const bool hash = IsHash(b);
    ConvertPair *p = b->searchPairs;
    for (LookupColumn *col = b->search; col && p; col = col->next, p = p->next) {
        ColumnValue *v = p->value;
        ColumnDesc *r = col->rowColumn, *s = col->lookupColumn;
        *failed = v;
        v->status = 0;
        if (v->srcNull) {
            col->isNull = 1;
            continue;
        }
        col->isNull = 0;
        // The buffer is zeroed each row, so nothing of the last row's longer value remains.
        if (col->data) std::memset(col->data, 0, static_cast<size_t>(col->bufferLength));
        if (!col->data) continue;
        if (!p->rowSide && !p->lookupSide) {
            CopySameType(col, v);
            continue;
        }
        int32_t workLength = 0;
        int32_t rc = 0;
        std::memset(b->work, 0, static_cast<size_t>(b->workSize) + 2);
        if (p->rowSide) {
            int32_t srcLength = v->srcLength;
            rc = r->convert->toWork(v->srcData, &srcLength, b->work, b->workSize, &workLength, r);
        } else {
            CopyWide(b->work, b->workSize / 2, v->srcData, v->srcLength, &workLength);
        }
        if (rc != 0) {
            // In hash mode, an empty source is counted for Lookup, not refused; the column keeps
            // its zeroed buffer.
            if (hash && rc == KEL_ERR_SOURCE_EMPTY) {
                ++*empty;
                continue;
            }
            // In hash mode, a textual date that fails conversion is counted as empty or blank if
            // it is either; any other failure is refused.
            if (hash && IsTextualDate(r->dataType)) {
                if (SourceLength(v, r->dataType) == 0) ++*empty;
                else if (IsBlankSource(v, r->dataType)) ++*blank;
                else goto refuse;
                continue;
            }
        refuse:
            Report(cb, row + 1, KEL_LKP_ERR_SEARCH_TO_WORK, kFunction, nullptr,
                   {{r->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
            return KEL_LKP_ERR_SEARCH_TO_WORK;
        }
        if (IsTextualDate(r->dataType)) {
            // toWork left a date-time record in work; it is rendered as text before the lookup
            // side reads it.
            if (int32_t r2 = RecordToWork(b, &workLength)) {
                int16_t index = static_cast<int16_t>(col->valueIndex);
                Report(cb, row + 1, r2, kFunction, nullptr,
                       {{&index, KEL_DT_INT16, VRAX_TOKID_COLINDEX}, {r->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
                return r2;
            }
        }
        if (p->lookupSide) {
            int32_t out = 0;
            // The lookup column's converter turns the work text into the lookup buffer.
            rc = s->convert->toWork(b->work, &workLength, col->data, col->bufferLength, &out, s);
            if (rc != 0) {
                Report(cb, row + 1, KEL_LKP_ERR_SEARCH_TO_LOOKUP, kFunction, nullptr,
                       {{r->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
                return KEL_LKP_ERR_SEARCH_TO_LOOKUP;
            }
        } else {
            // Without a lookup-side conversion, the work text goes in as wide characters, cut at
            // bufferLength/2.
            int32_t n = std::min(workLength, col->bufferLength / 2);
            std::memcpy(col->data, b->work, 2 * static_cast<size_t>(n));
        }
    }
    *failed = nullptr;
    return 0;
}

// For each replacement column: keep rules first, then a null, then either a same-type copy or a
// trip through the work text into the row's buffer. A conversion error marks that value and moves
// on; only a missing destination or a bad date text stops the row.
int32_t WriteReplacements(ControlBlock *cb, LkpState *b, int32_t row, ColumnValue **failed) {
    ConvertPair *p = b->replacePairs;
    for (LookupColumn *col = b->replace; col && p; col = col->next, p = p->next) {
        ColumnValue *v = p->value;
        ColumnDesc *r = col->rowColumn, *s = col->lookupColumn;
        v->status = 0;
        if (Kept(col, v)) {
            CopySource(cb, v);
            continue;
        }
        // With a separate destination the result goes there; otherwise it overwrites the source
        // value.
        void *dst = cb->separateDest ? v->dstData : v->srcData;
        int32_t &dstLength = cb->separateDest ? v->dstLength : v->srcLength;
        // In place the buffer is the column's own: its working size bounds it.
        int32_t working = 0;
        // dstLength is a reference, so in place this sets the source length itself.
        if (!cb->separateDest && kel::WorkingSize(r, &working) == 0) dstLength = working;
        if (col->isNull) {
            if (cb->separateDest) v->dstNull = 1;
            else v->srcNull = 1;
            continue;
        }
        if (!dst) {
            *failed = v;
            Report(cb, row + 1, KEL_LKP_ERR_WORK_TO_ROW, kFunction, nullptr,
                   {{r->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
            return KEL_LKP_ERR_WORK_TO_ROW;
        }
        if (cb->separateDest) v->dstNull = 0;
        else v->srcNull = 0;
        if (!p->rowSide && !p->lookupSide) {
            int32_t n = std::min(col->bufferLength, dstLength);
            // Zero-terminated texts copy only up to their terminator.
            if (r->dataType == KEL_DT_CHARZ) n = static_cast<int32_t>(NarrowLength(col->data, n));
            else if (r->dataType == KEL_DT_WCHARZ) n = 2 * static_cast<int32_t>(WideLength(col->data, n));
            else if (!kel::IsTextType(r->dataType) && kel::WorkingSize(r, &working) == 0)
                n = std::min(n, working);  // a number is as long as its type, not its buffer
            std::memcpy(dst, col->data, static_cast<size_t>(n));
            // A terminator is added only if the destination has room past the copied bytes.
            if ((r->dataType == KEL_DT_CHARZ && n < dstLength) ) static_cast<uint8_t *>(dst)[n] = 0;
            if (r->dataType == KEL_DT_WCHARZ && n + 2 <= dstLength) std::memset(static_cast<uint8_t *>(dst) + n, 0, 2);
            dstLength = n;
            continue;
        }
        int32_t workLength = 0;
        std::memset(b->work, 0, static_cast<size_t>(b->workSize) + 2);
        if (p->lookupSide) {
            int32_t length = col->bufferLength;
            int32_t rc = s->convert->fromWork(col->data, &length, b->work, b->workSize, &workLength, s);
            if (rc == KEL_ERR_SOURCE_EMPTY) {
                workLength = 0;  // an empty looked-up text
            } else if (rc != 0) {
                // The failure stays on this value and the row goes on; WriteReplacements still
                // returns 0 unless a later step stops it.
                v->status = KEL_LKP_ERR_LOOKUP_TO_WORK;
                Report(cb, row + 1, KEL_LKP_ERR_LOOKUP_TO_WORK, kFunction, nullptr,
                       {{r->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
                continue;
            }
        } else {
            CopyWide(b->work, b->workSize / 2, col->data, col->bufferLength, &workLength);
        }
        if (IsTextualDate(r->dataType)) {
            if (int32_t rc = WorkToRecord(b, workLength)) {
                *failed = v;
                int16_t index = static_cast<int16_t>(col->valueIndex);
                Report(cb, row + 1, rc, kFunction, nullptr,
                       {{&index, KEL_DT_INT16, VRAX_TOKID_COLINDEX}, {r->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
                return rc;
            }
            workLength = sizeof(VRAXDateTime);
        }
        // For text types an empty text is written directly; other types fall through to the
        // converter.
        if (workLength == 0 && WriteEmptyText(r->dataType, dst, dstLength, &dstLength)) continue;
        if (p->rowSide) {
            int32_t out = 0;
            int32_t rc = r->convert->fromWork(b->work, &workLength, dst, dstLength, &out, r);
            if (rc != 0) {
                v->status = KEL_LKP_ERR_WORK_TO_ROW;
                Report(cb, row + 1, KEL_LKP_ERR_WORK_TO_ROW, kFunction, nullptr,
                       {{r->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
                continue;
            }
            dstLength = out;
        } else {
            // Example: 5 characters into 8 bytes copy 4 characters, and no terminator fits since
            // 10 > 8.
            int32_t n = std::min(workLength, dstLength / 2);
            std::memcpy(dst, b->work, 2 * static_cast<size_t>(n));
            if (2 * n + 2 <= dstLength) std::memset(static_cast<uint8_t *>(dst) + 2 * n, 0, 2);
            dstLength = 2 * n;
        }
    }
    return 0;
}

// On a miss with keepOnMiss, every replacement value has its status cleared and, with a separate
// destination, is given its source; in place, the row keeps its values untouched.
void KeepAll(const ControlBlock *cb, LkpState *b) {
    for (ConvertPair *p = b->replacePairs; p; p = p->next) {
        if (!p->value) continue;
        p->value->status = 0;
        CopySource(cb, p->value);
    }
}

}  // namespace kel::lkp
