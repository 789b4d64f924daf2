// Init of the e-mail provider: options, name columns, column binding.
#include <cstdlib>

#include "VRAXDataCnv.h"
#include "eml_state.h"
#include "kel/operands.h"

namespace kel::eml {

// A column with no convert block is refused first. A null column passes that test but fails the
// text test and is reported with data type 0 and an empty name. The short-circuit means
// VRAXCnv_SetupWide only sees a non-null column whose type lies between KEL_DT_CHAR and
// KEL_DT_WCHARZ.
int32_t CheckColumn(ControlBlock *cb, ColumnDesc *column) {
    if (column && !column->convert) {
        Report(cb, 0, KEL_ERR_NO_CONVERT_BLOCK, "Init", "No convert block");
        return KEL_ERR_NO_CONVERT_BLOCK;
    }
    const bool text = column && column->dataType >= KEL_DT_CHAR && column->dataType <= KEL_DT_WCHARZ;
    if (!text || VRAXCnv_SetupWide(column, column->convert) != 0) {
        const int16_t none = 0;
        Token t[2] = {{column ? &column->dataType : &none, KEL_DT_INT16, VRAX_TOKID_SRC_DATATYPE},
                      {column ? column->name : W(u""), KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}};
        Report(cb, 0, KEL_EML_ERR_DATATYPE, "Init", "Datatype not supported", t, 2);
        return KEL_EML_ERR_DATATYPE;
    }
    return 0;
}

// Records the column's current conversions and the narrow writer only for CHAR, VARCHAR and CHARZ
// columns whose narrow setup succeeds. Otherwise textType keeps the zero left by calloc, and
// service then never takes its narrow masking way.
void NoteTextColumn(const ColumnDesc *column, EmlState *st) {
    const int16_t type = column->dataType;
    ConvertBlock narrow{};
    if ((type == KEL_DT_CHAR || type == KEL_DT_VARCHAR || type == KEL_DT_CHARZ) &&
        VRAXCnv_SetupNarrow(column, &narrow) == 0) {
        st->textType = type;
        st->textToWork = column->convert->toWork;
        st->textFromWork = column->convert->fromWork;
        st->asciiFromWork = narrow.fromWork;
    }
}

namespace {

// Reports the refused length as the only token and returns the given code, so each caller can
// return it directly.
int32_t RefuseLength(ControlBlock *cb, int32_t code, int32_t tokenId, int32_t length) {
    Token t{&length, KEL_DT_INT32, tokenId};
    Report(cb, 0, code, "Init", "Wrong Parameters", &t, 1);
    return code;
}

// Stores a text operand of at most maxChars characters, trimmed at both ends.
void StoreTrimmed(const kel_utf16 *text, int32_t length, kel_utf16 *out, int32_t *outLength) {
    // Copies length plus one units so the terminator comes along. Trimming may shorten length, so
    // the terminator is written again at the new end.
    CopyW(text, out, static_cast<size_t>(length) + 1);
    VRAXCnv_TrimW(out, &length, 1, 1);
    out[length] = 0;
    *outLength = length;
}

// Operands are applied in order: a repeated id overwrites the earlier value, and unknown ids are
// skipped. The first error returns at once. InitInstance then frees the partly filled state.
int32_t ApplyOperands(ControlBlock *cb, InitBlock *ib, EmlState *st) {
    for (Operand &operand : Operands(ib)) {
        Operand *op = &operand;
        const int32_t length = op->text ? static_cast<int32_t>(WLen(op->text)) : 0;
        const int16_t low = static_cast<int16_t>(op->value & 0xFFFF);
        switch (op->id) {
        case VRAX_OPR_EML_FLAGS:
            // The lower and upper flags exclude each other; setting both is refused before any
            // flag bit is stored.
            if ((low & VRAX_EML_FLAG_LOWER) && (low & VRAX_EML_FLAG_UPPER)) {
                Token t[2] = {{"VRAX_EML_FLAG_LOWER", KEL_DT_CHARZ, VRAX_TOKID_FLAG},
                              {"VRAX_EML_FLAG_UPPER", KEL_DT_CHARZ, VRAX_TOKID_FLAG}};
                Report(cb, 0, KEL_EML_ERR_FLAGS, "Init", "Flags Error", t, 2);
                return KEL_EML_ERR_FLAGS;
            }
            // Only the kFlagBits bits are replaced, so option bits set by the domain, name or
            // prefix operands survive a later flags operand.
            st->options = (st->options & ~kFlagBits) | (static_cast<uint32_t>(low) & kFlagBits);
            break;
        case VRAX_OPR_EML_DOMAIN:
            // The limit is checked before trimming, so leading and trailing spaces count against
            // it.
            if (length > kDomainMaxChars)
                return RefuseLength(cb, KEL_EML_ERR_DOMAIN_LENGTH, VRAX_TOKID_DOMAIN_LEN, length);
            StoreTrimmed(op->text, length, st->domain, &st->domainLength);
            st->options |= kOptDomain;
            break;
        case VRAX_OPR_EML_NAME1_COLINDEX:
            st->name1Index = low;
            st->options |= kOptNames;
            break;
        // Name2 alone sets no option bit; it is used only once name1 has set kOptNames.
        case VRAX_OPR_EML_NAME2_COLINDEX:
            st->name2Index = low;
            break;
        case VRAX_OPR_EML_USERPRFX:
            if (length > kPrefixMaxChars)
                return RefuseLength(cb, KEL_EML_ERR_PREFIX_LENGTH, VRAX_TOKID_USERPRFX_LEN, length);
            StoreTrimmed(op->text, length, st->prefix, &st->prefixLength);
            st->options |= kOptPrefix;
            break;
        case VRAX_OPR_EML_SEP:
            // Any value other than the dot or underscore constant gives separator 0.
            st->separator = op->value == VRAX_EML_SEP_DOT          ? u'.'
                            : op->value == VRAX_EML_SEP_UNDERSCORE ? u'_'
                                                                   : 0;
            break;
        case VRAX_OPR_EML_HASHSEED:
            if (length > kHashSeedMaxChars)
                return RefuseLength(cb, KEL_EML_ERR_HASHSEED_LENGTH, VRAX_TOKID_HASHSEED_LEN,
                                    length);
            // Unlike domain and prefix, the seed is stored untrimmed, with its length as measured.
            CopyW(op->text, st->hashSeed, kHashSeedMaxChars + 1);
            st->hashSeedLength = length;
            break;
        case VRAX_OPR_EML_DOMAIN_METHOD:
            // Any value other than replace or hash falls back to kDomainKeep.
            st->domainMethod = op->value == VRAX_EML_DOMAIN_REPLACE ? kDomainReplace
                               : op->value == VRAX_EML_DOMAIN_HASH  ? kDomainHash
                                                                    : kDomainKeep;
            break;
        default:
            break;  // not ours
        }
    }
    return 0;
}

// Name1 must lie in 0 to columnCount-1. Name2 is optional (negative means unset), but when set it
// must be in range and differ from name1. For example, with 4 columns, name1 2 and name2 2 fail
// with the name2 code.
int32_t CheckNameIndexes(ControlBlock *cb, InitBlock *ib, const EmlState *st) {
    const int16_t columns = ib->columnCount;
    if (st->name1Index < 0 || st->name1Index >= columns) {
        Token t[2] = {{&st->name1Index, KEL_DT_INT16, VRAX_TOKID_NAME1_COLINDEX},
                      {&ib->columnCount, KEL_DT_INT16, VRAX_TOKID_COL_COUNT}};
        Report(cb, 0, KEL_EML_ERR_NAME1_INDEX, "Init", "Invalid Name Columns", t, 2);
        return KEL_EML_ERR_NAME1_INDEX;
    }
    if (st->name2Index >= 0 && (st->name2Index >= columns || st->name2Index == st->name1Index)) {
        Token t[3] = {{&st->name2Index, KEL_DT_INT16, VRAX_TOKID_NAME2_COLINDEX},
                      {&ib->columnCount, KEL_DT_INT16, VRAX_TOKID_COL_COUNT},
                      {&st->name1Index, KEL_DT_INT16, VRAX_TOKID_NAME1_COLINDEX}};
        Report(cb, 0, KEL_EML_ERR_NAME2_INDEX, "Init", "Invalid Name Columns", t, 3);
        return KEL_EML_ERR_NAME2_INDEX;
    }
    return 0;
}

int32_t BindNameColumn(ControlBlock *cb, InitBlock *ib, int16_t index, NameColumn *out) {
    ColumnDesc *col = cb->columns;
    // CheckNameIndexes has already kept index below columnCount, so a null column here means the
    // chain holds fewer columns than counted.
    for (int16_t i = 0; col && i < index && i < ib->columnCount; ++i) col = NextInChain(col);
    if (!col) {
        Report(cb, 0, KEL_EML_ERR_NAME_COLUMN, "Init", "Name Column error");
        return KEL_EML_ERR_NAME_COLUMN;
    }
    int32_t rc = CheckColumn(cb, col);
    if (rc != 0) return rc;
    out->column = col;
    out->toWork = col->convert->toWork;
    return 0;
}

// The source column is checked and its conversions noted before operands are read. Name columns
// are bound only after every operand and index check passes.
int32_t Configure(ControlBlock *cb, InitBlock *ib, EmlState *st) {
    int32_t rc = CheckColumn(cb, cb->sourceColumn);
    if (rc != 0) return rc;
    NoteTextColumn(cb->sourceColumn, st);
    if ((rc = ApplyOperands(cb, ib, st)) != 0) return rc;
    // Under the masking option the building options are dropped, so name columns, prefix and
    // domain are neither checked nor bound, and the counter is not set.
    if (st->options & kOptMask) {
        st->options &= ~(kOptInitial | kOptUpper | kOptLower | kOptDomain | kOptPrefix | kOptNames);
        return 0;
    }
    const bool names = (st->options & kOptNames) != 0;
    if (names && (st->options & kOptPrefix)) {
        Report(cb, 0, KEL_EML_ERR_PREFIX_AND_NAMES, "Init",
               "Incompatible operand user prefix with Name cols");
        return KEL_EML_ERR_PREFIX_AND_NAMES;
    }
    if (names && (rc = CheckNameIndexes(cb, ib, st)) != 0) return rc;
    // With neither name columns nor a prefix, the prefix defaults to the 5 characters of "email".
    if (!names && !(st->options & kOptPrefix)) {
        AsciiToW("email", st->prefix, kPrefixMaxChars + 1);
        st->prefixLength = 5;
    }
    if (names) {
        if ((rc = BindNameColumn(cb, ib, st->name1Index, &st->name1)) != 0) return rc;
        if (st->name2Index >= 0 && (rc = BindNameColumn(cb, ib, st->name2Index, &st->name2)) != 0)
            return rc;
    }
    st->counter = 1;
    return 0;
}

}  // namespace

// Calloc zeroes the state, and both name indexes start at -1 (unset) before operands are applied.
// On any failure the state is freed and cb->provider is left untouched, so only a fully configured
// state is published.
int32_t InitInstance(ControlBlock *cb, InitBlock *ib) {
    auto *st = static_cast<EmlState *>(calloc(1, sizeof(EmlState)));
    if (!st) {
        Report(cb, 0, KEL_EML_ERR_ALLOC_STATE, "Init", "Mem Alloc failed for Provider Control Block");
        return KEL_EML_ERR_ALLOC_STATE;
    }
    st->name1Index = -1;
    st->name2Index = -1;
    int32_t rc = Configure(cb, ib, st);
    if (rc != 0) {
        free(st);
        return rc;
    }
    cb->provider = st;
    return 0;
}

}  // namespace kel::eml
