// Conversions, buffers and formats of the search and replacement columns,
// and the hash set-up (row count and sequence column).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kel/common.h"
#include "lkp_state.h"

namespace kel::lkp {
namespace {

constexpr const char *kFunction = "Init";
// Work text holds at least this many characters: date-time records and
// rendered timestamps always fit.
constexpr int32_t kMinWorkChars = 64;

// These are the numeric type codes for which the row side may be converted; any other row type
// fails with KEL_LKP_ERR_ROW_TYPE.
bool RowTypeAccepted(int16_t t) { return (t >= 1 && t <= 10) || (t >= 13 && t <= 28) || t == 101; }
bool LookupTypeAccepted(int16_t t) {
    return (t >= 1 && t <= 10) || (t >= 13 && t <= 16) || (t >= 19 && t <= 24) || t == 101;
}
// For matching row and lookup types, only these codes allow both sides to skip conversion.
bool SameTypeCopies(int16_t t) { return t != 2 && t != 5 && t != 13 && t != 101; }

// Binds the conversions of every column of a list with its pair.
// The operation slots are never cleared: a row column may serve as search
// and as replacement column, and the switches alone decide what is used.
int32_t CheckColumn(LookupColumn *list, ConvertPair *pairs, uint8_t lookupSideStart) {
    // The walk stops at the end of the shorter of the two lists.
    ConvertPair *p = pairs;
    for (LookupColumn *col = list; col && p; col = col->next, p = p->next) {
        ColumnDesc *r = col->rowColumn;
        ColumnDesc *s = col->lookupColumn;
        if (!r) return KEL_LKP_ERR_NO_ROW_DESC;
        if (!s) return KEL_LKP_ERR_NO_LOOKUP_DESC;
        if (!r->convert) return KEL_ERR_NO_CONVERT_BLOCK;
        if (!s->convert) return KEL_LKP_ERR_NO_LOOKUP_CONVERT;
        // rowSide and lookupSide are the switches: 1 means that side goes through the work text
        // with a conversion, 0 means it does not.
        p->rowSide = 1;
        p->lookupSide = lookupSideStart;
        // When both types are equal and SameTypeCopies holds, neither side converts. Otherwise a
        // side that is already wide text skips its conversion.
        if (r->dataType == s->dataType && SameTypeCopies(r->dataType)) {
            p->rowSide = p->lookupSide = 0;
        } else {
            // If lookupSideStart is 0, as for hash search columns, lookupSide stays 0 whatever the
            // types are.
            if (r->dataType == KEL_DT_WCHARZ) p->rowSide = 0;
            if (s->dataType == KEL_DT_WCHARZ) p->lookupSide = 0;
        }
        if (p->rowSide) {
            if (!RowTypeAccepted(r->dataType) || VRAXCnv_SetupWide(r, r->convert) != 0)
                return KEL_LKP_ERR_ROW_TYPE;
        }
        if (p->lookupSide) {
            // The setup is built in a local block and copied with its directions reversed, so the
            // lookup descriptor's own ConvertBlock receives the reversed functions.
            ConvertBlock pair{};
            if (!LookupTypeAccepted(s->dataType) || VRAXCnv_SetupWide(s, &pair) != 0)
                return KEL_LKP_ERR_LOOKUP_TYPE;
            // The lookup side runs the other way: work text -> lookup type.
            s->convert->toWork = pair.fromWork;
            s->convert->fromWork = pair.toWork;
            // For KEL_DT_INT32 the two options stay as set up; for every other lookup type they
            // are swapped together with the directions.
            bool keepOptions = s->dataType == KEL_DT_INT32;
            s->convert->srcOption = keepOptions ? pair.srcOption : pair.dstOption;
            s->convert->dstOption = keepOptions ? pair.dstOption : pair.srcOption;
        }
    }
    return 0;
}

int32_t ReportCheck(ControlBlock *cb, int32_t rc, const LookupColumn *first, const char *text) {
    // Type errors can only come from a column that exists, so first is not null in this branch.
    // The report names the first column of the list and its row data type.
    if (rc == KEL_LKP_ERR_ROW_TYPE || rc == KEL_LKP_ERR_LOOKUP_TYPE) {
        Report(cb, 0, rc, kFunction, "Data type not supported",
               {{first->rowColumn->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME},
                {&first->rowColumn->dataType, KEL_DT_INT16, VRAX_TOKID_SRC_DATATYPE}});
    } else {
        // Other errors carry the value index of the list head, or -1 when the list is empty.
        int16_t index = static_cast<int16_t>(first ? first->valueIndex : -1);
        Report(cb, 0, rc, kFunction, text, {{&index, KEL_DT_INT16, VRAX_TOKID_COLINDEX}});
    }
    return rc;
}

int32_t AllocData(ControlBlock *cb, LookupColumn *col, int32_t length) {
    // A length of zero or less gives a column with no buffer and length 0, which is not an error.
    if (length < 1) {
        col->bufferLength = 0;
        col->data = nullptr;
        return 0;
    }
    // The minimum is 4 bytes, and 2 zero bytes are added after the stated length. For example, a
    // length of 1 becomes a 4-byte buffer with 6 bytes allocated.
    if (length < 4) length = 4;
    col->data = std::calloc(static_cast<size_t>(length) + 2, 1);
    if (!col->data) {
        Report(cb, 0, KEL_LKP_ERR_ALLOC_BUFFER, kFunction, nullptr);
        return KEL_LKP_ERR_ALLOC_BUFFER;
    }
    col->bufferLength = length;
    return 0;
}

int32_t Compile(ControlBlock *cb, LkpState *b, FormatSlot slot, const kel_utf16 *text) {
    // Each format slot is compiled once, and later calls for a filled slot return 0 without
    // compiling again.
    if (b->formats[slot]) return 0;
    // One more entry than the text has characters, plus one. For example, "%DD" gets 5 entries.
    int32_t entries = static_cast<int32_t>(kel::WLen(text)) + 2;
    b->formats[slot] = static_cast<VRAXFormatEntry *>(std::calloc(entries, sizeof(VRAXFormatEntry)));
    if (!b->formats[slot]) {
        Report(cb, 0, KEL_LKP_ERR_ALLOC_FORMAT, kFunction, nullptr);
        return KEL_LKP_ERR_ALLOC_FORMAT;
    }
    int32_t aux = 0;
    int32_t rc = VRAXCnv_CompileFormat(text, b->formats[slot], entries, &b->formatCounts[slot], &aux);
    // The auxiliary result is kept only for the source format slot.
    if (slot == kFmtSource) b->formatAux = aux;
    return rc;
}

// Character date/time row columns: the work text between the row and the
// lookup table is the conversion service's timestamp text.
int32_t AttachFormats(ControlBlock *cb, LkpState *b, LookupColumn *list) {
    // Columns whose row type is not a textual date are skipped. The first such column compiles all
    // four standard formats, and later columns find the slots already filled.
    for (LookupColumn *col = list; col; col = col->next) {
        ColumnDesc *r = col->rowColumn;
        if (!kel::IsTextualDateType(r->dataType)) continue;
        if (int32_t rc = Compile(cb, b, kFmtTimestamp, W(u"%YYYY-%MM-%DD %HH24:%MI:%SS.%FFFFFF"))) return rc;
        if (int32_t rc = Compile(cb, b, kFmtTimestampNoFraction, W(u"%YYYY-%MM-%DD %HH24:%MI:%SS"))) return rc;
        if (int32_t rc = Compile(cb, b, kFmtDate, W(u"%YYYY-%MM-%DD"))) return rc;
        if (int32_t rc = Compile(cb, b, kFmtTime, W(u"%HH24:%MI:%SS"))) return rc;
        if (r->dataType == KEL_DT_DATE_CHARZ || r->dataType == KEL_DT_DATE_WCHARZ) {
            if (int32_t rc = Compile(cb, b, kFmtSource, b->sourceFormat)) return rc;
            // Only the two date-text row types take the source format itself; other textual date
            // types use only the standard slots.
            r->convert->format = b->formats[kFmtSource];
            r->convert->formatCount = b->formatCounts[kFmtSource];
        }
    }
    return 0;
}

}  // namespace

int32_t BindConversions(ControlBlock *cb, LkpState *b) {
    if (!IsRandom(cb)) {
        // In hash mode the search columns start with the lookup side switched off; see
        // CheckColumn.
        int32_t rc = CheckColumn(b->search, b->searchPairs, IsHash(b) ? 0 : 1);
        if (rc != 0) return ReportCheck(cb, rc, b->search, "Error CheckColumn for search col");
    }
    int32_t rc = CheckColumn(b->replace, b->replacePairs, 1);
    if (rc != 0) return ReportCheck(cb, rc, b->replace, "Error CheckColumn for replacement col");
    return 0;
}

int32_t MakeBuffers(ControlBlock *cb, LkpState *b) {
    int32_t maxWidth = 0, sumWidth = 0;
    const bool hash = IsHash(b);
    // In random mode the search pass is skipped, so only replacement columns size the buffers and
    // the work text.
    for (LookupColumn *col = IsRandom(cb) ? nullptr : b->search; col; col = col->next) {
        const ColumnDesc *r = col->rowColumn, *s = col->lookupColumn;
        // In hash mode a search buffer is twice the row column length, or 2048 bytes when that
        // length is not positive. Otherwise a wide lookup type gets twice its length plus 2, and
        // any other type gets requiredLength.
        int32_t length = hash ? (r->length > 0 ? 2 * r->length : 2048)
                              : kel::IsWideText(s->dataType) ? 2 * s->length + 2 : col->requiredLength;
        if (int32_t rc = AllocData(cb, col, length)) return rc;
        int32_t width = 0;
        int32_t rc = kel::DisplayLength(r, &width);
        // When the display length of a text column is unknown, the width falls back to half the
        // buffer in hash mode or to the lookup length. A date-format result adds the length of the
        // source format, and any other error counts as 0.
        if (rc == KEL_ERR_DISPLAY_TEXT_LENGTH) width = hash ? col->bufferLength / 2 : s->length;
        else if (rc == KEL_ERR_DISPLAY_DATE_FORMAT) width += b->sourceFormatLength;
        else if (rc != 0) width = 0;
        sumWidth += width;
        maxWidth = std::max(maxWidth, width);
    }
    for (LookupColumn *col = b->replace; col; col = col->next) {
        const ColumnDesc *s = col->lookupColumn;
        // A wide value of the full declared length keeps room for its terminator.
        int32_t length = kel::IsWideText(s->dataType) ? 2 * s->length + 2 : col->requiredLength;
        if (int32_t rc = AllocData(cb, col, length)) return rc;
        int32_t width = 0;
        int32_t rc = kel::DisplayLength(s, &width);
        // An unknown text display length counts as the lookup length plus one, while a date-format
        // result keeps whatever width was returned.
        if (rc == KEL_ERR_DISPLAY_TEXT_LENGTH) width = s->length + 1;
        else if (rc != 0 && rc != KEL_ERR_DISPLAY_DATE_FORMAT) width = 0;
        maxWidth = std::max(maxWidth, width);
    }
    if (int32_t rc = AttachFormats(cb, b, IsRandom(cb) ? nullptr : b->search)) return rc;
    if (int32_t rc = AttachFormats(cb, b, b->replace)) return rc;
    // The work text is sized in characters and then doubled to bytes. For example, a widest column
    // of 30 is raised to 64 characters, which gives workSize 128 and 130 bytes allocated.
    maxWidth = std::max(maxWidth, kMinWorkChars);
    b->workSize = 2 * maxWidth;
    b->work = static_cast<kel_utf16 *>(std::calloc(static_cast<size_t>(b->workSize) + 2, 1));
    if (!b->work) {
        Report(cb, 0, KEL_LKP_ERR_ALLOC_WORK, kFunction, nullptr);
        return KEL_LKP_ERR_ALLOC_WORK;
    }
    if (hash && !IsRandom(cb)) {
        // The hash buffer holds four bytes per character of the summed search widths, plus 4 spare
        // bytes. For example, widths of 10 and 20 give hashSize 120.
        b->hashSize = 4 * sumWidth;
        b->hash = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(b->hashSize) + 4, 1));
        if (!b->hash) {
            Report(cb, 0, KEL_LKP_ERR_ALLOC_HASH, kFunction, nullptr);
            return KEL_LKP_ERR_ALLOC_HASH;
        }
    }
    return 0;
}

