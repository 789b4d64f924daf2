// ProcessOperands: the operands of the column transform, their checks in
// either order, the seed texts and the character set.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "VRAXDataCnv.h"
#include "col_state.h"
#include "kel/operands.h"

namespace kel::col {
namespace {

constexpr const char *kFunction = "ProcessOperands";
constexpr const char *kInvalid = "Invalid configuration parameter";

// One bit per operand kind; the three seed operands share one bit, so a second seed of any kind is
// refused.
enum Seen : uint32_t {
    kSeenMethod = 1, kSeenMask = 2, kSeenSeed = 4, kSeenCopy = 8, kSeenFixedLen = 16,
    kSeenNumText = 32, kSeenCharset = 64, kSeenBinary = 128,
};

int32_t Refuse(ControlBlock *cb, int32_t code) {
    Report(cb, 0, code, kFunction, kInvalid);
    return code;
}

// Operand values used as methods and lengths are read from the low 16 bits.
int16_t Low16(int32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

// Narrows an operand text (UTF-8: bytes of non-ASCII characters add nothing
// to the seed). Null: out of memory.
char *NarrowText(const kel_utf16 *text) {
    // A null text narrows to an empty string.
    const size_t units = text ? WLen(text) : 0;
    const size_t size = 3 * units + 1;  // UTF-8 takes at most 3 bytes per unit
    char *narrow = static_cast<char *>(calloc(size, 1));
    // A failed conversion leaves an empty string, which mixes nothing into the seed; only a failed
    // allocation yields null.
    if (narrow && units > 0 && VRAXCnv_WToN(text, narrow, static_cast<int32_t>(size)) != 0)
        narrow[0] = 0;
    return narrow;
}

int32_t ApplySeed(ControlBlock *cb, ColState *st, const Operand *op) {
    // Mixes in the current time in seconds, so the tables differ between Init calls; the operand's
    // text is not read.
    if (op->id == VRAX_OPR_COL_SEED_TIME) {
        st->seed = 33u * st->seed + static_cast<uint32_t>(time(nullptr));
        return 0;
    }
    char *text = NarrowText(op->text);
    if (!text) {
        Report(cb, 0, KEL_COL_ERR_ALLOC, kFunction, "Mem alloc failed for seed string", nullptr, 0,
               VRAX_TRACE_ERROR, -1);
        return KEL_COL_ERR_ALLOC;
    }
    char *seedText = text;
    // A quoted text loses its first and last quote: "ABC" becomes ABC, and "a"b" becomes a"b. A
    // text whose only quote is the opening one is refused.
    if (text[0] == '"') {
        char *closing = strrchr(text, '"');
        if (closing == text) {
            free(text);
            const kel_utf16 *shown = op->text ? op->text : reinterpret_cast<const kel_utf16 *>(u"");
            Token t{shown, KEL_DT_WCHARZ, VRAX_TOKID_SEED};
            Report(cb, 0, KEL_COL_ERR_SEED_QUOTE, kFunction, nullptr, &t, 1);
            return KEL_COL_ERR_SEED_QUOTE;
        }
        *closing = 0;
        seedText = text + 1;
    }
    // The text names an environment variable, and its value, not the name, is mixed into the seed.
    if (op->id == VRAX_OPR_COL_SEED_ENV) {
        // Read once, here: later changes of the environment change nothing.
        const char *value = getenv(seedText);
        if (!value) {
            free(text);
            return Refuse(cb, KEL_COL_ERR_SEED_ENV_NOT_SET);
        }
        MixSeedText(&st->seed, value);
    } else {
        MixSeedText(&st->seed, seedText);
    }
    free(text);
    return 0;
}

// Checks of one operand against those seen before it; 0 when it may apply.
int32_t CheckOrder(ControlBlock *cb, const ColState *st, const Operand *op, uint32_t seen) {
    // Each conflicting pair is checked in both of its operands' cases, so either order is refused:
    // COPY then BINARY fails in the BINARY case, BINARY then COPY in the COPY case.
    switch (op->id) {
    case VRAX_OPR_METHOD:
        if (seen & kSeenMethod) return Refuse(cb, KEL_COL_ERR_METHOD_TWICE);
        if (Low16(op->value) != VRAX_METHOD_MASK && Low16(op->value) != VRAX_METHOD_DEFAULT) {
            const int16_t method = Low16(op->value);
            Token t{&method, KEL_DT_INT16, VRAX_TOKID_METHOD};
            Report(cb, 0, KEL_COL_ERR_METHOD, kFunction, kInvalid, &t, 1);
            return KEL_COL_ERR_METHOD;
        }
        return 0;
    case VRAX_OPR_COL_MASK:
        if (seen & kSeenMask) return Refuse(cb, KEL_COL_ERR_MASK_TWICE);
        // KEEPLEN after FIXEDLEN is refused here; FIXEDLEN after KEEPLEN is refused in the
        // FIXEDLEN case through the flag.
        if (op->value == VRAX_COL_MASK_KEEPLEN && (seen & kSeenFixedLen))
            return Refuse(cb, KEL_COL_ERR_KEEPLEN_FIXEDLEN);
        if (op->value != VRAX_COL_MASK_KEEPLEN && op->value != VRAX_COL_MASK_FREELEN) {
            const uint32_t mask = static_cast<uint32_t>(op->value);
            Token t{&mask, KEL_DT_UINT32, VRAX_TOKID_MASK};
            Report(cb, 0, KEL_COL_ERR_MASK_VALUE, kFunction, kInvalid, &t, 1);
            return KEL_COL_ERR_MASK_VALUE;
        }
        return 0;
    case VRAX_OPR_COL_SEED_ENV:
    case VRAX_OPR_COL_SEED:
    case VRAX_OPR_COL_SEED_TIME:
        return (seen & kSeenSeed) ? Refuse(cb, KEL_COL_ERR_SEED_TWICE) : 0;
    case VRAX_OPR_COL_COPY:
        if (seen & kSeenCopy) return Refuse(cb, KEL_COL_ERR_COPY_TWICE);
        if (seen & kSeenBinary) return Refuse(cb, KEL_COL_ERR_BINARY_COPY);
        return 0;
    case VRAX_OPR_COL_FIXEDLEN:
        if (seen & kSeenFixedLen) return Refuse(cb, KEL_COL_ERR_FIXEDLEN_TWICE);
        // Tests the flag rather than kSeenMask, because a FREELEN mask operand also sets kSeenMask
        // and does not conflict.
        if (st->flags & VRAX_COL_FLAG_KEEPLEN) return Refuse(cb, KEL_COL_ERR_KEEPLEN_FIXEDLEN);
        if (seen & kSeenBinary) return Refuse(cb, KEL_COL_ERR_BINARY_FIXEDLEN);
        return 0;
    case VRAX_OPR_COL_NUMTEXT:
        if (seen & kSeenNumText) return Refuse(cb, KEL_COL_ERR_NUMTEXT_TWICE);
        if (seen & kSeenBinary) return Refuse(cb, KEL_COL_ERR_BINARY_NUMTEXT);
        return 0;
    case VRAX_OPR_COL_CHARSET:
        if (seen & kSeenCharset) return Refuse(cb, KEL_COL_ERR_CHARSET_TWICE);
        if (seen & kSeenBinary) return Refuse(cb, KEL_COL_ERR_BINARY_CHARSET);
        return 0;
    case VRAX_OPR_COL_BINARY:
        if (seen & kSeenBinary) return Refuse(cb, KEL_COL_ERR_BINARY_TWICE);
        if (seen & kSeenFixedLen) return Refuse(cb, KEL_COL_ERR_BINARY_FIXEDLEN);
        if (seen & kSeenCopy) return Refuse(cb, KEL_COL_ERR_BINARY_COPY);
        if (seen & kSeenCharset) return Refuse(cb, KEL_COL_ERR_BINARY_CHARSET);
        if (seen & kSeenNumText) return Refuse(cb, KEL_COL_ERR_BINARY_NUMTEXT);
        return 0;
    default:
        return 0;
    }
}

// Ids without a bit, those of other operands, return 0 and so never conflict.
uint32_t SeenBit(uint16_t id) {
    switch (id) {
    case VRAX_OPR_METHOD: return kSeenMethod;
    case VRAX_OPR_COL_MASK: return kSeenMask;
    case VRAX_OPR_COL_SEED_ENV:
    case VRAX_OPR_COL_SEED:
    case VRAX_OPR_COL_SEED_TIME: return kSeenSeed;
    case VRAX_OPR_COL_COPY: return kSeenCopy;
    case VRAX_OPR_COL_FIXEDLEN: return kSeenFixedLen;
    case VRAX_OPR_COL_NUMTEXT: return kSeenNumText;
    case VRAX_OPR_COL_CHARSET: return kSeenCharset;
    case VRAX_OPR_COL_BINARY: return kSeenBinary;
    default: return 0;
    }
}

int32_t ApplyOperand(ControlBlock *cb, ColState *st, const Operand *op) {
    switch (op->id) {
    case VRAX_OPR_COL_MASK:
        // FREELEN sets no flag; the state starts zeroed.
        if (op->value == VRAX_COL_MASK_KEEPLEN) st->flags |= VRAX_COL_FLAG_KEEPLEN;
        return 0;
    case VRAX_OPR_COL_SEED_ENV:
    case VRAX_OPR_COL_SEED:
    case VRAX_OPR_COL_SEED_TIME:
        return ApplySeed(cb, st, op);
    case VRAX_OPR_COL_COPY:
        return ProcessCopy(cb, st, op->text);
    case VRAX_OPR_COL_FIXEDLEN: {
        // Only the low 16 bits count: a value of 65546 (0x1000A) reads as 10.
        const int16_t length = Low16(op->value);
        // Any negative length can only mean "no length of its own": it is
        // taken like VRAX_COL_FIXEDLEN_SOURCE (the text keeps its length).
        st->fixedLength = (length == VRAX_COL_FIXEDLEN_SOURCE || length < 0) ? -1 : length;
        return 0;
    }
    case VRAX_OPR_COL_NUMTEXT:
        st->flags |= VRAX_COL_FLAG_NUMTEXT;
        return 0;
    case VRAX_OPR_COL_CHARSET:
        return ParseCharset(cb, st, op->text);
    case VRAX_OPR_COL_BINARY:
        st->flags |= VRAX_COL_FLAG_BINARY;
        // Magnitude keeping is chosen only through the binary operand's value.
        if (Low16(op->value) == VRAX_COL_BINARY_KEEPMAGNITUDE) st->flags |= VRAX_COL_FLAG_KEEPMAG;
        return 0;
    default:
        return 0;  // the method is checked only; other ids are not ours
    }
}

void AddToRemoveSet(ColState *st, kel_utf16 c) {
    // Bytes 0 to 11 cover codes 32 to 126; (c - 32) % 8 equals c % 8 because 32 is a multiple of
    // 8. For 'A' (65): byte 33 / 8 = 4, bit 0x80 >> 1 = 0x40.
    st->removeSet[(c - 32) / 8] |= static_cast<uint8_t>(0x80u >> (c % 8));
}

}  // namespace

int32_t ParseCharset(ControlBlock *cb, ColState *st, const kel_utf16 *text) {
    // The flag is set even when the text is then refused.
    st->flags |= VRAX_COL_FLAG_CHARSET;
    const kel_utf16 *p = text;
    if (!p || *p != u'(') return Refuse(cb, KEL_COL_ERR_CHARSET_SYNTAX);
    for (++p;; ++p) {
        kel_utf16 c = *p;
        if (c == u')') break;
        // The terminator is below 32, so a set with no closing parenthesis is refused here.
        if (c < 32 || c > 126) return Refuse(cb, KEL_COL_ERR_CHARSET_SYNTAX);  // the end included
        // A backslash escapes only ')' and itself; an escaped ')' joins the set instead of closing
        // it.
        if (c == u'\\') {
            c = *++p;
            if (c != u')' && c != u'\\') return Refuse(cb, KEL_COL_ERR_CHARSET_SYNTAX);
        }
        AddToRemoveSet(st, c);
        if (c >= u'a' && c <= u'z') st->flags |= VRAX_COL_FLAG_SMALLSET;
    }
    for (++p; *p; p += 2) {
        if (p[0] != u'\\' || (p[1] != u'u' && p[1] != u'r'))
            return Refuse(cb, KEL_COL_ERR_CHARSET_SYNTAX);
        if (p[1] == u'r') {
            st->flags |= VRAX_COL_FLAG_RTRIM;
            continue;
        }
        if (st->flags & VRAX_COL_FLAG_SMALLSET) return Refuse(cb, KEL_COL_ERR_CHARSET_UPPER);
        st->flags |= VRAX_COL_FLAG_UPPER;
    }
    return 0;
}

int32_t ProcessOperands(ControlBlock *cb, InitBlock *ib, ColState *st) {
    uint32_t seen = 0;
    // Operands are checked against those seen before, marked and applied one by one; the first
    // failure stops the loop and leaves in the state what was applied so far.
    for (Operand &operand : Operands(ib)) {
        Operand *op = &operand;
        if (int32_t rc = CheckOrder(cb, st, op, seen)) return rc;
        seen |= SeenBit(op->id);
        if (int32_t rc = ApplyOperand(cb, st, op)) return rc;
    }
    // A mask operand is required, whatever else was given.
    if (!(seen & kSeenMask)) return Refuse(cb, KEL_COL_ERR_NO_MASK);
    return 0;
}

}  // namespace kel::col
