// Init of the hash provider: reads the operands, sets up the source work
// texts, the destination and seed columns and the compiled date formats.
#include <cstdlib>
#include <cstring>

#include "hash_state.h"
#include "kel/operands.h"

namespace kel::hash {
namespace {

// Used as the user format when no non-empty source format operand is given.
constexpr const char *kDefaultUserFormat = "%DD/%MM/%YYYY %HH24:%MI:%SS:%FFFFFF";
// One unit beyond the column name length, for the terminator.
constexpr int kNameUnits = KEL_COLUMN_NAME_UNITS + 1;

// Operand values that Init needs only while it runs.
struct InitOptions {
    // Names and the upper flag wait here until the columns can be resolved, after all operands are
    // read.
    kel_utf16 destName[kNameUnits] = {};
    kel_utf16 seedName[kNameUnits] = {};
    kel_utf16 envName[kNameUnits] = {};
    bool hasDestName = false;
    bool upper = false;
};

// Copies a column name operand and normalises it like column names are.
void TakeName(const kel_utf16 *text, kel_utf16 *out) {
    // A null operand text becomes the empty name, which CheckNames later refuses where that name
    // is needed.
    CopyW(text ? text : W(u""), out, kNameUnits);
    NormaliseName(out);
}

// Returns a terminated copy, or null when allocation fails, which the caller reports.
kel_utf16 *DuplicateW(const kel_utf16 *text) {
    size_t n = WLen(text);
    auto *copy = static_cast<kel_utf16 *>(calloc(n + 1, sizeof(kel_utf16)));
    if (copy) memcpy(copy, text, n * sizeof(kel_utf16));
    return copy;
}

// Applies the operands in order, so for a repeated id the last one wins, and ids not handled here
// are skipped. Only one operand with an id in the seed range is allowed, and it decides
// seedMethod. Returns 0 or the reported code.
int32_t ApplyOperands(ControlBlock *cb, InitBlock *ib, HashState *st, InitOptions &opt) {
    bool seedSeen = false;
    for (Operand &operand : Operands(ib)) {
        Operand *op = &operand;
        const kel_utf16 *text = op->text;
        const size_t textLength = text ? WLen(text) : 0;
        const uint16_t id = op->id;
        if (id >= VRAX_OPR_HASH_SEED && id <= VRAX_OPR_HASH_SEED_COLNAME) {
            if (seedSeen) {
                Report(cb, 0, KEL_HASH_ERR_SEED_TWICE, "Init", "Multiple seed operands");
                return KEL_HASH_ERR_SEED_TWICE;
            }
            seedSeen = true;
        }
        switch (id) {
        case VRAX_OPR_SOURCE_FORMAT:
            // An empty format leaves userFormat empty, so InitState puts in the default.
            if (textLength > 0) {
                // Only the first 100 characters are kept.
                CopyW(text, st->userFormat, kUserFormatMaxChars + 1);
            }
            break;
        case VRAX_OPR_HASH_MAXVALUE:
            // Zero here, like no operand at all, lets InitState take the maximum from the
            // destination type.
            st->maximum = static_cast<uint32_t>(op->value);
            break;
        case VRAX_OPR_HASH_SEED:
            st->seedMethod = kSeedValue;
            st->seed = static_cast<uint32_t>(op->value);
            break;
        case VRAX_OPR_HASH_SEED_ENV:
            st->seedMethod = kSeedEnv;
            CopyW(text ? text : W(u""), opt.envName, kNameUnits);
            break;
        case VRAX_OPR_HASH_SEED_TIME:
            st->seedMethod = kSeedTime;
            break;
        case VRAX_OPR_HASH_SEED_COLNAME:
            st->seedMethod = kSeedColumn;
            TakeName(text, opt.seedName);
            break;
        case VRAX_OPR_HASH_DEST_COLNAME:
            TakeName(text, opt.destName);
            opt.hasDestName = true;
            break;
        case VRAX_OPR_HASH_TRIMCHAR:
            if (textLength > 0) {
                kel_utf16 *copy = DuplicateW(text);
                if (!copy) {
                    Report(cb, 0, KEL_HASH_ERR_ALLOC_REMOVESET, "Init", "Mem Alloc failed");
                    return KEL_HASH_ERR_ALLOC_REMOVESET;
                }
                // A later remove operand replaces the earlier set.
                free(st->removeSet);
                st->removeSet = copy;
            }
            // The remove operand also sets the separator (its first character).
            st->separator = textLength > 0 ? text[0] : 0;
            break;
        case VRAX_OPR_HASH_SEP:
            // Remove and separator operands both set the separator, so whichever comes last
            // decides it; an empty text clears it.
            st->separator = textLength > 0 ? text[0] : 0;
            break;
        case VRAX_OPR_HASH_FLAGS:
            // Only the upper bit is read; a later flags operand replaces the earlier choice.
            opt.upper = (op->value & VRAX_HASH_FLAG_UPPER) != 0;
            break;
        // These replace the defaults that InitInstance set.
        case VRAX_OPR_HASH_NULL_VALUE: st->fixed[kSingleNull] = op->value; break;
        case VRAX_OPR_HASH_BLANK_VALUE: st->fixed[kSingleBlank] = op->value; break;
        case VRAX_OPR_HASH_EMPTY_VALUE: st->fixed[kSingleEmpty] = op->value; break;
        case VRAX_OPR_HASH_ALLNULL_VALUE: st->fixed[kAllNull] = op->value; break;
        case VRAX_OPR_HASH_ALLBLANK_VALUE: st->fixed[kAllBlank] = op->value; break;
        case VRAX_OPR_HASH_ALLEMPTY_VALUE: st->fixed[kAllEmpty] = op->value; break;
        case VRAX_OPR_HASH_MIXED_VALUE: st->fixed[kMixed] = op->value; break;
        default:
            break;  // not ours
        }
    }
    return 0;
}

// A destination name is always required; a seed column name only with the column seed, and an
// environment name only with the environment seed.
int32_t CheckNames(ControlBlock *cb, const HashState *st, const InitOptions &opt) {
    if (!opt.hasDestName || opt.destName[0] == 0) {
        Report(cb, 0, KEL_HASH_ERR_NO_DEST_NAME, "Init", "Destination column name missing");
        return KEL_HASH_ERR_NO_DEST_NAME;
    }
    if (st->seedMethod == kSeedColumn && opt.seedName[0] == 0) {
        Report(cb, 0, KEL_HASH_ERR_NO_SEED_NAME, "Init", "Seed column name missing");
        return KEL_HASH_ERR_NO_SEED_NAME;
    }
    if (st->seedMethod == kSeedEnv && opt.envName[0] == 0) {
        Report(cb, 0, KEL_HASH_ERR_NO_ENV_NAME, "Init", "Environment variable name missing");
        return KEL_HASH_ERR_NO_ENV_NAME;
    }
    return 0;
}

// Width of a source column's work text in characters, or the code of the
// sizing routine for a type it does not know (no error record then).
int32_t SourceWidth(const HashState *st, const ColumnDesc *column, int32_t *width) {
    int32_t length = 0;
    int32_t rc = DisplayLength(column, &length);
    // A text column with a length below 1 gets kDefaultTextWidth.
    if (rc == KEL_ERR_DISPLAY_TEXT_LENGTH) {
        *width = column->length < 1 ? kDefaultTextWidth : column->length;
        return 0;
    }
    // When the sizing routine calls for the date format, the user format's length is added to the
    // length it gave.
    if (rc == KEL_ERR_DISPLAY_DATE_FORMAT) {
        *width = length + static_cast<int32_t>(WLen(st->userFormat));
        return 0;
    }
    // Other codes leave width unset.
    if (rc == 0) *width = length;
    return rc;
}

// Appends one source to the chain through tail, keeping operand order, and allocates its work
// text; returns 0 or the reported code.
int32_t AddSourceColumn(ControlBlock *cb, HashState *st, int16_t index, ColumnDesc *column,
                        HashSourceColumn ***tail) {
    auto *src = static_cast<HashSourceColumn *>(calloc(1, sizeof(HashSourceColumn)));
    const kel_utf16 *name = column ? column->name : W(u"");
    if (!src) {
        Token t{name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME};
        Report(cb, 0, KEL_HASH_ERR_ALLOC_SOURCE, "Init", "Mem Alloc failed", &t, 1);
        return KEL_HASH_ERR_ALLOC_SOURCE;
    }
    src->index = index;
    src->column = column;
    **tail = src;  // linked at once, so FreeState releases it on any failure
    *tail = &src->next;
    int32_t width = 0;
    int32_t rc = SourceWidth(st, column, &width);
    if (rc != 0) return rc;
    src->width = width;
    // Capacity is in bytes, two per UTF-16 unit, and two more bytes hold a terminator, so width 10
    // takes 22 bytes.
    src->capacity = 2u * static_cast<uint32_t>(width);
    src->work = static_cast<kel_utf16 *>(calloc(1, src->capacity + 2));
    if (!src->work) {
        Token t{name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME};
        Report(cb, 0, KEL_HASH_ERR_ALLOC_WORK, "Init", "Mem Alloc failed", &t, 1);
        return KEL_HASH_ERR_ALLOC_WORK;
    }
    // Counted only once the work text exists; totalWorkChars gains one unit beyond the width for
    // each source.
    st->totalWorkChars += static_cast<uint32_t>(width) + 1;
    st->sourceCount++;
    return 0;
}

// The primary source comes first, then the source list in its order; the first failure stops the
// walk.
int32_t SetupSources(ControlBlock *cb, HashState *st) {
    if (!cb->sourceColumn) {
        // The random method lets an instance start without a source; a hash
        // always needs one.
        Report(cb, 0, KEL_HASH_ERR_NO_COLUMN, "Init", "Source column not specified");
        return KEL_HASH_ERR_NO_COLUMN;
    }
    HashSourceColumn **tail = &st->sources;
    int32_t rc = AddSourceColumn(cb, st, cb->sourceIndex, cb->sourceColumn, &tail);
    for (SourceRef *ref = cb->sourceList; rc == 0 && ref; ref = ref->next)
        rc = AddSourceColumn(cb, st, ref->index, ref->column, &tail);
    return rc;
}

// Finds name among the block's columns and keeps a heap copy of its reference in *out, owned by
// the state; the caller picks the codes, so destination and seed failures report their own.
int32_t ResolveColumn(ControlBlock *cb, InitBlock *ib, const kel_utf16 *name, ColumnRef **out,
                      int32_t notFound, int32_t allocFailed) {
    Token t{name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME};
    ColumnRef found{};
    if (FindColumn(cb, ib->columnCount, name, &found) != 0) {
        Report(cb, 0, notFound, "Init", "Column not found", &t, 1);
        return notFound;
    }
    *out = static_cast<ColumnRef *>(calloc(1, sizeof(ColumnRef)));
    if (!*out) {
        Report(cb, 0, allocFailed, "Init", "Mem Alloc failed", &t, 1);
        return allocFailed;
    }
    **out = found;
    return 0;
}

// Reports code with the destination's type and name as tokens, and returns it.
int32_t RefuseDestType(ControlBlock *cb, const ColumnDesc *dest, int32_t code,
                       const char *text) {
    Token t[2] = {{&dest->dataType, KEL_DT_INT16, VRAX_TOKID_DST_DATATYPE},
                  {dest->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}};
    Report(cb, 0, code, "Init", text, t, 2);
    return code;
}

// A maximum implied by the destination type, or 0 when there is none.
uint64_t ImpliedMaximum(int16_t dataType) {
    switch (dataType) {
    case KEL_DT_INT32: return 2147483647u;
    case KEL_DT_INT16: return 32767u;
    case KEL_DT_UINT16: return 65535u;
    case KEL_DT_INT8: return 127u;
    case KEL_DT_UINT8: return 255u;
    default: return 0;
    }
}

bool DestTypeRefused(int16_t t) {
    // True for destination types Init refuses; InitState checks this only after the source
    // conversions are set up.
    return t == KEL_DT_UINT64 || t == KEL_DT_UINT32 || (t >= KEL_DT_DATE && t <= KEL_DT_DATE_WCHARZ) ||
           t == KEL_DT_UINT16 || (t >= KEL_DT_UINT8 && t <= KEL_DT_DATE_WVARCHAR);
}

int32_t ReadEnvSeed(ControlBlock *cb, HashState *st, const kel_utf16 *envName) {
    char name[256];
    if (VRAXCnv_WToN(envName, name, sizeof name) != 0) {
        Report(cb, 0, KEL_HASH_ERR_ENV_NAME_CONVERT, "Init", "Environment variable name error");
        return KEL_HASH_ERR_ENV_NAME_CONVERT;
    }
    const char *value = getenv(name);
    if (!value) {
        Token t{name, KEL_DT_CHARZ, VRAX_TOKID_ENV_VARIABLE};
        Report(cb, 0, KEL_HASH_ERR_ENV_NOT_SET, "Init", "Environment variable not set", &t, 1);
        return KEL_HASH_ERR_ENV_NOT_SET;
    }
    // The value is widened into 64 units and trimmed; a failed conversion is reported as not
    // numeric.
    kel_utf16 wide[64];
    int32_t seed = 0;
    int32_t length = 0;
    bool ok = VRAXCnv_NToW(value, wide, 64) == 0;
    if (ok) {
        length = static_cast<int32_t>(WLen(wide));
        VRAXCnv_TrimW(wide, &length, 1, 1);
        wide[length] = 0;
        // The whole value must be the number.
        ok = length > 0 && VRAXCnv_WTextToInt32(wide, &seed, 0, length) == 0;
    }
    if (!ok) {
        Token t{value, KEL_DT_CHARZ, VRAX_TOKID_ENV_VALUE};
        Report(cb, 0, KEL_HASH_ERR_ENV_NOT_NUMERIC, "Init", "Environment variable not numeric",
               &t, 1);
        return KEL_HASH_ERR_ENV_NOT_NUMERIC;
    }
    // A negative number is kept modulo 2^32, so -1 would become 4294967295.
    st->seed = static_cast<uint32_t>(seed);
    return 0;
}

// Binds the source columns' conversions and gives date columns their format.
int32_t SetupSourceConversions(ControlBlock *cb, HashState *st) {
    const kel_utf16 *kDate = W(u"%YYYY-%MM-%DD");
    const kel_utf16 *kTime = W(u"%HH24.%MI.%SS");
    const kel_utf16 *kIso = W(u"%YYYY-%MM-%DD-%HH24.%MI.%SS.%FFFFFF");
    // Each source passes CheckColumn before it gets a format, and all columns of one kind share
    // one compiled slot.
    for (HashSourceColumn *s = st->sources; s; s = s->next) {
        ColumnRef ref{s->index, s->column};
        int32_t rc = CheckColumn(cb, &ref);
        if (rc != 0) return rc;
        ConvertBlock *cv = s->column->convert;
        FormatSlot slot;
        switch (s->column->dataType) {
        // The entry counts 15, 15 and 37 are the room given for compiling the fixed date, time and
        // ISO texts.
        case KEL_DT_DATE: slot = kFormatDate; rc = EnsureFormat(cb, st, slot, kDate, 15); break;
        case KEL_DT_TIME: slot = kFormatTime; rc = EnsureFormat(cb, st, slot, kTime, 15); break;
        case KEL_DT_TIMESTAMP:
            slot = kFormatIsoTimestamp;
            rc = EnsureFormat(cb, st, slot, kIso, 37);
            break;
        case KEL_DT_DATE_CHARZ:
        case KEL_DT_DATE_WCHARZ:
            slot = kFormatUser;
            rc = EnsureFormat(cb, st, slot, st->userFormat, kUserFormatEntries);
            // Timestamps read by the user format enter the hash in ISO form.
            if (rc == 0) rc = EnsureFormat(cb, st, kFormatIsoTimestamp, kIso, 37);
            break;
        default:
            // Other types keep their convert block unchanged.
            continue;
        }
        if (rc != 0) return rc;
        // The convert block points into the state's compiled entries, which FreeState frees.
        cv->format = st->formats[slot];
        cv->formatCount = st->formatCounts[slot];
    }
    return 0;
}

// Order matters here. The default format must precede SetupSources, whose widths add its length.
// The destination is resolved before the maximum, which may come from its type. The seed column or
// environment value is taken before the conversions. Returns 0 or the reported code.
int32_t InitState(ControlBlock *cb, InitBlock *ib, HashState *st) {
    InitOptions opt;
    int32_t rc = ApplyOperands(cb, ib, st, opt);
    if (rc != 0) return rc;
    if (st->userFormat[0] == 0) AsciiToW(kDefaultUserFormat, st->userFormat, kUserFormatUnits);
    if ((rc = CheckNames(cb, st, opt)) != 0) return rc;
    if ((rc = SetupSources(cb, st)) != 0) return rc;
    rc = ResolveColumn(cb, ib, opt.destName, &st->dest, KEL_HASH_ERR_DEST_NOT_FOUND,
                       KEL_HASH_ERR_ALLOC_DEST);
    if (rc != 0) return rc;
    const ColumnDesc *dest = st->dest->column;
    // A maximum of zero, given or not, is replaced by the destination type's.
    if (st->maximum == 0) {
        st->maximum = ImpliedMaximum(dest->dataType);
        if (st->maximum == 0)
            return RefuseDestType(cb, dest, KEL_HASH_ERR_NO_MAXIMUM, "No hash maximum");
    }
    if (st->seedMethod == kSeedColumn) {
        rc = ResolveColumn(cb, ib, opt.seedName, &st->seedColumn, KEL_HASH_ERR_SEED_NOT_FOUND,
                           KEL_HASH_ERR_ALLOC_SEEDCOL);
        if (rc != 0) return rc;
    } else if (st->seedMethod == kSeedEnv) {
        if ((rc = ReadEnvSeed(cb, st, opt.envName)) != 0) return rc;
    }
    if ((rc = SetupSourceConversions(cb, st)) != 0) return rc;
    if (DestTypeRefused(dest->dataType))
        return RefuseDestType(cb, dest, KEL_HASH_ERR_DEST_TYPE, "Destination datatype refused");
    if ((rc = CheckColumn(cb, st->dest)) != 0) return rc;
    // The destination and seed columns get the same type check and conversion binding as the
    // sources.
    if (st->seedColumn && (rc = CheckColumn(cb, st->seedColumn)) != 0) return rc;
    if (opt.upper) {
        st->options |= VRAX_HASH_FLAG_UPPER;
        // With the upper flag, the remove set is uppercased as well.
        if (st->removeSet) UpperW(st->removeSet);
    }
    return 0;
}

}  // namespace

// Allocates a zeroed state, sets the fixed-value defaults, then runs InitState; on any failure it
// frees the partial state without storing it in cb->provider.
int32_t InitInstance(ControlBlock *cb, InitBlock *ib) {
    auto *st = static_cast<HashState *>(calloc(1, sizeof(HashState)));
    if (!st) {
        Report(cb, 0, KEL_HASH_ERR_ALLOC_STATE, "Init", "Mem Alloc failed for Provider Control Block");
        return KEL_HASH_ERR_ALLOC_STATE;
    }
    // Seven defaults in fixed-value slot order, each replaced only by its own value operand.
    const int32_t defaults[kFixedCount] = {-1, -2, -3, -1, -2, -3, -4};
    memcpy(st->fixed, defaults, sizeof defaults);
    int32_t rc = InitState(cb, ib, st);
    if (rc != 0) {
        FreeState(st);
        return rc;
    }
    cb->provider = st;
    return 0;
}

}  // namespace kel::hash