int32_t SetUpHash(ControlBlock *cb, InitBlock *ib, LkpState *b) {
    // Row count of the lookup table.
    auto *countDesc = static_cast<ColumnDesc *>(std::calloc(1, sizeof(ColumnDesc)));
    if (!countDesc) {
        Report(cb, 0, KEL_LKP_ERR_ALLOC_COUNT_DESC, kFunction, nullptr);
        return KEL_LKP_ERR_ALLOC_COUNT_DESC;
    }
    kel::CopyW(W(u"COUNT(*)"), countDesc->name, KEL_COLUMN_NAME_UNITS);
    int32_t rows = 0;
    LookupColumn count{};
    count.lookupColumn = countDesc;
    count.data = &rows;
    count.bufferLength = sizeof rows;
    LdsRow request{1, &count, nullptr};
    int32_t rc = b->lds.getData(b->handle, nullptr, &request, 0, 0, 1, 0, nullptr);
    // The temporary descriptor is no longer needed once getData has returned, so it is freed
    // before any result is checked.
    std::free(countDesc);
    if (rc != 0 || count.status != 0) {
        Report(cb, 0, KEL_LKP_ERR_ROW_COUNT, kFunction, nullptr);
        return KEL_LKP_ERR_ROW_COUNT;
    }
    // The fetch used for the count is closed before the table is used again.
    if (b->lds.closeFetch(b->handle) != 0) {
        Report(cb, 0, KEL_LKP_ERR_CLOSE_FETCH, kFunction, nullptr);
        return KEL_LKP_ERR_CLOSE_FETCH;
    }
    if (rows <= 3) {
        // Sequence numbers run from 1 to rows - 3: no number is left.
        Report(cb, 0, KEL_LKP_ERR_HASH_TABLE_SMALL, kFunction, "Lookup table too small for hash",
               {{&rows, KEL_DT_INT32, VRAX_TOKID_ROW_COUNT}});
        return KEL_LKP_ERR_HASH_TABLE_SMALL;
    }
    // For example, a table of 10 rows gives a modulus of 7.
    b->hashModulus = static_cast<uint32_t>(rows - 3);
    // The sequence column.
    LookupColumn *seq = &b->sequence;
    seq->lookupColumn = static_cast<ColumnDesc *>(std::calloc(1, sizeof(ColumnDesc)));
    if (!seq->lookupColumn) {
        Report(cb, 0, KEL_LKP_ERR_ALLOC_SEQ_DESC, kFunction, nullptr,
               {{b->sequenceName, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
        return KEL_LKP_ERR_ALLOC_SEQ_DESC;
    }
    kel::CopyW(b->sequenceName, seq->lookupColumn->name, KEL_COLUMN_NAME_UNITS);
    // getColInfo fills the descriptor, including dataType and requiredLength, which the two checks
    // below depend on.
    if (int32_t r = b->lds.getColInfo(b->handle, seq, 1, ib->operands, ib->operandCount)) {
        Report(cb, 0, r, kFunction, "Error getting Hash Seq col info",
               {{seq->lookupColumn->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
        return r;
    }
    int16_t type = seq->lookupColumn->dataType;
    if (type != KEL_DT_INT32 && type != KEL_DT_INT64 && type != KEL_DT_INT16) {
        Report(cb, 0, KEL_LKP_ERR_SEQ_TYPE, kFunction, "Sequence column not integer",
               {{seq->lookupColumn->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME},
                {&type, KEL_DT_INT16, VRAX_TOKID_DATATYPE}});
        return KEL_LKP_ERR_SEQ_TYPE;
    }
    // The buffer is at least 8 bytes, plus 2 zero bytes, whatever smaller length is required.
    int32_t length = std::max<int32_t>(seq->requiredLength, 8);
    seq->data = std::calloc(static_cast<size_t>(length) + 2, 1);
    if (!seq->data) {
        Report(cb, 0, KEL_LKP_ERR_ALLOC_SEQ_BUFFER, kFunction, nullptr,
               {{seq->lookupColumn->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}});
        return KEL_LKP_ERR_ALLOC_SEQ_BUFFER;
    }
    seq->bufferLength = length;
    return 0;
}

}  // namespace kel::lkp
