// Canada country of the national identifier provider: Social Insurance
// numbers (nine digits, the ninth a Luhn check digit), written together or
// as AAA-BBB-CCC with "-", " " or ".".
#include "canada.h"

#include <cstddef>
#include <cstring>

#include "country.h"
#include "kel/common.h"
#include "kel/luhn.h"
#include "nid_shared.h"
#include "nine_digit_form.h"

namespace kel::nid {

extern const Country kCountryCanada;  // defined at the end of this file

namespace {

// Per-instance state of Canada: its operands, filled before the
// initialisation, and what the initialisation derives from them.
struct CanadaState {
    int16_t options;        // VRAX_OPR_NID_CA_FLAGS: Canada options
    int16_t separator;      // VRAX_OPR_NID_CA_SEP: separator code
    uint8_t numericSource;  // numeric source column (set by the column binding)
    uint32_t derived;
};

constexpr CountryOperand kOperands[] = {
    {{VRAX_OPR_NID_CA_FLAGS, kit::OperandKind::Flag, "VRAX_OPR_NID_CA_FLAGS"},
     offsetof(CanadaState, options)},
    {{VRAX_OPR_NID_CA_SEP, kit::OperandKind::Value, "VRAX_OPR_NID_CA_SEP"},
     offsetof(CanadaState, separator)},
};

// First-group order table: 35 orderings of the three places of the first
// group. THESE ROWS AND THEIR ORDER NEVER CHANGE: masked numbers of earlier
// runs must stay reproducible.
constexpr int kOrderRows = 35;
constexpr uint16_t kFirstGroupOrder[kOrderRows][3] = {
    {2, 1, 3}, {2, 3, 1}, {2, 1, 3}, {2, 1, 3}, {2, 3, 1}, {1, 3, 2}, {2, 1, 3},
    {2, 1, 3}, {2, 3, 1}, {2, 3, 1}, {3, 2, 1}, {2, 1, 3}, {3, 1, 2}, {1, 3, 2},
    {1, 3, 2}, {3, 1, 2}, {2, 1, 3}, {3, 1, 2}, {1, 3, 2}, {3, 2, 1}, {3, 2, 1},
    {2, 1, 3}, {1, 3, 2}, {3, 1, 2}, {3, 2, 1}, {1, 3, 2}, {3, 2, 1}, {2, 3, 1},
    {1, 3, 2}, {2, 3, 1}, {1, 3, 2}, {2, 3, 1}, {1, 3, 2}, {2, 3, 1}, {3, 2, 1},
};

constexpr int kBodyShift[5] = {1, 3, 5, 6, 8};
constexpr int kFirstGroupShift[3] = {9, 7, 4};
constexpr const char *kRowFunction = "RBPNIDMaskCA";

bool IsZeroGroup(const char *three) { return three[0] == '0' && three[1] == '0' && three[2] == '0'; }
bool IsZeroGroup(const int *three) { return three[0] == 0 && three[1] == 0 && three[2] == 0; }

// The masking works on digit values: the first group F and the body T (five
// digits and the check digit's place). The result R is F, the first five
// digits of T and the check digit that makes R pass the Luhn check.
int CheckDigit(const int f[3], const int t[6]) {
    char r[8];
    for (int i = 0; i < 3; ++i) r[i] = static_cast<char>('0' + f[i]);
    for (int i = 0; i < 5; ++i) r[3 + i] = static_cast<char>('0' + t[i]);
    return kel::LuhnDigit(r, 8);
}

// The last group of R (the body's fourth and fifth digits and the check
// digit) is 000; the check digit is only worked out when the two are 0.
bool LastGroupZero(const int f[3], const int t[6]) {
    return t[3] == 0 && t[4] == 0 && CheckDigit(f, t) == 0;
}

// Body scramble: shifts the five body digits, keeps the first in front,
// reorders the other four by p and puts 0 in the check digit's place.
void ScrambleBody(int t[6], int b, const uint16_t p[4]) {
    int u[5];
    for (int i = 0; i < 5; ++i) {
        const int w = i % 2 == 0 ? b : 2 * b;  // places 1, 3, 5 take b; 2, 4 take 2b
        u[i] = (t[i] + kBodyShift[i] + w) % 10;
    }
    t[0] = u[0];
    for (int i = 0; i < 4; ++i) t[1 + i] = u[p[i]];
    t[5] = 0;
}

void ScrambleFirstGroup(int f[3], int b, const uint16_t q[3]) {
    int v[3];
    for (int i = 0; i < 3; ++i) {
        const int w = i % 2 == 0 ? b : 2 * b;
        v[i] = (f[i] + kFirstGroupShift[i] + w) % 10;
    }
    for (int i = 0; i < 3; ++i) f[i] = v[q[i] - 1];
}

const Country &Canada() { return kCountryCanada; }

int32_t InitCountryCA(ControlBlock *cb, void *room) {
    CanadaState &state = StateAs<CanadaState>(room);
    int32_t rc = BindColumn(cb, Canada(), "CheckColumnCA", "Conversion block is NULL",
                            &state.numericSource);
    if (rc != 0) return rc;
    uint32_t derived = 0;
    if (state.options & VRAX_FLAG_CA_FIRST_GROUP) {
        derived |= kCaFirstGroup;
    } else if (state.options != 0) {
        Report(cb, 0, NID_ERR_OPTIONS, "InitCountryCA", "Invalid parts", {TokCountry(Canada())});
        return NID_ERR_OPTIONS;
    }
    if (state.separator == NID_SEP_NOT_GIVEN) state.separator = NID_SEP_AS_SOURCE;
    uint32_t separatorBits = 0;
    if (!NineDigitSeparatorBits(state.separator, &separatorBits)) {
        Report(cb, 0, NID_ERR_SEPARATOR_CODE, "InitCountryCA", "Invalid Separator",
               {TokInt16(&state.separator, VRAX_TOKID_SEP), TokCountry(Canada())});
        return NID_ERR_SEPARATOR_CODE;
    }
    derived |= separatorBits;
    state.derived = derived;
    return 0;
}

uint32_t DerivedCA(const void *state) { return StateAs<CanadaState>(state).derived; }

NineDigitForm FormOf(const RowWork &work) {
    const CanadaState &state = work.StateOf<CanadaState>();
    return {7, state.numericSource != 0, state.separator};
}

// Validity check of a nine-character work string; reports its failures
// with row number 0.
int32_t ValidateSIN(ControlBlock *cb, const kel_utf16 *w) {
    if (w[0] == '8') {
        Report(cb, 0, NID_ERR_CA_FIRST_EIGHT, "ValidateSIN", nullptr, {TokSource(w)});
        return NID_ERR_CA_FIRST_EIGHT;
    }
    char digits[9];
    bool valid = true;
    for (int i = 0; i < 9; ++i) {
        valid = valid && IsDigit(w[i]);
        digits[i] = valid ? static_cast<char>(w[i]) : '0';
    }
    if (!valid || !kel::LuhnValid(digits, 9) || IsZeroGroup(digits) || IsZeroGroup(digits + 3) ||
        IsZeroGroup(digits + 6)) {
        Report(cb, 0, NID_ERR_SOURCE_CHARACTERS, "ValidateSIN", nullptr,
               {TokSource(w), TokCountry(Canada())});
        return NID_ERR_SOURCE_CHARACTERS;
    }
    return 0;
}

int32_t MaskCA(RowWork &work) {
    ControlBlock *cb = work.cb;
    int32_t rc = ReadNineDigitSource(work, Canada(), FormOf(work));
    if (rc != 0) return rc;
    kel_utf16 *w = work.text;
    auto zeros = [](const kel_utf16 *g) { return g[0] == '0' && g[1] == '0' && g[2] == '0'; };
    if (zeros(w) || zeros(w + 3) || zeros(w + 6)) {
        Report(cb, work.rowNumber, NID_ERR_SOURCE_CHARACTERS, kRowFunction, "Invalid source data",
               {TokSource(w), TokCountry(Canada())});
        return NID_ERR_SOURCE_CHARACTERS;
    }
    if (cb->flags & VRAX_FLAG_VALIDATE_INPUT) {
        rc = ValidateSIN(cb, w);
        if (rc != 0) return rc;
    }
    int32_t number = 0;
    if (kel::WDigitsToNumber(w, 9, 9, &number) != 0) {
        Report(cb, work.rowNumber, NID_ERR_SOURCE_CHARACTERS, kRowFunction, "Invalid source data",
               {TokSource(w), TokCountry(Canada())});
        return NID_ERR_SOURCE_CHARACTERS;
    }
    int32_t masked = 0;
    rc = MaskSIN(number, &masked, work.options);
    if (rc != 0) {
        Report(cb, work.rowNumber, rc, kRowFunction, "Failed to mask MaskSIN",
               {TokSource(w), TokCountry(Canada())});
        return rc;
    }
    return WriteNineDigits(masked, work, Canada(), FormOf(work), "Error in dst conversion");
}

int32_t RandomCA(RowWork &work) {
    int32_t number = 0;
    RandomSIN(&number);
    return WriteNineDigits(number, work, Canada(), FormOf(work), "Error in dst conversion");
}

bool InvalidSourceCA(int32_t code) {
    return (code >= NID_ERR_SOURCE_CONVERSION && code <= NID_ERR_SOURCE_CHARACTERS) ||
           code == NID_ERR_CA_FIRST_EIGHT;
}

}  // namespace

int32_t MaskSIN(int32_t number, int32_t *result, uint32_t options, int maxRounds) {
    if (number < 0 || number > 999999999) return NID_ERR_SOURCE_CHARACTERS;
    int f[3];
    int t[6];
    // The two groups' digits are split apart independently (two short
    // chains of divisions instead of one long one).
    const int32_t group = number / 1000000;
    int32_t body = number % 1000000, head = group;
    for (int i = 5; i >= 0; --i, body /= 10) t[i] = body % 10;
    for (int i = 2; i >= 0; --i, head /= 10) f[i] = head % 10;

    const int32_t seed = group > 800 ? group - 100 : group;
    const int b = seed % 9;
    const uint16_t *p = SeededPermutation4(static_cast<uint32_t>(seed));

    int rounds = 0;
    do {
        // Repeats while the new second group or the last group is 000.
        if (++rounds > maxRounds) return NID_ERR_CA_NO_RESULT;
        ScrambleBody(t, b, p);
    } while (IsZeroGroup(t) || LastGroupZero(f, t));

    if (options & kCaFirstGroup) {
        const int x = t[0] * 100 + t[1] * 10 + t[2];
        const int b2 = x % 9;
        const uint16_t *q = kFirstGroupOrder[x % kOrderRows];
        rounds = 0;
        do {
            // Repeats while the new first group begins with 8 or is 000, or
            // the last group is 000.
            if (++rounds > maxRounds) return NID_ERR_CA_NO_RESULT;
            ScrambleFirstGroup(f, b2, q);
        } while (f[0] == 8 || IsZeroGroup(f) || LastGroupZero(f, t));
    }
    int32_t n = 0;
    for (int d : f) n = n * 10 + d;
    for (int i = 0; i < 5; ++i) n = n * 10 + t[i];
    *result = n * 10 + CheckDigit(f, t);
    return 0;
}

int32_t RandomSIN(int32_t *result) {
    Draws &draws = Draws::OfThisThread();
    uint32_t d = draws.Below(9);
    if (d == 8) d = 9;
    const uint32_t g = d == 0 ? draws.Below(99) + 1 : draws.Below(100);
    const uint32_t h = draws.Below(999) + 1;
    const uint32_t j = draws.Below(100);
    uint32_t v = d * 100000000u + g * 1000000u + h * 1000u + j * 10u;
    char digits[10];
    kel::NumberToDigitsZ(v, 9, digits);
    const int r = kel::LuhnSum(digits, 9) % 10;
    if (r != 0) v += 10 - r;
    // Last group 000 becomes 026: the doubled 2 and the 6 add 10, keeping
    // the Luhn check.
    if (v % 1000 == 0) v += 26;
    *result = static_cast<int32_t>(v);
    return 0;
}

const Country kCountryCanada = {
    .code = "CA",
    .name = "Canada",
    .rowFunction = kRowFunction,
    .initFailure = NID_ERR_CA_INIT,
    .workCapacity = 50,
    .dstConversionText = "Error in dst conversion",
    .operands = kOperands,
    .init = InitCountryCA,
    .derivedOptions = DerivedCA,
    .mask = MaskCA,
    .random = RandomCA,
    .invalidSource = InvalidSourceCA,
};

}  // namespace kel::nid
