// Spain country of the national identifier provider: DNI numbers (seven
// digits and a control letter) and NIE numbers ("X", seven digits and a
// control letter), written together or with "-" or " " between the parts.
#include "spain.h"

#include <cstddef>

#include "country.h"
#include "kel/common.h"
#include "nid_shared.h"

namespace kel::nid {

// Declared ahead so that Spain() and the routines below can refer to the record before its
// definition.
extern const Country kCountrySpain;  // defined at the end of this file

namespace {

// Per-instance state of Spain: its operands, filled before the
// initialisation, and what the initialisation derives from them.
struct SpainState {
    int16_t options;    // VRAX_OPR_NID_ES_FLAGS: stored, no effect
    int16_t separator;  // VRAX_OPR_NID_ES_SEP: separator code
    // Separator bits from InitCountryES. It is 0 for the as-source code, in which case MaskES adds
    // the source's own separator bit to work.options row by row.
    uint32_t derived;
};

// Maps each operand id to the byte offset of its SpainState field, where the operand value is
// stored before InitCountryES runs.
constexpr CountryOperand kOperands[] = {
    {{VRAX_OPR_NID_ES_FLAGS, kit::OperandKind::Flag, "VRAX_OPR_NID_ES_FLAGS"},
     offsetof(SpainState, options)},
    {{VRAX_OPR_NID_ES_SEP, kit::OperandKind::Value, "VRAX_OPR_NID_ES_SEP"},
     offsetof(SpainState, separator)},
};

// The published DNI control-letter table, indexed by the number modulo 23.
constexpr char kControlLetters[24] = "TRWAGMYFPDXBNJZSQVHLCKE";

constexpr const char *kRowFunction = "RBPNIDMaskES";

const Country &Spain() { return kCountrySpain; }

// The column is bound as text only (numericFlag is null). A missing separator becomes the
// as-source code. Any code other than none, as-source, dash or space, including the dot code the
// nine-digit countries accept, is reported as NID_ERR_SEPARATOR_CODE.
int32_t InitCountryES(ControlBlock *cb, void *room) {
    SpainState &state = StateAs<SpainState>(room);
    int32_t rc = BindColumn(cb, Spain(), "CheckColumnES", "conversion block is NULL", nullptr);
    if (rc != 0) return rc;
    if (state.separator == NID_SEP_NOT_GIVEN) state.separator = NID_SEP_AS_SOURCE;
    switch (state.separator) {
        case NID_SEP_NONE: state.derived = kEsSepNone; return 0;
        case NID_SEP_AS_SOURCE: state.derived = 0; return 0;
        case NID_SEP_DASH: state.derived = kEsSepDash; return 0;
        case NID_SEP_SPACE: state.derived = kEsSepSpace; return 0;
        default:
            Report(cb, 0, NID_ERR_SEPARATOR_CODE, "InitCountryES", nullptr,
                   {TokInt16(&state.separator, VRAX_TOKID_SEP), TokCountry(Spain())});
            return NID_ERR_SEPARATOR_CODE;
    }
}

uint32_t DerivedES(const void *state) { return StateAs<SpainState>(state).derived; }

// Writes "X" (foreigners' numbers only), the seven digits of number and the
// control letter, with the separator of the options between the parts.
void Format(bool foreigner, int32_t number, uint32_t options, RowWork &work) {
    // No separator bit, or the none bit alone, gives 0, and the parts are then written together.
    const kel_utf16 sep = (options & kEsSepDash) ? '-' : (options & kEsSepSpace) ? ' ' : 0;
    int n = 0;
    if (foreigner) {
        work.out[n++] = 'X';
        if (sep != 0) work.out[n++] = sep;
    }
    // For example, a foreigner's 1234567 with a dash becomes "X-1234567-" plus the letter, 11
    // characters. Without a separator it is 9 characters, and a DNI without one is 8.
    kel::NumberToWDigits(static_cast<uint32_t>(number), 7, work.out + n);
    n += 7;
    if (sep != 0) work.out[n++] = sep;
    work.out[n++] = static_cast<kel_utf16>(EsControlLetter(number));
    work.out[n] = 0;
    work.outLength = n;
}

// Callers have already checked that the character is '-' or ' ', so anything that is not '-' is
// taken as a space.
uint32_t SeparatorBit(kel_utf16 s) { return s == '-' ? kEsSepDash : kEsSepSpace; }

int32_t RefuseForm(RowWork &work, int32_t code) {
    Report(work.cb, work.rowNumber, code, kRowFunction, nullptr,
           {TokSource(work.text), TokCountry(Spain())});
    return code;
}

// Accepted forms by length: 8 is seven digits and the letter. 9 is either "X", seven digits and
// the letter, or seven digits, "-" or " ", and the letter. 11 is "X", a separator, seven digits,
// the same separator, and the letter. Length 10 is always refused.
int32_t MaskES(RowWork &work) {
    const kel_utf16 *w = work.text;
    const int32_t length = work.length;
    // Length 8 matches none of the branches below and keeps the defaults, with digits at 0 and the
    // letter at 7.
    if (length < 8 || length > 11) {
        Report(work.cb, work.rowNumber, NID_ERR_SOURCE_LENGTH, kRowFunction, nullptr,
               {TokSource(w), TokInt32(&work.length, VRAX_TOKID_SRCLEN), TokCountry(Spain())});
        return NID_ERR_SOURCE_LENGTH;
    }
    const bool asSource = work.StateOf<SpainState>().separator == NID_SEP_AS_SOURCE;
    uint32_t sourceSeparator = kEsSepNone;
    int digitsAt = 0;
    int letterAt = 7;
    bool foreigner = false;
    if (length == 9 && w[0] == 'X') {
        foreigner = true;
        digitsAt = 1;
        letterAt = 8;
    } else if (length == 9) {
        if (w[7] != '-' && w[7] != ' ') return RefuseForm(work, NID_ERR_SOURCE_SEPARATOR);
        sourceSeparator = SeparatorBit(w[7]);
        letterAt = 8;
    } else if (length == 10) {
        return RefuseForm(work, NID_ERR_SOURCE_CHARACTERS);
    } else if (length == 11) {
        if (w[0] != 'X' || (w[1] != '-' && w[1] != ' ') || w[9] != w[1]) {
            return RefuseForm(work, NID_ERR_SOURCE_SEPARATOR);
        }
        foreigner = true;
        sourceSeparator = SeparatorBit(w[1]);
        digitsAt = 2;
        letterAt = 10;
    }
    // An unseparated source adds the none bit, so as-source output mirrors the input's form.
    if (asSource) work.options |= sourceSeparator;
    int32_t number = 0;
    if (kel::WDigitsToNumber(w + digitsAt, 7, 7, &number) != 0) {
        // The 9-character "X" form reports without the source token; every other form reports
        // through RefuseForm, which includes it.
        if (length == 9 && foreigner) {
            Report(work.cb, work.rowNumber, NID_ERR_SOURCE_CHARACTERS, kRowFunction, nullptr,
                   {TokCountry(Spain())});
            return NID_ERR_SOURCE_CHARACTERS;
        }
        return RefuseForm(work, NID_ERR_SOURCE_CHARACTERS);
    }
    // The control letter is compared only under VRAX_FLAG_VALIDATE_INPUT; otherwise any character
    // in the letter's place passes.
    if ((work.cb->flags & VRAX_FLAG_VALIDATE_INPUT) &&
        w[letterAt] != static_cast<kel_utf16>(EsControlLetter(number))) {
        Report(work.cb, work.rowNumber, NID_ERR_ES_LETTER, kRowFunction, nullptr, {TokSource(w)});
        return NID_ERR_ES_LETTER;
    }
    int digits[7];
    int scrambled[7];
    for (int i = 0; i < 7; ++i) digits[i] = w[digitsAt + i] - '0';
    ScrambleES(digits, scrambled);
    int32_t masked = 0;
    // The masked number is rebuilt from the seven scrambled digits, so it lies in 0 to 9999999.
    // Format then computes a fresh letter from it and keeps the source's foreigner status.
    for (int d : scrambled) masked = masked * 10 + d;
    Format(foreigner, masked, work.options, work);
    return 0;
}

int32_t RandomES(RowWork &work) {
    const int32_t number = RandomNumberES();
    // Numbers below kEsForeignerBelow are written in the "X" foreigner form.
    Format(number < kEsForeignerBelow, number, work.options, work);
    return 0;
}

// Relies on the numeric order of the codes: every code from source conversion through source
// characters, plus a letter mismatch, counts as invalid source.
bool InvalidSourceES(int32_t code) {
    return (code >= NID_ERR_SOURCE_CONVERSION && code <= NID_ERR_SOURCE_CHARACTERS) ||
           code == NID_ERR_ES_LETTER;
}

}  // namespace

// Every number this file passes lies in 0 to 9999999, so number % 23 indexes one of the table's 23
// letters.
char EsControlLetter(int32_t number) { return kControlLetters[number % 23]; }

// k is 1 when the last digit is odd and 3 otherwise, and each digit is shifted by k + i mod 10.
// For example, 0000000 gives k = 3 and t = 3..9, and the running product of t + 1 mod 5040 gives
// 4, 20, 120, 840, 1680, 0, 0, so seed 0 is used. out[0] keeps t[0], and out[1..6] are the t
// entries picked by the permutation.
void ScrambleES(const int digits[7], int out[7]) {
    const int k = digits[6] % 2 == 1 ? 1 : 3;
    int t[7];
    int32_t seed = 1;
    for (int i = 0; i < 7; ++i) {
        t[i] = (digits[i] + k + i) % 10;
        seed = seed * (t[i] + 1) % 5040;
    }
    const uint16_t *p = SeededPermutation6(static_cast<uint32_t>(seed));
    out[0] = t[0];
    for (int i = 0; i < 6; ++i) out[1 + i] = t[p[i]];
}

int32_t RandomNumberES() {
    Draws &draws = Draws::OfThisThread();
    // Below(100) × 100000 plus Below(100000) spans 0 to 9999999 uniformly, taking the thread's
    // generator once for both draws.
    const int32_t high = static_cast<int32_t>(draws.Below(100));
    return high * 100000 + static_cast<int32_t>(draws.Below(100000));
}

// The provider calls init once per instance and mask or random per row. It asks invalidSource
// whether a returned code means bad source data.
const Country kCountrySpain = {
    .code = "ES",
    .name = "Spain",
    .rowFunction = kRowFunction,
    .initFailure = NID_ERR_ES_INIT,
    .workCapacity = 30,
    .dstConversionText = "Error in dest conversion",
    .operands = kOperands,
    .init = InitCountryES,
    .derivedOptions = DerivedES,
    .mask = MaskES,
    .random = RandomES,
    .invalidSource = InvalidSourceES,
};

}  // namespace kel::nid
