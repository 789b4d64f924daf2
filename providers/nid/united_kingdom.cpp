// United Kingdom country of the national identifier provider: National
// Insurance numbers (two-letter prefix, six digits, optional suffix A-D),
// written together, in three parts or in five parts.
#include "united_kingdom.h"

#include <cstddef>
#include <cstring>

#include "country.h"
#include "kel/common.h"
#include "nid_shared.h"

namespace kel::nid {

// Declared ahead because InitCountryUK and MaskUK name the country record before its definition at
// the end of the file.
extern const Country kCountryUnitedKingdom;  // defined at the end of this file

namespace {

// Per-instance state of the United Kingdom: its operands, filled before the
// initialisation, and what the initialisation derives from them.
struct UnitedKingdomState {
    // Read only when InitCountryUK gets an explicit separator; any in-range value other than
    // VRAX_FLAG_UK_FORM_5_PART gives three parts.
    int16_t form;       // VRAX_OPR_NID_UK_FORM: three or five parts
    int16_t options;    // VRAX_OPR_NID_UK_FLAGS: United Kingdom options
    int16_t separator;  // VRAX_OPR_NID_UK_SEP: separator code
    // The UkOption bits InitCountryUK builds from the three operands; DerivedUK hands them out,
    // and MaskUK may add the source's layout bits per row.
    uint32_t derived;
};

// Each entry ties an operand code and kind to the state field its value lands in, by offset, so
// the generic loader can fill UnitedKingdomState without knowing its layout.
constexpr CountryOperand kOperands[] = {
    {{VRAX_OPR_NID_UK_FORM, kit::OperandKind::Value, "VRAX_OPR_NID_UK_FORM"},
     offsetof(UnitedKingdomState, form)},
    {{VRAX_OPR_NID_UK_FLAGS, kit::OperandKind::Flag, "VRAX_OPR_NID_UK_FLAGS"},
     offsetof(UnitedKingdomState, options)},
    {{VRAX_OPR_NID_UK_SEP, kit::OperandKind::Value, "VRAX_OPR_NID_UK_SEP"},
     offsetof(UnitedKingdomState, separator)},
};

// The valid prefixes in ascending order; a prefix's place moves it when the
// prefix is masked too.
constexpr char kPrefixes[kUkPrefixCount][3] = {
    "AA", "AB", "AE", "AH", "AK", "AL", "AM", "AP", "AR", "AS", "AT", "AW", "AX", "AY", "AZ",
    "BA", "BB", "BE", "BH", "BK", "BL", "BM", "BT", "CA", "CB", "CE", "CH", "CK", "CL", "CR",
    "EA", "EB", "EE", "EH", "EK", "EL", "EM", "EP", "ER", "ES", "ET", "EW", "EX", "EY", "EZ",
    "GY", "HA", "HB", "HE", "HH", "HK", "HL", "HM", "HP", "HR", "HS", "HT", "HW", "HX", "HY",
    "HZ", "JA", "JB", "JC", "JE", "JG", "JH", "JJ", "JK", "JL", "JM", "JN", "JP", "JR", "JS",
    "JT", "JW", "JX", "JY", "JZ", "KA", "KB", "KE", "KH", "KK", "KL", "KM", "KP", "KR", "KS",
    "KT", "KW", "KX", "KY", "KZ", "LA", "LB", "LE", "LH", "LK", "LL", "LM", "LP", "LR", "LS",
    "LT", "LW", "LX", "LY", "LZ", "MA", "MW", "MX", "NA", "NB", "NE", "NH", "NL", "NM", "NP",
    "NR", "NS", "NW", "NX", "NY", "NZ", "OA", "OB", "OE", "OH", "OK", "OL", "OM", "OP", "OR",
    "OS", "OX", "PA", "PB", "PC", "PE", "PG", "PH", "PJ", "PK", "PL", "PM", "PN", "PP", "PR",
    "PS", "PT", "PW", "PX", "PY", "RA", "RB", "RE", "RH", "RK", "RM", "RP", "RR", "RS", "RT",
    "RW", "RX", "RY", "RZ", "SA", "SB", "SC", "SE", "SG", "SH", "SJ", "SK", "SL", "SM", "SN",
    "SP", "SR", "SS", "ST", "SW", "SX", "SY", "SZ", "TA", "TB", "TE", "TH", "TK", "TL", "TM",
    "TP", "TR", "TS", "TT", "TW", "TX", "TY", "TZ", "WA", "WB", "WE", "WK", "WL", "WM", "WP",
    "YA", "YB", "YE", "YH", "YK", "YL", "YM", "YP", "YR", "YS", "YT", "YW", "YX", "YY", "YZ",
    "ZA", "ZB", "ZE", "ZH", "ZK", "ZL", "ZM", "ZP", "ZR", "ZS", "ZT", "ZW", "ZX", "ZY",
};

// The place of every two-letter prefix in the prefix table (-1: not a
// valid prefix), so that a look-up is one index.
struct PrefixPlaces {
    // One slot per letter pair, indexed first * 26 + second, with both letters counted from 'A'.
    int16_t place[26 * 26];

