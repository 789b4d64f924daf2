// France country of the national identifier provider: INSEE numbers (sex,
// year and month of birth, department, commune, order number and a two-digit
// key), written together or with "-" or " " before the key.
#include "france.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "country.h"
#include "fr_communes.h"
#include "kel/common.h"
#include "nid_shared.h"

namespace kel::nid {

extern const Country kCountryFrance;  // defined at the end of this file

namespace {

// Per-instance state of France: its operands, filled before the
// initialisation, and what the initialisation derives from them.
struct FranceState {
    int16_t options;    // VRAX_OPR_NID_FR_FLAGS: France options
    int16_t separator;  // VRAX_OPR_NID_FR_SEP: separator code
    uint32_t derived;
};

constexpr CountryOperand kOperands[] = {
    {{VRAX_OPR_NID_FR_FLAGS, kit::OperandKind::Flag, "VRAX_OPR_NID_FR_FLAGS"},
     offsetof(FranceState, options)},
    {{VRAX_OPR_NID_FR_SEP, kit::OperandKind::Value, "VRAX_OPR_NID_FR_SEP"},
     offsetof(FranceState, separator)},
};

// Order permutation table: five orderings of the three digits of the order
// number. THESE ROWS AND THEIR ORDER NEVER CHANGE: masked numbers of earlier
// runs must stay reproducible.
constexpr uint16_t kOrderPermutation[5][3] = {
    {2, 3, 1}, {3, 1, 2}, {1, 3, 2}, {3, 2, 1}, {2, 1, 3},
};

constexpr const char *kRowFunction = "RBPNIDMaskFR";

const Country &France() { return kCountryFrance; }

void PutDepartment(int department, kel_utf16 *out) {
    if (department == kFrDept2A || department == kFrDept2B) {
        out[0] = '2';
        out[1] = department == kFrDept2A ? 'A' : 'B';
    } else {
        kel::PutDigits(static_cast<uint32_t>(department), 2, out);
    }
}

// Writes the key of the first 13 characters into positions 14 and 15.
int32_t CompleteKey(kel_utf16 *number) {
    const int key = FrKey(number);
    if (key < 0) return NID_ERR_SOURCE_CONVERSION;
    kel::PutDigits(static_cast<uint32_t>(key), 2, number + 13);
    number[kFrCanonicalLength] = 0;
    return 0;
}

// Commune numbers are three digits.
constexpr int kFrCommuneRoom = 1000;

// A bit for every commune number of one department that names a commune,
// with the searches of the commune step: the set bits between two numbers,
// a 64-bit word at a time.
class CommuneBits {
public:
    void Set(int k) { words_[k >> 6] |= uint64_t{1} << (k & 63); }
    void Clear(int k) { words_[k >> 6] &= ~(uint64_t{1} << (k & 63)); }
    bool Test(int k) const {
        return k >= 0 && k < kFrCommuneRoom && ((words_[k >> 6] >> (k & 63)) & 1) != 0;
    }
    // The lowest set bit in from..to (0 <= from, to < kFrCommuneRoom), or -1.
    int FirstIn(int from, int to) const {
        for (int w = from >> 6; w <= to >> 6; ++w) {
            uint64_t bits = words_[w];
            if (w == from >> 6) bits &= ~uint64_t{0} << (from & 63);
            if (bits != 0) {
                const int k = w * 64 + std::countr_zero(bits);
                return k <= to ? k : -1;
            }
        }
        return -1;
    }
    // The highest set bit in from..to (same bounds), or -1.
    int LastIn(int from, int to) const {
        for (int w = to >> 6; w >= from >> 6; --w) {
            uint64_t bits = words_[w];
            if (w == to >> 6 && (to & 63) != 63) bits &= (uint64_t{2} << (to & 63)) - 1;
            if (bits != 0) {
                const int k = w * 64 + 63 - std::countl_zero(bits);
                return k >= from ? k : -1;
            }
        }
        return -1;
    }

private:
    std::array<uint64_t, (kFrCommuneRoom + 63) / 64> words_{};
};

// Per department, the bits of the commune numbers up to its highest that
// name a commune: the department table in the form the commune searches
// use, built once per process (thread-safe static initialisation).
const std::array<CommuneBits, kFrDepartmentCount> &CommuneMap() {
    static const std::array<CommuneBits, kFrDepartmentCount> map = [] {
        std::array<CommuneBits, kFrDepartmentCount> bits{};
        for (int d = 0; d < kFrDepartmentCount; ++d) {
            const FrDepartmentRow &row = kFrDepartments[d];
            for (int c = 1; c <= row.highest && c < kFrCommuneRoom; ++c) bits[d].Set(c);
            for (int i = 0; i < row.unusedCount; ++i) {
                if (row.unused[i] < kFrCommuneRoom) bits[d].Clear(row.unused[i]);
            }
        }
        return bits;
    }();
    return map;
}

// The k-th valid commune (k from 0) of the department: k + 1 moved past
// every unused number at or below it. The unused numbers ascend, so
// unused[i] - i never falls, and the unused numbers passed are those with
// unused[i] - i <= k + 1: a binary search finds how many.
int NthCommune(int department, int k) {
    const FrDepartmentRow &row = kFrDepartments[department];
    int low = 0;
    int high = row.unusedCount;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (row.unused[mid] - mid <= k + 1) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return k + 1 + low;
}

// Next valid commune of the department after (upwards) or before
// (downwards) the commune, cyclically in 1..highest: the first step brings a
// commune above highest back into 1..highest, and from there the search
// visits every number once, highest and 1 being neighbours. -1 when the
// department has no commune.
int NeighbourCommune(int department, int commune, bool upwards) {
    // Commune numbers are three digits, so highest is always below the room.
    const int m = std::min<int>(kFrDepartments[department].highest, kFrCommuneRoom - 1);
    if (m <= 0) return -1;
    const CommuneBits &valid = CommuneMap()[department];
    int start = (commune + (upwards ? 1 : m - 1)) % m;
    if (start == 0) start = m;
    if (upwards) {
        const int k = valid.FirstIn(start, m);
        return k >= 0 ? k : valid.FirstIn(1, start - 1);
    }
    const int k = valid.LastIn(1, start);
    return k >= 0 ? k : valid.LastIn(start + 1, m);
}

int SexDigit(kel_utf16 c) {
    return c == '1' || c == '2' || c == '7' || c == '8' ? c - '0' : -1;
}

int32_t InitCountryFR(ControlBlock *cb, void *room) {
    FranceState &state = StateAs<FranceState>(room);
    int32_t rc = BindColumn(cb, France(), "CheckColumnFR", "conversion block is NULL", nullptr);
    if (rc != 0) return rc;
    static constexpr struct {
        int16_t flag;
        uint32_t derived;
    } kSteps[] = {
        {VRAX_FLAG_FR_SEX, kFrSex},       {VRAX_FLAG_FR_YEAR, kFrYear},
        {VRAX_FLAG_FR_MONTH, kFrMonth},   {VRAX_FLAG_FR_DEPT, kFrDepartment},
        {VRAX_FLAG_FR_COMMUNE, kFrCommune},
    };
    uint32_t derived = 0;
    if (state.options == 0) {
        derived = kFrSex | kFrYear | kFrMonth | kFrCommune;
    } else {
        for (const auto &s : kSteps) {
            if (state.options & s.flag) derived |= s.derived;
        }
        if (derived == 0) {
            Report(cb, 0, NID_ERR_OPTIONS, "InitCountryFR", nullptr, {TokCountry(France())});
            return NID_ERR_OPTIONS;
        }
    }
    if (state.separator == NID_SEP_NOT_GIVEN) state.separator = NID_SEP_AS_SOURCE;
    switch (state.separator) {
        case NID_SEP_NONE: derived |= kFrSepNone; break;
        case NID_SEP_AS_SOURCE: break;
        case NID_SEP_DASH: derived |= kFrSepDash; break;
        case NID_SEP_SPACE: derived |= kFrSepSpace; break;
        default:
            Report(cb, 0, NID_ERR_SEPARATOR_CODE, "InitCountryFR", nullptr,
                   {TokInt16(&state.separator, VRAX_TOKID_SEP), TokCountry(France())});
            return NID_ERR_SEPARATOR_CODE;
    }
    state.derived = derived;
    return 0;
}

uint32_t DerivedFR(const void *state) { return StateAs<FranceState>(state).derived; }

// The 15 characters, with "-" or " " before the key when the options ask.
void Format(const kel_utf16 *number, uint32_t options, RowWork &work) {
    int n = 0;
    for (int i = 0; i < 13; ++i) work.out[n++] = number[i];
    if (options & kFrSepDash) {
        work.out[n++] = '-';
    } else if (options & kFrSepSpace) {
        work.out[n++] = ' ';
    }
    work.out[n++] = number[13];
    work.out[n++] = number[14];
    work.out[n] = 0;
    work.outLength = n;
}

// Reports code for the work string with the tokens France gives its source
// refusals: the source value, and the country for the form checks.
int32_t Refuse(RowWork &work, int32_t code, bool withCountry) {
    if (withCountry) {
        Report(work.cb, work.rowNumber, code, kRowFunction, nullptr,
               {TokSource(work.text), TokCountry(France())});
    } else {
        Report(work.cb, work.rowNumber, code, kRowFunction, nullptr, {TokSource(work.text)});
    }
    return code;
}

int32_t MaskFR(RowWork &work) {
    ControlBlock *cb = work.cb;
    kel_utf16 *w = work.text;
    if (work.length != kFrCanonicalLength && work.length != kFrCanonicalLength + 1) {
        Report(cb, work.rowNumber, NID_ERR_SOURCE_LENGTH, kRowFunction, nullptr,
               {TokSource(w), TokInt32(&work.length, VRAX_TOKID_SRCLEN), TokCountry(France())});
        return NID_ERR_SOURCE_LENGTH;
    }
    const bool asSource = work.StateOf<FranceState>().separator == NID_SEP_AS_SOURCE;
    if (work.length == kFrCanonicalLength + 1) {
        const kel_utf16 s = w[13];
        if (s != '-' && s != ' ') return Refuse(work, NID_ERR_SOURCE_SEPARATOR, true);
        if (asSource) work.options |= s == '-' ? kFrSepDash : kFrSepSpace;
        // The key moves to positions 14 and 15 (terminator included).
        std::memmove(w + 13, w + 14, 3 * sizeof(kel_utf16));
        work.length = kFrCanonicalLength;
    } else if (asSource) {
        work.options |= kFrSepNone;
    }
    for (int i = 0; i < kFrCanonicalLength; ++i) {
        if (i == 6 && (w[i] == 'a' || w[i] == 'b')) w[i] = kel::ToUpperW(w[i]);
        if (!IsDigit(w[i]) && !(i == 6 && (w[i] == 'A' || w[i] == 'B'))) {
            return Refuse(work, NID_ERR_SOURCE_CHARACTERS, true);
        }
    }
    if (SexDigit(w[0]) < 0) return Refuse(work, NID_ERR_FR_SEX, false);
    // A letter after a first digit other than 2 ("1A", "3B") is refused here
    // like any other invalid department.
    const int department = FrDepartmentOf(w[5], w[6]);
    if (department < 0) return Refuse(work, NID_ERR_FR_DEPARTMENT, false);
    if (department == kFrDept2A) work.options |= kFrMark2A;
    if (department == kFrDept2B) work.options |= kFrMark2B;
    const int month = (w[3] - '0') * 10 + (w[4] - '0');
    if (month < 1 || month > 12) return Refuse(work, NID_ERR_FR_MONTH, false);
    if (cb->flags & VRAX_FLAG_VALIDATE_INPUT) {
        const int commune = (w[7] - '0') * 100 + (w[8] - '0') * 10 + (w[9] - '0');
        if (!FrCommuneValid(department, commune)) return Refuse(work, NID_ERR_FR_COMMUNE, false);
        const int key = FrKey(w);
        if (key < 0) {
            Report(cb, work.rowNumber, NID_ERR_SOURCE_CONVERSION, kRowFunction,
                   "Error in source conversion", {TokCountry(France())});
            return NID_ERR_SOURCE_CONVERSION;
        }
        if (key != (w[13] - '0') * 10 + (w[14] - '0')) return Refuse(work, NID_ERR_FR_KEY, false);
    }
    kel_utf16 result[kFrCanonicalLength + 1] = {};
    const int32_t rc = MaskINSEE(w, work.StateOf<FranceState>().derived, result);
    if (rc != 0) {
        Report(cb, work.rowNumber, rc, kRowFunction, "Failed to mask MaskINSEE",
               {TokSource(w), TokCountry(France())});
        return rc;
    }
    Format(result, work.options, work);
    return 0;
}

int32_t RandomFR(RowWork &work) {
    kel_utf16 result[kFrCanonicalLength + 1] = {};
    const int32_t rc = RandomINSEE(result);
    if (rc != 0) {
        Report(work.cb, work.rowNumber, rc, kRowFunction, "Failed to mask RandomINSEE",
               {TokCountry(France())});
        return rc;
    }
    Format(result, work.options, work);
    return 0;
}

bool InvalidSourceFR(int32_t code) {
    return (code >= NID_ERR_SOURCE_CONVERSION && code <= NID_ERR_SOURCE_CHARACTERS) ||
           (code >= NID_ERR_FR_SEX && code <= NID_ERR_FR_KEY);
}

}  // namespace

int FrDepartmentOf(kel_utf16 first, kel_utf16 second) {
    if (first == '2' && second == 'A') return kFrDept2A;
    if (first == '2' && second == 'B') return kFrDept2B;
    if (!IsDigit(first) || !IsDigit(second)) return -1;
    const int d = (first - '0') * 10 + (second - '0');
    if (d < 1 || d == 20 || d == 96 || d > 97) return -1;
    return d;
}

bool FrCommuneValid(int department, int commune) {
    if (department < 0 || department >= kFrDepartmentCount) return false;
    if (commune < 1 || commune > kFrDepartments[department].highest) return false;
    return CommuneMap()[department].Test(commune);
}

int FrCommuneCount(int department) {
    if (department < 0 || department >= kFrDepartmentCount) return 0;
    return kFrDepartments[department].highest - kFrDepartments[department].unusedCount;
}

int FrKey(const kel_utf16 *first13) {
    kel_utf16 digits[13];
    std::memcpy(digits, first13, sizeof digits);
    if (digits[5] == '2' && (digits[6] == 'A' || digits[6] == 'B')) {
        // Corsica counts as 19 ("2A") and 18 ("2B").
        digits[5] = '1';
        digits[6] = digits[6] == 'A' ? '9' : '8';
    }
    uint64_t n = 0;
    for (kel_utf16 c : digits) {
        if (!IsDigit(c)) return -1;
        n = n * 10 + (c - '0');
    }
    return static_cast<int>(97 - n % 97);
}

int32_t MaskINSEE(const kel_utf16 *source, uint32_t options, kel_utf16 *result) {
    for (int i = 0; i < 13; ++i) {
        if (i != 6 && !IsDigit(source[i])) return NID_ERR_SOURCE_CONVERSION;
    }
    const int s = SexDigit(source[0]);
    if (s < 0) return NID_ERR_FR_SEX;
    const int y = (source[1] - '0') * 10 + (source[2] - '0');
    const int m = (source[3] - '0') * 10 + (source[4] - '0');
    const int d = FrDepartmentOf(source[5], source[6]);
    if (d < 0) return NID_ERR_FR_DEPARTMENT;
    const int c = (source[7] - '0') * 100 + (source[8] - '0') * 10 + (source[9] - '0');
    const int o[3] = {source[10] - '0', source[11] - '0', source[12] - '0'};

    int s2 = s;
    if (options & kFrSex) {
        const uint16_t *p = SeededPermutation4(static_cast<uint32_t>(m));
        s2 = p[s == 1 ? 0 : s == 2 ? 1 : s == 7 ? 2 : 3];
        if (s2 == 3) s2 = 7;
        if (s2 == 4) s2 = 8;
    }
    const int y2 = !(options & kFrYear) ? y : y % 2 == 0 ? (y + 2) % 100 : (y + 98) % 100;
    static constexpr int kMonthShift[3] = {1, 8, 4};
    const int m2 = (options & kFrMonth) ? (m + kMonthShift[y % 3]) % 12 + 1 : m;
    int d2 = d;
    if ((options & kFrDepartment) && d != 69 && d != 89) d2 = (d % 10) * 10 + d / 10;
    int c2 = c;
    // The department step alone keeps the commune while it is a commune of
    // the new department too; otherwise the commune moves as under the
    // commune step, so that the result names an existing commune.
    const bool strandedCommune =
        (options & kFrDepartment) && d2 != d && c >= 1 && !FrCommuneValid(d2, c);
    if ((options & kFrCommune) || strandedCommune) {
        if (c < 1) return NID_ERR_FR_COMMUNE;
        c2 = NeighbourCommune(d2, c, d % 2 == 0);
        if (c2 < 0) return NID_ERR_FR_NO_COMMUNE;
    }
    static constexpr int kOrderShift[3] = {3, 5, 7};
    const int b = kOrderShift[d % 3];
    int t[3];
    for (int i = 0; i < 3; ++i) t[i] = (o[i] + b + i) % 10;
    const uint16_t *p = kOrderPermutation[(t[0] + t[1] + t[2]) % 5];

    result[0] = static_cast<kel_utf16>('0' + s2);
    kel::PutDigits(static_cast<uint32_t>(y2), 2, result + 1);
    kel::PutDigits(static_cast<uint32_t>(m2), 2, result + 3);
    PutDepartment(d2, result + 5);
    kel::PutDigits(static_cast<uint32_t>(c2), 3, result + 7);
    for (int i = 0; i < 3; ++i) result[10 + i] = static_cast<kel_utf16>('0' + t[p[i] - 1]);
    return CompleteKey(result);
}

int32_t RandomINSEE(kel_utf16 *result) {
    Draws &draws = Draws::OfThisThread();
    static constexpr int kSexOfDraw[10] = {1, 1, 1, 1, 2, 2, 2, 2, 7, 8};
    const int s = kSexOfDraw[draws.Below(10)];
    const int y = static_cast<int>(draws.Below(100));
    const int m = static_cast<int>(draws.Below(12)) + 1;
    // Uniform over the 97 departments 0 to 97 without 96: the same
    // distribution as drawing below 98 again while 96 comes up, without a
    // loop.
    int d = static_cast<int>(draws.Below(97));
    if (d == 96) d = 97;
    // Uniform over the valid communes of the department: the same
    // distribution as drawing again until a valid commune comes up.
    const int count = FrCommuneCount(d);
    if (count <= 0) return NID_ERR_FR_NO_COMMUNE;
    const int c = NthCommune(d, static_cast<int>(draws.Below(static_cast<uint32_t>(count))));
    const uint32_t o = draws.Below(1000);

    result[0] = static_cast<kel_utf16>('0' + s);
    kel::PutDigits(static_cast<uint32_t>(y), 2, result + 1);
    kel::PutDigits(static_cast<uint32_t>(m), 2, result + 3);
    PutDepartment(d, result + 5);
    kel::PutDigits(static_cast<uint32_t>(c), 3, result + 7);
    kel::PutDigits(o, 3, result + 10);
    return CompleteKey(result);
}

const Country kCountryFrance = {
    .code = "FR",
    .name = "France",
    .rowFunction = kRowFunction,
    .initFailure = NID_ERR_FR_INIT,
    .workCapacity = 40,
    .dstConversionText = "Error in dest conversion",
    .operands = kOperands,
    .init = InitCountryFR,
    .derivedOptions = DerivedFR,
    .mask = MaskFR,
    .random = RandomFR,
    .invalidSource = InvalidSourceFR,
};

}  // namespace kel::nid
