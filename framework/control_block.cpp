/*
 * Builds an instance's ControlBlock from the host's InitBlock. FillControlBlock first refuses a
 * missing operand or column list, then ReadOperands walks the operand chain with later operands
 * overriding earlier ones, CopyColumns links private column copies, and the chosen source form is
 * checked and resolved to an index, a column and, for a list, further SourceRef nodes. Every
 * refusal goes through ReportError, which records it in cb's error list and traces it; allocations
 * made before a refusal stay linked to cb, where ReleaseControlBlock frees them.
 */
#include "control_block.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "error_report.h"
#include "kel/common.h"

namespace kelfw {
namespace {

constexpr const char *kFunction = "FillControlBlock";
constexpr int kNameUnits = KEL_COLUMN_NAME_UNITS;  // 255 characters + terminator

// Keeps the low 16 bits as a signed value: 0x12345 gives 0x2345, and both 0xFFFF and -1 give -1.
int16_t Low16(int32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

kel::TraceTok Tok(const void *value, int16_t type, int32_t id) { return {value, type, id}; }

// Source operand seen last.
enum class SourceKind { None, Index, Name, List };

// Source operands are only noted while the chain is read; they are checked and resolved after the
// columns are copied, because names are looked up among the copies.
struct Operands {
    SourceKind kind = SourceKind::None;
    const kel_utf16 *nameText = nullptr;  // text of 0x1008 (host-owned during the call)
    const kel_utf16 *listText = nullptr;  // text of 0x1015
};

// Fresh copy of a switch text; null text gives null. False on allocation failure.
bool CopySwitchText(ControlBlock *cb, const kel_utf16 *text) {
    // The old copy is freed first, so a chain naming the switch twice keeps only the last text.
    std::free(cb->switchText);
    cb->switchText = nullptr;
    if (!text) return true;
    size_t n = kel::WLen(text);
    auto *copy = static_cast<kel_utf16 *>(std::calloc(n + 1, sizeof(kel_utf16)));
    if (!copy) return false;
    std::memcpy(copy, text, n * sizeof(kel_utf16));
    cb->switchText = copy;
    return true;
}

void ClearSwitchText(ControlBlock *cb) {
    std::free(cb->switchText);
    cb->switchText = nullptr;
}

// Walks exactly operandCount operands; each switch operand replaces the switch kind set before it,
// and value or empty switches drop any copied text, so only the last switch form counts. Unknown
// ids are skipped. Returns 0 or the allocation refusal.
int32_t ReadOperands(InitBlock *ib, ControlBlock *cb, Operands &out) {
    Operand *op = ib->operands;
    for (int16_t i = 0; i < ib->operandCount; ++i) {
        switch (op->id) {
        case VRAX_OPR_SWITCH_LITERAL:
        case VRAX_OPR_SWITCH_COLNAME:
            cb->switchKind = static_cast<int16_t>(op->id);
            if (!CopySwitchText(cb, op->text))
                return ReportError(cb, KEL_ERR_ALLOC_SWITCH, kFunction,
                                   op->id == VRAX_OPR_SWITCH_LITERAL
                                       ? "Mem Alloc failed for switch literal value"
                                       : "Mem Alloc failed for switch colname value");
            break;
        case VRAX_OPR_SWITCH_VALUE:
            cb->switchKind = VRAX_OPR_SWITCH_VALUE;
            cb->switchValue = Low16(op->value);
            ClearSwitchText(cb);
            break;
        case VRAX_OPR_SWITCH_EMPTY:
            cb->switchKind = VRAX_OPR_SWITCH_EMPTY;
            ClearSwitchText(cb);
            break;
        case VRAX_OPR_SOURCE_COLINDEX:
            out.kind = SourceKind::Index;
            cb->sourceIndex = Low16(op->value);
            break;
        case VRAX_OPR_SOURCE_COLNAME:
            out.kind = SourceKind::Name;
            out.nameText = op->text;
            break;
        case VRAX_OPR_FLAGS:
            cb->flags = Low16(op->value);
            break;
        case VRAX_OPR_METHOD:
            cb->method = Low16(op->value);
            break;
        case VRAX_OPR_ERROR_LIMIT:
            cb->errorLimit = Low16(op->value);
            break;
        case VRAX_OPR_SOURCE_COLS:
            out.kind = SourceKind::List;
            out.listText = op->text;
            break;
        default:
            break;  // the provider's own operands
        }
        // Only steps when another operand follows, so the chain is never followed past its last
        // element.
        if (i + 1 < ib->operandCount) op = kel::NextInChain(op);
    }
    return 0;
}

// The host's name, terminated within the 256 units of the field.
void HostName(const ColumnDesc *column, kel_utf16 *out) {
    // The field is copied whole and its last unit zeroed, so a name filling all 256 units is still
    // terminated.
    std::memcpy(out, column->name, sizeof column->name);
    out[kNameUnits - 1] = 0;
}

int32_t RefuseColumnAlloc(ControlBlock *cb, int32_t code, int16_t k, const ColumnDesc *host) {
    kel_utf16 name[kNameUnits];
    HostName(host, name);
    kel::TraceTok toks[] = {Tok(&k, KEL_DT_INT16, VRAX_TOKID_COLINDEX),
                            Tok(name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME)};
    return ReportError(cb, code, kFunction,
                       code == KEL_ERR_ALLOC_COLUMN ? "Mem Alloc failed for column"
                                                    : "Mem Alloc failed for Data Conversion block",
                       toks, 2);
}

// Copies are appended in host order, so a column's position in cb->columns equals its host index,
// which FindColumn and the index source rely on.
int32_t CopyColumns(InitBlock *ib, ControlBlock *cb) {
    ColumnDesc *host = ib->columns;
    ColumnDesc **tail = &cb->columns;
    for (int16_t k = 0; k < ib->columnCount; ++k) {
        auto *copy = static_cast<ColumnDesc *>(std::calloc(1, sizeof(ColumnDesc)));
        // k and the host descriptor identify the failing column in the refusal's tokens.
        if (!copy) return RefuseColumnAlloc(cb, KEL_ERR_ALLOC_COLUMN, k, host);
        std::memcpy(copy, host, sizeof(ColumnDesc));
        copy->convert = nullptr;
        copy->next = nullptr;
        // Host names need not be terminated within the field.
        copy->name[kNameUnits - 1] = 0;
        // ResolveByName normalises its name the same way, so SameName compares like with like.
        kel::NormaliseName(copy->name);
        *tail = copy;  // linked at once, so a later failure still releases it
        tail = &copy->next;
        // Caller-named libraries get no ConvertBlock.
        if (!cb->customLibrary) {
            copy->convert = static_cast<ConvertBlock *>(std::calloc(1, sizeof(ConvertBlock)));
            if (!copy->convert) return RefuseColumnAlloc(cb, KEL_ERR_ALLOC_CONVERT, k, host);
        }
        if (k + 1 < ib->columnCount) host = kel::NextInChain(host);
    }
    return 0;
}

// Column names are compared over at most 256 units, case-sensitively
// (both sides are normalised already).
bool SameName(const kel_utf16 *a, const kel_utf16 *b) {
    // Two names equal through all 256 units without a terminator also count as equal.
    for (int i = 0; i < kNameUnits; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

// Position and copy of the first column named `name`, or -1.
int16_t FindColumn(ControlBlock *cb, const kel_utf16 *name, ColumnDesc **column) {
    // pos counts links from the head, matching the host index of the column.
    int16_t pos = 0;
    for (ColumnDesc *c = cb->columns; c; c = c->next, ++pos) {
        if (SameName(c->name, name)) {
            *column = c;
            return pos;
        }
    }
    return -1;
}

int32_t RefuseColumnNotFound(ControlBlock *cb, const kel_utf16 *name) {
    kel::TraceTok tok = Tok(name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME);
    return ReportError(cb, KEL_ERR_COLUMN_NOT_FOUND, kFunction, nullptr, &tok, 1);
}

// Source given by name. A name longer than 255 characters can never equal
// a column name (names hold 255 characters), so it is refused as not found
// rather than cut, which could match a different column.
int32_t ResolveByName(ControlBlock *cb, const kel_utf16 *text) {
    // The copy keeps the terminator, so its size is length plus one: a 255-character name gives
    // 256 and is searched, a 256-character one gives 257 and is refused.
    std::vector<kel_utf16> name(text, text + kel::WLen(text) + 1);
    kel::NormaliseName(name.data());
    ColumnDesc *column = nullptr;
    int16_t pos = name.size() <= static_cast<size_t>(kNameUnits) ? FindColumn(cb, name.data(), &column)
                                                                 : -1;
    if (pos < 0) return RefuseColumnNotFound(cb, name.data());
    cb->sourceIndex = pos;
    cb->sourceColumn = column;
    cb->sourceList = nullptr;
    cb->sourceCount = 1;
    return 0;
}

// While sourceCount is zero, the first listed name fills sourceIndex and sourceColumn like a
// single source; each further name becomes a SourceRef appended at tail, and sourceCount counts
// them all. Parsing resumes at the position ParseQuotedToken returned.
int32_t ResolveList(ControlBlock *cb, const kel_utf16 *list) {
    // One unit more than a column name can hold, to see names that are too long.
    kel_utf16 name[kNameUnits + 1];
    SourceRef **tail = &cb->sourceList;
    int32_t pos = 0;
    for (;;) {
        int32_t length = 0;
        int32_t next = kel::ParseQuotedToken(list, name, kNameUnits + 1, &length, u',', pos);
        // Results below -1 are treated as a malformed list, -1 as the last token, and any other
        // value as the position of the next token.
        if (next < -1) {
            kel::TraceTok tok = Tok(list, KEL_DT_WCHARZ, VRAX_TOKID_SRC_COLLIST);
            return ReportError(cb, KEL_ERR_COLLIST_PARSE, kFunction, nullptr, &tok, 1);
        }
        ColumnDesc *column = nullptr;
        // The buffer holds one unit more than a name, so a length of 256 or more cannot match and
        // is refused as not found.
        int16_t index = length < kNameUnits ? FindColumn(cb, name, &column) : -1;
        if (index < 0) return RefuseColumnNotFound(cb, name);
        if (cb->sourceCount == 0) {
            cb->sourceIndex = index;
            cb->sourceColumn = column;
        } else {
            auto *ref = static_cast<SourceRef *>(std::calloc(1, sizeof(SourceRef)));
            if (!ref) {
                kel::TraceTok tok = Tok(name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME);
                return ReportError(cb, KEL_ERR_ALLOC_SOURCEREF, kFunction,
                                   "Mem alloc failed for column", &tok, 1);
            }
            ref->index = index;
            ref->column = column;
            *tail = ref;
            tail = &ref->next;
        }
        cb->sourceCount += 1;
        if (next == -1) return 0;
        pos = next;
    }
}

int32_t RefuseSourceWithoutValue(ControlBlock *cb, const char *operandName) {
    kel_utf16 name[32];
    kel::AsciiToW(operandName, name, 32);
    kel::TraceTok tok = Tok(name, KEL_DT_WCHARZ, VRAX_TOKID_SRC_COLTYPE);
    return ReportError(cb, KEL_ERR_SOURCE_NO_VALUE, kFunction, nullptr, &tok, 1);
}

}  // namespace

// Steps run in a fixed order: list checks, switch reset, operands, column copies, then switch,
// source and flag checks before the source is resolved. Column copies exist before any of the
// later refusals, so cb holds allocations on every failure past CopyColumns.
int32_t FillControlBlock(InitBlock *ib, ControlBlock *cb) {
    static const kel_utf16 kNull[] = {'N', 'U', 'L', 'L', 0};
    static const kel_utf16 kNotNull[] = {'N', 'O', 'T', ' ', 'N', 'U', 'L', 'L', 0};
    // The tokens report the count and whether the list pointer was null, as the text NULL or NOT
    // NULL.
    if (ib->operandCount <= 0 || !ib->operands) {
        int16_t n = ib->operandCount;
        kel::TraceTok toks[] = {Tok(&n, KEL_DT_INT16, VRAX_TOKID_OPERAND_COUNT),
                                Tok(ib->operands ? kNotNull : kNull, KEL_DT_WCHARZ,
                                    VRAX_TOKID_OPERAND_LIST)};
        return ReportError(cb, KEL_ERR_NO_OPERANDS, kFunction, nullptr, toks, 2);
    }
    if (ib->columnCount <= 0 || !ib->columns) {
        int16_t n = ib->columnCount;
        kel::TraceTok toks[] = {Tok(&n, KEL_DT_INT16, VRAX_TOKID_COL_COUNT),
                                Tok(ib->columns ? kNotNull : kNull, KEL_DT_WCHARZ,
                                    VRAX_TOKID_COL_LIST)};
        return ReportError(cb, KEL_ERR_NO_COLUMNS, kFunction, nullptr, toks, 2);
    }
    // Reset before reading, so a switch left from an earlier fill cannot satisfy the switch check
    // below.
    cb->switchKind = 0;
    cb->switchValue = 0;
    ClearSwitchText(cb);

    Operands src;
    if (int32_t rc = ReadOperands(ib, cb, src)) return rc;
    if (int32_t rc = CopyColumns(ib, cb)) return rc;

    if (cb->switchKind == 0)
        return ReportError(cb, KEL_ERR_NO_SWITCH, kFunction, "Switch not specified");

    switch (src.kind) {
    case SourceKind::None:
        // Only the RANDOM method may run without a source column; it is traced as information
        // instead.
        if (cb->method != VRAX_METHOD_RANDOM)
            return ReportError(cb, KEL_ERR_NO_SOURCE, kFunction, "Source column not specified");
        TraceInfo(cb, kFunction, "Source column not specified with RANDOM method");
        break;
    case SourceKind::List:
        if (!src.listText) return RefuseSourceWithoutValue(cb, "VRAX_OPR_SOURCE_COLS");
        break;
    case SourceKind::Name:
        if (!src.nameText || src.nameText[0] == 0)
            return RefuseSourceWithoutValue(cb, "VRAX_OPR_SOURCE_COLNAME");
        break;
    case SourceKind::Index:
        // -1, which Low16 gives for both -1 and 0xFFFF, is refused as a missing value; other
        // negatives are refused below as out of range.
        if (cb->sourceIndex == -1) return RefuseSourceWithoutValue(cb, "VRAX_OPR_SOURCE_COLINDEX");
        break;
    }

    // Either flag alone triggers this, yet both flag names are reported as tokens.
    if ((cb->flags & (VRAX_FLAG_VALIDATE_INPUT | VRAX_FLAG_IGNORE_INVALID)) &&
        cb->method == VRAX_METHOD_RANDOM) {
        static const kel_utf16 kValidate[] = {'V', 'R', 'A', 'X', '_', 'F', 'L', 'A', 'G', '_', 'V',
                                              'A', 'L', 'I', 'D', 'A', 'T', 'E', '_', 'I', 'N', 'P',
                                              'U', 'T', 0};
        static const kel_utf16 kIgnore[] = {'V', 'R', 'A', 'X', '_', 'F', 'L', 'A', 'G', '_', 'I',
                                            'G', 'N', 'O', 'R', 'E', '_', 'I', 'N', 'V', 'A', 'L',
                                            'I', 'D', 0};
        kel::TraceTok toks[] = {Tok(kValidate, KEL_DT_WCHARZ, VRAX_TOKID_FLAG),
                                Tok(kIgnore, KEL_DT_WCHARZ, VRAX_TOKID_FLAG)};
        return ReportError(cb, KEL_ERR_FLAGS_WITH_RANDOM, kFunction, nullptr, toks, 2);
    }

    int32_t rc = 0;
    switch (src.kind) {
    case SourceKind::Index:
        // A negative index other than -1 is refused like one past the end:
        // it names no column either.
        if (cb->sourceIndex >= ib->columnCount || cb->sourceIndex < 0) {
            int16_t index = cb->sourceIndex, count = ib->columnCount;
            kel::TraceTok toks[] = {Tok(&index, KEL_DT_INT16, VRAX_TOKID_COLINDEX),
                                    Tok(&count, KEL_DT_INT16, VRAX_TOKID_COL_COUNT)};
            return ReportError(cb, KEL_ERR_SOURCE_INDEX_RANGE, kFunction, nullptr, toks, 2);
        }
        // Walks sourceIndex links from the head; the range check above keeps the walk inside the
        // columnCount copies.
        cb->sourceColumn = cb->columns;
        for (int16_t k = 0; k < cb->sourceIndex; ++k) cb->sourceColumn = cb->sourceColumn->next;
        cb->sourceCount = 1;
        break;
    case SourceKind::Name:
        rc = ResolveByName(cb, src.nameText);
        break;
    case SourceKind::List:
        rc = ResolveList(cb, src.listText);
        break;
    case SourceKind::None:
        break;
    }
    if (rc != 0) return rc;

    // Any method other than MASK or RANDOM becomes MASK.
    if (cb->method != VRAX_METHOD_MASK && cb->method != VRAX_METHOD_RANDOM)
        cb->method = VRAX_METHOD_MASK;
    cb->separateDest = ib->separateDest;
    return 0;
}

// Each chain is walked saving next before its node is freed, since a freed node cannot be read; a
// null cb is ignored.
void ReleaseControlBlock(ControlBlock *cb) {
    if (!cb) return;
    std::free(cb->entries);
    std::free(cb->switchText);
    for (ColumnDesc *c = cb->columns; c;) {
        ColumnDesc *next = c->next;
        std::free(c->convert);
        std::free(c);
        c = next;
    }
    for (SourceRef *s = cb->sourceList; s;) {
        SourceRef *next = s->next;
        std::free(s);
        s = next;
    }
    std::free(cb);
}

}  // namespace kelfw
