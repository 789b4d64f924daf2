// Init of the date aging provider: aging operands, source and destination
// types, compiled date/time formats.
#include <cstdlib>
#include <cstring>

#include "age_state.h"
#include "kel/operands.h"

namespace kel::age {
namespace {

const kel_utf16 *W(const char16_t *text) { return reinterpret_cast<const kel_utf16 *>(text); }

bool IsNativeDate(int16_t type) { return type == KEL_DT_DATE || type == KEL_DT_TIMESTAMP; }

// Text type whose layout a textual date type shares.
int16_t TextLayoutOf(int16_t type) {
    switch (type) {
    case KEL_DT_DATE_CHARZ: return KEL_DT_CHARZ;
    case KEL_DT_DATE_WCHARZ: return KEL_DT_WCHARZ;
    case KEL_DT_DATE_CHAR: return KEL_DT_CHAR;
    case KEL_DT_DATE_VARCHAR: return KEL_DT_VARCHAR;
    case KEL_DT_DATE_WCHAR: return KEL_DT_WCHAR;
    case KEL_DT_DATE_WVARCHAR: return KEL_DT_WVARCHAR;
    default: return 0;
    }
}

bool IsNarrowLayout(int16_t layout) {
    return layout == KEL_DT_CHARZ || layout == KEL_DT_CHAR || layout == KEL_DT_VARCHAR;
}

struct Range {
    uint16_t id;
    int32_t low, high;
    int32_t code;
    int32_t tokenId;
    uint32_t option;  // 0: the pivot
};
constexpr Range kRanges[] = {
    {VRAX_OPR_AGE_YEARS, KEL_AGE_YEARS_MIN, KEL_AGE_YEARS_MAX, KEL_AGE_ERR_YEARS, VRAX_TOKID_YEAR,
     kOptYears},
    {VRAX_OPR_AGE_MONTHS, KEL_AGE_MONTHS_MIN, KEL_AGE_MONTHS_MAX, KEL_AGE_ERR_MONTHS,
     VRAX_TOKID_MONTH, kOptMonths},
    {VRAX_OPR_AGE_WEEKS, KEL_AGE_WEEKS_MIN, KEL_AGE_WEEKS_MAX, KEL_AGE_ERR_WEEKS, VRAX_TOKID_WEEK,
     kOptWeeks},
    {VRAX_OPR_AGE_DAYS, KEL_AGE_DAYS_MIN, KEL_AGE_DAYS_MAX, KEL_AGE_ERR_DAYS, VRAX_TOKID_DAY,
     kOptDays},
    {VRAX_OPR_AGE_SET_YEAR, KEL_AGE_SET_YEAR_MIN, KEL_AGE_SET_YEAR_MAX, KEL_AGE_ERR_SET_YEAR,
     VRAX_TOKID_YEAR, kOptSetYear},
    {VRAX_OPR_AGE_PIVOT, KEL_AGE_PIVOT_MIN, KEL_AGE_PIVOT_MAX, KEL_AGE_ERR_PIVOT,
     VRAX_TOKID_CENTURY, 0},
};

int32_t *AmountOf(AgeState *st, uint16_t id) {
    switch (id) {
    case VRAX_OPR_AGE_YEARS: return &st->years;
    case VRAX_OPR_AGE_MONTHS: return &st->months;
    case VRAX_OPR_AGE_WEEKS: return &st->weeks;
    case VRAX_OPR_AGE_DAYS: return &st->days;
    case VRAX_OPR_AGE_SET_YEAR: return &st->setYear;
    default: return &st->pivot;
    }
}

// Operand texts seen while walking the operands (pointers into the InitBlock,
// used during Init only: the formats are copied).
struct FormatTexts {
    const kel_utf16 *source = nullptr;
    const kel_utf16 *dest = nullptr;
};

int32_t ApplyOperands(ControlBlock *cb, InitBlock *ib, AgeState *st, FormatTexts *texts) {
    for (Operand &operand : Operands(ib)) {
        Operand *op = &operand;
        if (op->id == VRAX_OPR_SOURCE_FORMAT) {
            st->sourceFormatGiven = 1;
            texts->source = op->text && op->text[0] ? op->text : nullptr;
            continue;
        }
        if (op->id == VRAX_OPR_DEST_FORMAT) {
            if (op->text && op->text[0]) texts->dest = op->text;
            continue;
        }
        if (op->id == VRAX_OPR_DEST_DATATYPE) {
            st->destType = static_cast<int16_t>(op->value & 0xFFFF);
            continue;
        }
        for (const Range &r : kRanges) {
            if (op->id != r.id) continue;
            if (op->value < r.low || op->value > r.high) {
                Token t{&op->value, KEL_DT_INT32, r.tokenId};
                Report(cb, 0, r.code, "ProcessOperands", nullptr, &t, 1);
                return r.code;
            }
            *AmountOf(st, r.id) = op->value;
            if (r.option) st->options |= r.option;
            else st->pivotGiven = 1;
        }
    }
    return 0;
}

bool HasAgingAmount(const AgeState &st) {
    return ((st.options & kOptYears) && st.years != 0) ||
           ((st.options & kOptMonths) && st.months != 0) ||
           ((st.options & kOptDays) && st.days != 0) ||
           ((st.options & kOptWeeks) && st.weeks != 0) || (st.options & kOptSetYear);
}

int32_t CheckColumn(ControlBlock *cb, AgeState *st, ColumnDesc *column) {
    if (!column) {
        Report(cb, 0, KEL_AGE_ERR_NO_COLUMN, "CheckColumn", "Null Age Column for Check Column");
        return KEL_AGE_ERR_NO_COLUMN;
    }
    if (!column->convert) {
        Report(cb, 0, KEL_ERR_NO_CONVERT_BLOCK, "CheckColumn", "Null Convert block for Age column");
        return KEL_ERR_NO_CONVERT_BLOCK;
    }
    const int16_t type = column->dataType;
    if (IsNativeDate(type)) {
        column->convert->toWork = nullptr;
        column->convert->fromWork = nullptr;
    } else {
        // The column's own conversion reads a textual date into a record;
        // the provider reads the text itself (the century pivot is applied
        // while parsing), through the conversion of the text layout.
        ColumnDesc layout{};
        layout.dataType = TextLayoutOf(type);
        ConvertBlock text{};
        if (layout.dataType == 0 || VRAXCnv_SetupWide(column, column->convert) != 0 ||
            VRAXCnv_SetupWide(&layout, &text) != 0) {
            Token t[2] = {{&column->dataType, KEL_DT_INT16, VRAX_TOKID_SRC_DATATYPE},
                          {column->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}};
            Report(cb, 0, KEL_AGE_ERR_SRC_DATATYPE, "CheckColumn", "Datatype not supported", t, 2);
            return KEL_AGE_ERR_SRC_DATATYPE;
        }
        column->convert->fromWork = nullptr;
        column->convert->dstOption = 0;
        st->readText = text.toWork;
        ConvertBlock narrow{};
        if (IsNarrowLayout(layout.dataType) && VRAXCnv_SetupNarrow(&layout, &narrow) == 0)
            st->readNarrow = narrow.toWork;
    }
    if (!IsNativeDate(st->destType)) {
        ConvertBlock dest{};
        st->destView.dataType = st->destType;
        if (!IsTextualDateType(st->destType) || VRAXCnv_SetupWide(&st->destView, &dest) != 0) {
            Token t[2] = {{&st->destType, KEL_DT_INT16, VRAX_TOKID_DST_DATATYPE},
                          {column->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}};
            Report(cb, 0, KEL_AGE_ERR_DST_DATATYPE, "CheckColumn", "Datatype not supported", t, 2);
            return KEL_AGE_ERR_DST_DATATYPE;
        }
        st->writeText = dest.fromWork;
    }
    return 0;
}

// The target room from which an aged value is written straight into the
// target, or 0 for never. A checked date-time whose rendering surely fits
// cannot fail to convert, so no part of a failed value can reach the target.
// Surely fits: the rendering takes at most aux characters, each one unit
// (two bytes) in wide types and, for a format of ASCII only, one byte in
// narrow ones; varying types add their 2-byte prefix; fixed types pad to the
// column length; a column length below aux could refuse the value.
int32_t DirectRoom(const AgeState &st) {
    const int16_t layout = TextLayoutOf(st.destType);
    const bool wide =
        layout == KEL_DT_WCHARZ || layout == KEL_DT_WCHAR || layout == KEL_DT_WVARCHAR;
    if (!wide) {
        for (int32_t i = 0; i < st.dest.length; ++i)
            if (st.dest.text[i] >= 0x80) return 0;
    }
    const int32_t limit = st.destView.length;
    if (limit > 0 && limit < st.dest.aux) return 0;
    const bool fixed = layout == KEL_DT_CHAR || layout == KEL_DT_WCHAR;
    const int32_t chars = fixed && limit > st.dest.aux ? limit : st.dest.aux;
    const int32_t prefix = layout == KEL_DT_VARCHAR || layout == KEL_DT_WVARCHAR ? 2 : 0;
    return prefix + (wide ? 2 : 1) * chars;
}

// Copies and compiles a format. The conversion service renders at most
// VRAXCNV_MAX_FORMAT_ENTRIES entries, so a longer format is refused here
// rather than failing every row.
int32_t CompileFormat(ControlBlock *cb, Format *f, const kel_utf16 *text, int32_t allocCode,
                      const char *allocText) {
    f->length = static_cast<int32_t>(WLen(text));
    const int32_t maxEntries =
        f->length < VRAXCNV_MAX_FORMAT_ENTRIES ? f->length : VRAXCNV_MAX_FORMAT_ENTRIES;
    f->text = static_cast<kel_utf16 *>(std::calloc(static_cast<size_t>(f->length) + 1,
                                                   sizeof(kel_utf16)));
    f->entries = static_cast<VRAXFormatEntry *>(
        std::calloc(static_cast<size_t>(maxEntries) + 1, sizeof(VRAXFormatEntry)));
    if (!f->text || !f->entries) {
        Report(cb, 0, allocCode, "Init", allocText);
        return allocCode;
    }
    std::memcpy(f->text, text, static_cast<size_t>(f->length) * sizeof(kel_utf16));
    if (VRAXCnv_CompileFormat(f->text, f->entries, maxEntries, &f->count, &f->aux) != 0) {
        Token t{f->text, KEL_DT_WCHARZ, VRAX_TOKID_SRCFORMAT};
        Report(cb, 0, KEL_AGE_ERR_FORMAT, "Init", "Date format error", &t, 1);
        return KEL_AGE_ERR_FORMAT;
    }
    return 0;
}

int32_t Configure(ControlBlock *cb, InitBlock *ib, AgeState *st) {
    FormatTexts texts;
    if (int32_t rc = ApplyOperands(cb, ib, st, &texts)) return rc;
    if (!HasAgingAmount(*st)) {
        Report(cb, 0, KEL_AGE_ERR_NO_OPTION, "Init", "None of the Ageing options supplied");
        return KEL_AGE_ERR_NO_OPTION;
    }
    ColumnDesc *source = cb->sourceColumn;
    if (source && IsTextualDateType(source->dataType) && !st->sourceFormatGiven) {
        Token t{&source->dataType, KEL_DT_INT16, VRAX_TOKID_SRC_DATATYPE};
        Report(cb, 0, KEL_AGE_ERR_NO_SRC_FORMAT, "Init", nullptr, &t, 1);
        return KEL_AGE_ERR_NO_SRC_FORMAT;
    }
    if (st->destType == 0 && source) st->destType = source->dataType;
    if (int32_t rc = CheckColumn(cb, st, source)) return rc;

    const kel_utf16 *sourceFormat = texts.source ? texts.source : W(kDefaultFormat);
    if (IsTextualDateType(source->dataType)) {
        if (int32_t rc = CompileFormat(cb, &st->source, sourceFormat, KEL_AGE_ERR_ALLOC_SRC_FORMAT,
                                       "Mem Alloc failed for Source Date Format Codes"))
            return rc;
        source->convert->format = st->source.entries;
        source->convert->formatCount = st->source.count;
        st->sourceFormatChecks = VRAXCnv_FormatParts(st->source.entries, st->source.count) ==
                                 (VRAXCNV_CHECK_DATE | VRAXCNV_CHECK_TIME);
    }
    if (IsTextualDateType(st->destType)) {
        st->destConvert = static_cast<ConvertBlock *>(std::calloc(1, sizeof(ConvertBlock)));
        if (!st->destConvert) {
            Report(cb, 0, KEL_AGE_ERR_ALLOC_CONVERT, "Init",
                   "Mem Alloc failed for OutField convert block");
            return KEL_AGE_ERR_ALLOC_CONVERT;
        }
        const kel_utf16 *destFormat =
            texts.dest ? texts.dest : (st->sourceFormatGiven ? sourceFormat : W(kDefaultFormat));
        if (int32_t rc = CompileFormat(cb, &st->dest, destFormat, KEL_AGE_ERR_ALLOC_DST_FORMAT,
                                       "Mem Alloc failed for Destination Date format codes"))
            return rc;
        st->destConvert->fromWork = st->writeText;
        st->destConvert->format = st->dest.entries;
        st->destConvert->formatCount = st->dest.count;
        st->destView.convert = st->destConvert;
        // Written back into the source column itself: keep its declared
        // length (fixed-length values are padded to it). Into another type
        // the room of the target is the only bound.
        if (st->destType == source->dataType) st->destView.length = source->length;
        st->directRoom = DirectRoom(*st);
    }
    return 0;
}

void FreeFormat(Format &f) {
    std::free(f.text);
    std::free(f.entries);
    f = Format{};
}

}  // namespace

void FreeState(ControlBlock *cb, AgeState *st) {
    if (!st) return;
    ColumnDesc *source = cb ? cb->sourceColumn : nullptr;
    if (source && source->convert && source->convert->format == st->source.entries &&
        st->source.entries) {
        source->convert->format = nullptr;
        source->convert->formatCount = 0;
    }
    FreeFormat(st->source);
    FreeFormat(st->dest);
    std::free(st->destConvert);
    std::free(st);
}

int32_t InitInstance(ControlBlock *cb, InitBlock *ib) {
    auto *st = static_cast<AgeState *>(std::calloc(1, sizeof(AgeState)));
    if (!st) {
        Report(cb, 0, KEL_AGE_ERR_ALLOC_STATE, "Init", "Mem Alloc failed for Control Block");
        return KEL_AGE_ERR_ALLOC_STATE;
    }
    cb->provider = st;
    const int32_t rc = Configure(cb, ib, st);
    if (rc != 0) {
        FreeState(cb, st);
        cb->provider = nullptr;
    }
    return rc;
}

}  // namespace kel::age