    constexpr PrefixPlaces() : place{} {
        // Every pair starts as -1, so a pair missing from kPrefixes stays invalid.
        for (int16_t &p : place) p = -1;
        for (int i = 0; i < kUkPrefixCount; ++i) {
            // For example, "AB" is entry 1, so slot 0 * 26 + 1 holds 1.
            place[(kPrefixes[i][0] - 'A') * 26 + (kPrefixes[i][1] - 'A')] = static_cast<int16_t>(i);
        }
    }
};
// Built at compile time, so UkPrefixPlace needs no start-up work.
constexpr PrefixPlaces kPrefixPlaces;

// Digit order table: 47 permutations of the six digit places; the prefix
// picks one. THESE ROWS AND THEIR ORDER NEVER CHANGE: masked numbers of
// earlier runs must stay reproducible.
constexpr int kOrderRows = 47;
constexpr uint16_t kDigitOrder[kOrderRows][6] = {
    {6, 5, 2, 3, 4, 1}, {2, 6, 1, 4, 3, 5}, {2, 3, 4, 6, 5, 1}, {5, 6, 4, 3, 2, 1},
    {1, 5, 2, 3, 4, 6}, {3, 6, 4, 1, 2, 5}, {6, 5, 1, 2, 3, 4}, {5, 3, 1, 4, 6, 2},
    {5, 4, 3, 6, 2, 1}, {1, 4, 3, 2, 6, 5}, {5, 1, 3, 6, 4, 2}, {2, 4, 3, 1, 5, 6},
    {5, 1, 3, 2, 4, 6}, {2, 5, 1, 3, 4, 6}, {3, 6, 1, 4, 5, 2}, {5, 3, 1, 6, 2, 4},
    {5, 4, 2, 3, 1, 6}, {4, 2, 6, 5, 3, 1}, {2, 3, 6, 1, 5, 4}, {3, 6, 5, 4, 2, 1},
    {4, 2, 5, 3, 1, 6}, {4, 2, 5, 3, 6, 1}, {6, 5, 4, 2, 3, 1}, {3, 1, 2, 5, 4, 6},
    {5, 4, 1, 3, 2, 6}, {6, 2, 1, 4, 5, 3}, {3, 1, 5, 2, 4, 6}, {5, 4, 3, 1, 2, 6},
    {3, 1, 5, 2, 6, 4}, {6, 2, 4, 5, 1, 3}, {6, 5, 4, 3, 1, 2}, {3, 5, 1, 2, 4, 6},
    {6, 3, 5, 2, 1, 4}, {6, 4, 3, 2, 5, 1}, {1, 5, 3, 4, 2, 6}, {5, 1, 2, 6, 3, 4},
    {4, 1, 6, 3, 2, 5}, {4, 2, 6, 1, 5, 3}, {3, 1, 5, 6, 4, 2}, {4, 2, 3, 6, 1, 5},
    {6, 4, 3, 5, 1, 2}, {6, 1, 4, 5, 2, 3}, {1, 6, 5, 3, 4, 2}, {3, 6, 1, 5, 4, 2},
    {4, 3, 6, 1, 2, 5}, {5, 6, 3, 2, 4, 1}, {4, 3, 2, 5, 6, 1},
};

// Shift added to each digit place before the reordering.
constexpr int kDigitShift[6] = {5, 3, 1, 2, 4, 6};

// Serves both as the function name in row reports and as the country's rowFunction.
constexpr const char *kRowFunction = "RBPNIDMaskUK";

// Only ASCII a to z are changed; every other unit passes through unchanged.
inline kel_utf16 Upper(kel_utf16 c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

void ShiftAndReorder(const int digits[6], int k, const uint16_t order[6], int out[6]) {
    int shifted[6];
    // Each place gets its own fixed shift plus the prefix-wide k. Taken mod 10, the result stays a
    // digit.
    for (int i = 0; i < 6; ++i) shifted[i] = (digits[i] + kDigitShift[i] + k) % 10;
    // Order entries are 1-based places, hence the - 1. For example, order {3,1,5,...} puts
    // shifted[2] first.
    for (int i = 0; i < 6; ++i) out[i] = shifted[order[i] - 1];
}

uint32_t SeparatorBit(kel_utf16 s) {
    // Only dot and space have their own bit; any other separator that Canonicalise accepted counts
    // as dash.
    return s == '.' ? kUkSepDot : s == ' ' ? kUkSepSpace : kUkSepDash;
}

kel_utf16 SeparatorChar(uint32_t options) {
    // Dash wins over space, and space over dot. With no separator bit the split forms use '.'.
    if (options & kUkSepDash) return '-';
    if (options & kUkSepSpace) return ' ';
    return '.';
}

// Brings the written forms into canonical form (prefix, six digits,
// optional suffix). Returns 0 with the canonical text and the layout bits
// of the source, or 4405 / 4406.
int32_t Canonicalise(const kel_utf16 *w, int32_t length, kel_utf16 *canonical,
                     int32_t *canonicalLength, uint32_t *layout) {
    // Source positions of the six digits in "AB 12 34 56 C", where separators sit at 2, 5, 8 and
    // 11.
    static constexpr int kFiveDigits[6] = {3, 4, 6, 7, 9, 10};
    *layout = 0;
    // Only 8 (together), 9 (together with suffix, or three parts), 11 (three parts with suffix, or
    // five parts) and 13 (five parts with suffix) can be valid.
    if (length < 8 || length > 13 || length == 10 || length == 12) return NID_ERR_SOURCE_LENGTH;
    // The prefix is copied for every form; the separated forms then fill from position 2.
    canonical[0] = w[0];
    canonical[1] = w[1];
    // A digit right after the prefix means no separator, so the text is already canonical and the
    // layout stays 0.
    if (length == 8 || (length == 9 && IsDigit(w[2]))) {
        std::memcpy(canonical, w, length * sizeof(kel_utf16));
        *canonicalLength = length;
        return 0;
    }
    const kel_utf16 s = w[2];
    if (!IsSeparatorChar(s)) return NID_ERR_SOURCE_SEPARATOR;
    // Length 11 is ambiguous: a separator at 9 marks "AB 123456 C", otherwise it is the five-part
    // "AB 12 34 56".
    if (length == 9 || (length == 11 && w[9] == s)) {
        std::memcpy(canonical + 2, w + 3, 6 * sizeof(kel_utf16));
        *canonicalLength = 8;
        if (length == 11) canonical[(*canonicalLength)++] = w[10];
        *layout = kUkThreeParts | SeparatorBit(s);
        return 0;
    }
    // Every later separator must equal the first one, so mixed separators such as "AB-12 34-56"
    // are refused.
    if (w[5] != s || w[8] != s || (length == 13 && w[11] != s)) return NID_ERR_SOURCE_SEPARATOR;
    for (int i = 0; i < 6; ++i) canonical[2 + i] = w[kFiveDigits[i]];
    *canonicalLength = 8;
    if (length == 13) canonical[(*canonicalLength)++] = w[12];
    *layout = kUkFiveParts | SeparatorBit(s);
    return 0;
}

// Writes the canonical result in the layout the options ask for.
void Format(const kel_utf16 *r, int32_t length, uint32_t options, RowWork &work) {
    kel_utf16 *out = work.out;
    int n = 0;
    const kel_utf16 sep = SeparatorChar(options);
    const bool suffix = length == 9;
    // Without a parts bit the canonical text is copied as it is, which is how NID_SEP_NONE and
    // unseparated sources are written.
    if (options & (kUkThreeParts | kUkFiveParts)) {
        out[n++] = r[0];
        out[n++] = r[1];
        for (int i = 0; i < 6; ++i) {
            // Separators go before digit 0 in both layouts and also before digits 2 and 4 in five
            // parts. For example, "AB123456C" with five parts and dash becomes "AB-12-34-56-C".
            bool split = i == 0 || ((options & kUkFiveParts) && (i == 2 || i == 4));
            if (split) out[n++] = sep;
            out[n++] = r[2 + i];
        }
        if (suffix) {
            out[n++] = sep;
            out[n++] = r[8];
        }
    } else {
        for (int i = 0; i < length; ++i) out[n++] = r[i];
    }
    out[n] = 0;
    work.outLength = n;
}

int32_t InitCountryUK(ControlBlock *cb, void *room) {
    UnitedKingdomState &state = StateAs<UnitedKingdomState>(room);
    int32_t rc = BindColumn(cb, kCountryUnitedKingdom, "CheckColumnUK",
                            "Conversion block is NULL", nullptr);
    if (rc != 0) return rc;
    uint32_t derived = 0;
    // Options are accepted when they are 0 or when they include the prefix flag; any other
    // non-zero value is refused.
    if (state.options & VRAX_FLAG_UK_PREFIX) {
        derived |= kUkMovePrefix;
    } else if (state.options != 0) {
        Report(cb, 0, NID_ERR_OPTIONS, "InitCountryUK", "Invalid parts",
               {TokCountry(kCountryUnitedKingdom)});
        return NID_ERR_OPTIONS;
    }
    // With no separator operand, the output follows the source's own layout.
    if (state.separator == NID_SEP_NOT_GIVEN) state.separator = NID_SEP_AS_SOURCE;
    switch (state.separator) {
        case NID_SEP_NONE:
        // These two return before the form check: NONE writes the number together, and AS_SOURCE
        // takes its parts bits from each row's source in MaskUK.
        case NID_SEP_AS_SOURCE: state.derived = derived; return 0;
        case NID_SEP_DOT: derived |= kUkSepDot; break;
        case NID_SEP_DASH: derived |= kUkSepDash; break;
        case NID_SEP_SPACE: derived |= kUkSepSpace; break;
        default:
            Report(cb, 0, NID_ERR_SEPARATOR_CODE, "InitCountryUK", "Invalid separator",
                   {TokInt16(&state.separator, VRAX_TOKID_SEP),
                    TokCountry(kCountryUnitedKingdom)});
            return NID_ERR_SEPARATOR_CODE;
    }
    // The form is checked only when an explicit separator is chosen, because only then does it
    // pick the layout.
    if (state.form < 0 || state.form > VRAX_FLAG_UK_FORM_5_PART) {
        // Wide zero-terminated names of the two accepted form flags, passed as report tokens.
        static const kel_utf16 kThree[] = {'V','R','A','X','_','F','L','A','G','_','U','K','_',
                                           'F','O','R','M','_','3','_','P','A','R','T',0};
        static const kel_utf16 kFive[] = {'V','R','A','X','_','F','L','A','G','_','U','K','_',
                                          'F','O','R','M','_','5','_','P','A','R','T',0};
        Report(cb, 0, NID_ERR_UK_FORM, "InitCountryUK", nullptr,
               {{kThree, KEL_DT_WCHARZ, VRAX_TOKID_FLAG}, {kFive, KEL_DT_WCHARZ, VRAX_TOKID_FLAG}});
        return NID_ERR_UK_FORM;
    }
    derived |= state.form == VRAX_FLAG_UK_FORM_5_PART ? kUkFiveParts : kUkThreeParts;
    state.derived = derived;
    return 0;
}

uint32_t DerivedUK(const void *state) { return StateAs<UnitedKingdomState>(state).derived; }

int32_t MaskUK(RowWork &work) {
    ControlBlock *cb = work.cb;
    const Country &uk = kCountryUnitedKingdom;
    // Zero-filled because Canonicalise writes at most 9 units and no terminator, so TokSource
    // reads a terminated text.
    kel_utf16 canonical[10] = {};
    int32_t length = 0;
    uint32_t layout = 0;
    int32_t code = Canonicalise(work.text, work.length, canonical, &length, &layout);
    // Length failures report the source length; every other Canonicalise failure is a separator
    // problem.
    if (code == NID_ERR_SOURCE_LENGTH) {
        Report(cb, work.rowNumber, code, kRowFunction, nullptr,
               {TokSource(work.text), TokInt32(&work.length, VRAX_TOKID_SRCLEN), TokCountry(uk)});
        return code;
    }
    if (code != 0) {
        Report(cb, work.rowNumber, code, kRowFunction, "Invalid separator",
               {TokSource(work.text), TokCountry(uk)});
        return code;
    }
    // Only in follow-the-source mode do the source's layout bits join the row options, so Format
    // rewrites the result in the layout it came in.
    if (work.StateOf<UnitedKingdomState>().separator == NID_SEP_AS_SOURCE) work.options |= layout;
    if (UkPrefixPlace(canonical[0], canonical[1]) < 0) {
        Report(cb, work.rowNumber, NID_ERR_UK_PREFIX, kRowFunction, "Invalid prefix",
               {TokSource(canonical)});
        return NID_ERR_UK_PREFIX;
    }
    int32_t number = 0;
    // Exactly six digits are needed, and 000000 is refused as a number part.
    if (kel::WDigitsToNumber(canonical + 2, 6, 6, &number) != 0 || number == 0) {
        Report(cb, work.rowNumber, NID_ERR_UK_NUMBER, kRowFunction, "Invalid number part",
               {TokSource(canonical)});
        return NID_ERR_UK_NUMBER;
    }
    if (length == 9) {
        // The suffix is checked case-insensitively. It is passed on unchanged by MaskNINO, so the
        // output keeps its original case.
        const kel_utf16 s = Upper(canonical[8]);
        if (s < 'A' || s > 'D') {
            Report(cb, work.rowNumber, NID_ERR_UK_SUFFIX, kRowFunction, "Invalid suffix",
                   {TokSource(canonical)});
            return NID_ERR_UK_SUFFIX;
        }
    }
    kel_utf16 result[10] = {};
    // The prefix, digits and suffix have all been checked here, so MaskNINO's -1 paths are not
    // reached from this call.
    code = MaskNINO(canonical, length, result, work.options);
    if (code != 0) {
        Report(cb, work.rowNumber, code, kRowFunction, "Failed to mask MaskNINO",
               {TokSource(canonical)});
        return code;
    }
    Format(result, length, work.options, work);
    return 0;
}

int32_t RandomUK(RowWork &work) {
    kel_utf16 result[10] = {};
    RandomNINO(result);
    // RandomNINO's output is terminated, so WLen gives 8 (no suffix) or 9.
    Format(result, static_cast<int32_t>(kel::WLen(result)), work.options, work);
    return 0;
}

bool InvalidSourceUK(int32_t code) {
    // Both checks are ranges of codes, so every code numbered between the bounds counts as a bad
    // source.
    return (code >= NID_ERR_SOURCE_CONVERSION && code <= NID_ERR_SOURCE_CHARACTERS) ||
           (code >= NID_ERR_UK_PREFIX && code <= NID_ERR_UK_SUFFIX);
}

}  // namespace

int UkPrefixPlace(kel_utf16 first, kel_utf16 second) {
    const kel_utf16 a = Upper(first);
    const kel_utf16 b = Upper(second);
    // Anything outside A to Z after uppercasing, such as digits, gives -1 without touching the
    // table.
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return -1;
    return kPrefixPlaces.place[(a - 'A') * 26 + (b - 'A')];
}

int32_t MaskNINO(const kel_utf16 *canonical, int32_t length, kel_utf16 *result,
                 uint32_t options) {
    int digits[6];
    for (int i = 0; i < 6; ++i) {
        if (!IsDigit(canonical[2 + i])) return -1;
        digits[i] = canonical[2 + i] - '0';
    }
    // Letters count from 1, so "AB" gives 26 * 1 + 2 = 28, then k = 28 % 5 = 3 and row 28 % 47 =
    // 28, which is {3,1,5,2,6,4}.
    const int seed = 26 * (Upper(canonical[0]) - 64) + (Upper(canonical[1]) - 64);
    const int k = seed % 5;
    // The double modulo keeps the row index non-negative even if the seed were negative.
    const uint16_t *order = kDigitOrder[((seed % kOrderRows) + kOrderRows) % kOrderRows];
    int masked[6];
    // For example, "AB" with 123456 shifts to 9,8,7,9,2,5 and reorders to 792859.
    ShiftAndReorder(digits, k, order, masked);
    int32_t n = 0;
    for (int d : masked) n = n * 10 + d;
    if (n == 0) {
        // The shifts of the six places differ, so the digits 000000 never
        // map to 000000: one more round always gives a number other than 0.
        const int zeros[6] = {0, 0, 0, 0, 0, 0};
        ShiftAndReorder(zeros, k, order, masked);
        for (int d : masked) n = n * 10 + d;
    }
    if (options & kUkMovePrefix) {
        const int place = UkPrefixPlace(canonical[0], canonical[1]);
        if (place < 0) return -1;
        // The step comes from the masked number's halves. For 792859 it is 792 - 859 = -67, and
        // "AB" (place 1) moves to place (1 - 67 + 239) % 239 = 173, which is "SG".
        const int step = n / 1000 - n % 1000;
        const int moved = ((place + step) % kUkPrefixCount + kUkPrefixCount) % kUkPrefixCount;
        result[0] = static_cast<kel_utf16>(kPrefixes[moved][0]);
        result[1] = static_cast<kel_utf16>(kPrefixes[moved][1]);
    } else {
        result[0] = canonical[0];
        result[1] = canonical[1];
    }
    for (int i = 0; i < 6; ++i) result[2 + i] = static_cast<kel_utf16>('0' + masked[i]);
    // The suffix is kept as it is; it is not masked.
    if (length == 9) result[8] = canonical[8];
    // This terminates at 8 or 9, so result needs room for 10 units.
    result[length] = 0;
    return 0;
}

int32_t RandomNINO(kel_utf16 *result) {
    Draws &draws = Draws::OfThisThread();
    const char *prefix = kPrefixes[draws.Below(kUkPrefixCount)];
    result[0] = static_cast<kel_utf16>(prefix[0]);
    result[1] = static_cast<kel_utf16>(prefix[1]);
    // The +1 keeps the drawn six digits away from 000000, which MaskUK refuses.
    kel::NumberToWDigits(draws.Below(999999) + 1, 6, result + 2);
    const uint32_t x = draws.Below(5);
    // A draw of 0 gives no suffix, and 1 to 4 give suffix A to D, so the 8- and 9-unit forms both
    // occur.
    if (x == 0) {
        result[8] = 0;
    } else {
        result[8] = static_cast<kel_utf16>('A' + x - 1);
        result[9] = 0;
    }
    return 0;
}

// This record links the UK functions above to the provider's generic row handling; invalidSource
// is used to sort out which failures are bad source data.
const Country kCountryUnitedKingdom = {
    .code = "UK",
    .name = "UK",
    .rowFunction = kRowFunction,
    .initFailure = NID_ERR_UK_INIT,
    .workCapacity = 34,
    .dstConversionText = "Error in dest conversion",
    .operands = kOperands,
    .init = InitCountryUK,
    .derivedOptions = DerivedUK,
    .mask = MaskUK,
    .random = RandomUK,
    .invalidSource = InvalidSourceUK,
};

}  // namespace kel::nid
