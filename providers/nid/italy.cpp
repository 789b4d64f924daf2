// Italy country of the national identifier provider: codici fiscali of
// natural persons (name groups, birth date, place of birth, check
// character), written together or in four parts separated by "-" or " ".
#include "italy.h"

#include <cstddef>
#include <array>
#include <bitset>
#include <cstring>

#include "country.h"
#include "it_places.h"
#include "kel/common.h"
#include "nid_shared.h"

namespace kel::nid {

extern const Country kCountryItaly;  // defined at the end of this file

namespace {

// Per-instance state of Italy: its operands, filled before the
// initialisation, and what the initialisation derives from them.
struct ItalyState {
    int16_t options;    // VRAX_OPR_NID_IT_FLAGS: Italy options
    int16_t separator;  // VRAX_OPR_NID_IT_SEP: separator code
    uint32_t derived;
};

constexpr CountryOperand kOperands[] = {
    {{VRAX_OPR_NID_IT_FLAGS, kit::OperandKind::Flag, "VRAX_OPR_NID_IT_FLAGS"},
     offsetof(ItalyState, options)},
    {{VRAX_OPR_NID_IT_SEP, kit::OperandKind::Value, "VRAX_OPR_NID_IT_SEP"},
     offsetof(ItalyState, separator)},
};

constexpr char kMonths[] = "ABCDEHLMPRST";
constexpr char kSubstitution[] = "LMNPQRSTUV";
constexpr char kVowels[] = "AEIOU";
constexpr char kConsonants[] = "BCDFGHJKLMNPQRSTVWXYZ";
constexpr int kConsonantCount = 21;

// Values of the characters in odd positions for the check character, for
// the digits 0-9 and the letters A-Z alike (a digit counts as the letter of
// its index).
constexpr int kOddValues[26] = {1,  0,  5,  7,  9,  13, 15, 17, 19, 21, 2,  4,  18,
                                20, 11, 3,  6,  8,  12, 14, 16, 10, 22, 25, 24, 23};

// The values of each ASCII character for the check character, in odd and in
// even places (-1: not a letter or digit, skipped); lower-case letters count
// as their upper-case ones.
struct CheckValue {
    int8_t odd;
    int8_t even;
};
constexpr auto kCheckValues = [] {
    std::array<CheckValue, 128> values{};
    for (CheckValue &v : values) v = {-1, -1};
    for (int c = 0; c < 128; ++c) {
        int index = -1;
        if (c >= '0' && c <= '9') index = c - '0';
        if (c >= 'A' && c <= 'Z') index = c - 'A';
        if (c >= 'a' && c <= 'z') index = c - 'a';
        if (index >= 0) {
            values[c] = {static_cast<int8_t>(kOddValues[index]), static_cast<int8_t>(index)};
        }
    }
    return values;
}();

// Digit positions (0-based) in the order they are checked, with the row mark
// of their field.
constexpr struct {
    int position;
    uint32_t mark;
} kDigitPositions[7] = {
    {6, kItMarkYear},  {7, kItMarkYear},   {9, kItMarkDay},    {10, kItMarkDay},
    {12, kItMarkPlace}, {13, kItMarkPlace}, {14, kItMarkPlace},
};

constexpr const char *kRowFunction = "RBPNIDMaskIT";

const Country &Italy() { return kCountryItaly; }

// The place of each letter A-Z in a set of upper-case letters (-1: not in
// it), so that a look-up is one index instead of a scan of the set.
struct LetterPlaces {
    int8_t place[26];

    constexpr explicit LetterPlaces(const char *set) : place{} {
        for (int8_t &p : place) p = -1;
        for (int i = 0; set[i] != 0; ++i) place[set[i] - 'A'] = static_cast<int8_t>(i);
    }
};

constexpr LetterPlaces kMonthPlaces{kMonths};
constexpr LetterPlaces kSubstitutionPlaces{kSubstitution};
constexpr LetterPlaces kVowelPlaces{kVowels};
constexpr LetterPlaces kConsonantPlaces{kConsonants};
constexpr LetterPlaces kPlaceLetterPlaces{kItPlaceLetters};

// Place of c in the set, or -1.
inline int IndexIn(const LetterPlaces &set, kel_utf16 c) {
    return c >= 'A' && c <= 'Z' ? set.place[c - 'A'] : -1;
}

inline bool IsUpperLetter(kel_utf16 c) { return c >= 'A' && c <= 'Z'; }
inline kel_utf16 AsciiUpper(kel_utf16 c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
inline int Mod(int a, int n) { return ((a % n) + n) % n; }

// Value of a digit position: a digit, or the digit a substitution letter
// stands for; -1 otherwise.
int DigitValue(kel_utf16 c) { return IsDigit(c) ? c - '0' : IndexIn(kSubstitutionPlaces, c); }

// A two- or three-digit field read through the substitution letters; -1 when
// a character is neither.
int FieldValue(const kel_utf16 *at, int n) {
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const int d = DigitValue(at[i]);
        if (d < 0) return -1;
        value = value * 10 + d;
    }
    return value;
}

int MonthLength(int monthIndex, int year) {
    switch (kMonths[monthIndex]) {
        case 'B': return year % 4 == 0 ? 29 : 28;
        case 'D': case 'H': case 'P': case 'S': return 30;
        default: return 31;
    }
}

// A bit for every place code (letter index x 1000 + number) that is valid:
// a place letter, a number 1 to 999, not in the list of unassigned codes.
// Built once per process (thread-safe static initialisation).
constexpr int kItPlaceRoom = kItPlaceLetterCount * 1000;
const std::bitset<kItPlaceRoom> &PlaceMap() {
    static const std::bitset<kItPlaceRoom> map = [] {
        std::bitset<kItPlaceRoom> bits;
        for (int letter = 0; letter < kItPlaceLetterCount; ++letter) {
            for (int number = 1; number <= 999; ++number) bits.set(letter * 1000 + number);
        }
        for (const char *code : kItUnassignedPlaces) {
            const int letter = IndexIn(kPlaceLetterPlaces, static_cast<kel_utf16>(code[0]));
            int number = 0;
            bool digits = letter >= 0;
            for (int i = 1; i < 4 && digits; ++i) {
                digits = code[i] >= '0' && code[i] <= '9';
                number = number * 10 + (code[i] - '0');
            }
            if (digits) bits.reset(letter * 1000 + number);
        }
        return bits;
    }();
    return map;
}

bool PlaceValid(int letterIndex, int number) {
    if (letterIndex < 0 || letterIndex >= kItPlaceLetterCount || number < 1 || number > 999) {
        return false;
    }
    return PlaceMap().test(static_cast<size_t>(letterIndex * 1000 + number));
}

// Every valid place code as letter index x 1000 + number, ascending; built
// once per process (thread-safe static initialisation).
constexpr int kItValidPlaceCount = kItPlaceLetterCount * 999 - kItUnassignedCount;
const std::array<uint16_t, kItValidPlaceCount> &ValidPlaces() {
    static const std::array<uint16_t, kItValidPlaceCount> places = [] {
        std::array<uint16_t, kItValidPlaceCount> all{};
        int n = 0;
        for (int letter = 0; letter < kItPlaceLetterCount; ++letter) {
            for (int number = 1; number <= 999; ++number) {
                if (PlaceValid(letter, number) && n < kItValidPlaceCount) {
                    all[n++] = static_cast<uint16_t>(letter * 1000 + number);
                }
            }
        }
        return all;
    }();
    return places;
}

// A name group after its first vowel holds only "X" from its first
// non-vowel on.
bool NameGroupValid(const kel_utf16 *group) {
    bool vowel = false;
    bool tail = false;
    for (int i = 0; i < 3; ++i) {
        const kel_utf16 c = group[i];
        if (tail) {
            if (c != 'X') return false;
        } else if (IndexIn(kVowelPlaces, c) >= 0) {
            vowel = true;
        } else if (vowel) {
            if (c != 'X') return false;
            tail = true;
        }
    }
    return true;
}

// Shifts the letters of a name group by the shift value m: vowels stay
// vowels, consonants before the first vowel stay consonants, and the "X"
// after the vowels stays.
void ShiftNameGroup(kel_utf16 *group, int m) {
    int a = m;
    bool vowel = false;
    for (int i = 0; i < 3; ++i) {
        const int sign = i % 2 == 0 ? 1 : -1;
        const int v = IndexIn(kVowelPlaces, group[i]);
        if (v >= 0) {
            group[i] = static_cast<kel_utf16>(kVowels[Mod(v + 1 + sign * a, 5)]);
            vowel = true;
        } else if (!vowel) {
            const int k = IndexIn(kConsonantPlaces, group[i]);
            if (k >= 0) {
                group[i] = static_cast<kel_utf16>(kConsonants[Mod(k + 1 + sign * a, kConsonantCount)]);
            }
        }
        a += i + 1;
    }
}

int32_t InitCountryIT(ControlBlock *cb, void *room) {
    ItalyState &state = StateAs<ItalyState>(room);
    int32_t rc = BindColumn(cb, Italy(), "CheckColumnIT", "Conversion block is NULL", nullptr);
    if (rc != 0) return rc;
    uint32_t derived = 0;
    if (state.options == 0) {
        derived = kItBirth | kItPlace;
    } else {
        if (state.options & VRAX_FLAG_IT_NAMES) derived |= kItNames;
        if (state.options & VRAX_FLAG_IT_BIRTH) derived |= kItBirth;
        if (state.options & VRAX_FLAG_IT_PLACE) derived |= kItPlace;
        if (derived == 0) {
            Report(cb, 0, NID_ERR_OPTIONS, "InitCountryIT", "Invalid parts", {TokCountry(Italy())});
            return NID_ERR_OPTIONS;
        }
    }
    if (state.separator == NID_SEP_NOT_GIVEN) state.separator = NID_SEP_AS_SOURCE;
    switch (state.separator) {
        case NID_SEP_NONE: derived |= kItSepNone; break;
        case NID_SEP_AS_SOURCE: break;
        case NID_SEP_DASH: derived |= kItSepDash; break;
        case NID_SEP_SPACE: derived |= kItSepSpace; break;
        default:
            Report(cb, 0, NID_ERR_SEPARATOR_CODE, "InitCountryIT", "Invalid separator",
                   {TokInt16(&state.separator, VRAX_TOKID_SEP), TokCountry(Italy())});
            return NID_ERR_SEPARATOR_CODE;
    }
    state.derived = derived;
    return 0;
}

uint32_t DerivedIT(const void *state) { return StateAs<ItalyState>(state).derived; }

// The 16 characters, or the four parts 3-3-5-5 with " " or "-" between.
void Format(const kel_utf16 *code, uint32_t options, RowWork &work) {
    const kel_utf16 sep = (options & kItSepSpace) ? ' ' : (options & kItSepDash) ? '-' : 0;
    int n = 0;
    for (int i = 0; i < kItCodeLength; ++i) {
        if (sep != 0 && (i == 3 || i == 6 || i == 11)) work.out[n++] = sep;
        work.out[n++] = code[i];
    }
    work.out[n] = 0;
    work.outLength = n;
}

int32_t Refuse(RowWork &work, int32_t code) {
    Report(work.cb, work.rowNumber, code, kRowFunction, nullptr, {TokSource(work.text)});
    return code;
}

int32_t MaskIT(RowWork &work) {
    ControlBlock *cb = work.cb;
    kel_utf16 *w = work.text;
    if (work.length != kItCodeLength && work.length != kItCodeLength + 3) {
        Report(cb, work.rowNumber, NID_ERR_SOURCE_LENGTH, kRowFunction, nullptr,
               {TokSource(w), TokInt32(&work.length, VRAX_TOKID_SRCLEN), TokCountry(Italy())});
        return NID_ERR_SOURCE_LENGTH;
    }
    const bool asSource = work.StateOf<ItalyState>().separator == NID_SEP_AS_SOURCE;
    if (work.length == kItCodeLength + 3) {
        const kel_utf16 s = w[3];
        if ((s != '-' && s != ' ') || w[7] != s || w[13] != s) {
            Report(cb, work.rowNumber, NID_ERR_SOURCE_SEPARATOR, kRowFunction, nullptr,
                   {TokSource(w), TokCountry(Italy())});
            return NID_ERR_SOURCE_SEPARATOR;
        }
        if (asSource) work.options |= s == '-' ? kItSepDash : kItSepSpace;
        int n = 0;
        for (int i = 0; i < work.length; ++i) {
            if (i != 3 && i != 7 && i != 13) w[n++] = w[i];
        }
        w[n] = 0;
        work.length = n;
    } else if (asSource) {
        work.options |= kItSepNone;
    }
    for (int i = 0; i < kItCodeLength; ++i) w[i] = AsciiUpper(w[i]);
    for (int i = 0; i < 6; ++i) {
        if (!IsUpperLetter(w[i])) return Refuse(work, NID_ERR_IT_NAME_LETTERS);
    }
    uint32_t marks = 0;
    int32_t rc = CheckDigitPositions(w, &marks);
    if (rc != 0) return Refuse(work, rc);
    work.options |= marks;
    rc = ValidateCF(cb, w, work.options);
    if (rc == NID_ERR_IT_BIRTH_DATE && IndexIn(kMonthPlaces, w[8]) < 0) {
        // ValidateCF leaves a month letter outside the table unreported;
        // the row still gets its error record.
        Report(cb, work.rowNumber, rc, kRowFunction, "Invalid birth date", {TokSource(w)});
    }
    if (rc != 0) return rc;
    if ((cb->flags & VRAX_FLAG_VALIDATE_INPUT) && ItCheckCharacter(w) != w[15]) {
        return Refuse(work, NID_ERR_IT_CHECK);
    }
    kel_utf16 result[kItCodeLength + 1] = {};
    rc = MaskCF(w, result, work.options);
    if (rc != 0) {
        Report(cb, work.rowNumber, rc, kRowFunction, "Failed to mask MaskCF", {TokSource(w)});
        return rc;
    }
    Format(result, work.options, work);
    return 0;
}

int32_t RandomIT(RowWork &work) {
    kel_utf16 result[kItCodeLength + 1] = {};
    RandomCF(result);
    Format(result, work.options, work);
    return 0;
}

bool InvalidSourceIT(int32_t code) {
    return (code >= NID_ERR_SOURCE_CONVERSION && code <= NID_ERR_SOURCE_CHARACTERS) ||
           (code >= NID_ERR_IT_NAME_LETTERS && code <= NID_ERR_IT_CHECK);
}

}  // namespace

bool ItPlaceValid(const kel_utf16 *code) {
    const int letter = IndexIn(kPlaceLetterPlaces, AsciiUpper(code[0]));
    for (int i = 1; i < 4; ++i) {
        if (!IsDigit(code[i])) return false;
    }
    const int number = (code[1] - '0') * 100 + (code[2] - '0') * 10 + (code[3] - '0');
    return PlaceValid(letter, number);
}

int32_t CheckDigitPositions(const kel_utf16 *code, uint32_t *marks) {
    bool substituted = false;
    for (const auto &p : kDigitPositions) {
        const kel_utf16 c = code[p.position];
        if (IsDigit(c)) {
            // Substitution letters replace digits from the right: a digit
            // after one is out of place.
            if (substituted) return NID_ERR_IT_SUBSTITUTION;
            continue;
        }
        if (!IsUpperLetter(c)) return NID_ERR_IT_CHARACTERS;
        if (IndexIn(kSubstitutionPlaces, c) < 0) return NID_ERR_IT_SUBSTITUTION;
        substituted = true;
        *marks |= p.mark;
    }
    if (!IsUpperLetter(code[8]) || !IsUpperLetter(code[11])) return NID_ERR_IT_CHARACTERS;
    return 0;
}

int32_t ValidateCF(ControlBlock *cb, const kel_utf16 *code, uint32_t) {
    const char *function = "ValidateCF";
    if (!NameGroupValid(code)) {
        Report(cb, 0, NID_ERR_IT_SURNAME, function, nullptr, {TokSource(code)});
        return NID_ERR_IT_SURNAME;
    }
    if (!NameGroupValid(code + 3)) {
        Report(cb, 0, NID_ERR_IT_FIRST_NAME, function, nullptr, {TokSource(code)});
        return NID_ERR_IT_FIRST_NAME;
    }
    // The digit fields are read through the substitution letters; a field
    // without row mark holds digits only, so reading every field that way
    // gives the same values.
    int day = FieldValue(code + 9, 2);
    const int year = FieldValue(code + 6, 2);
    if (day > 40) day -= 40;
    const int month = IndexIn(kMonthPlaces, code[8]);
    if (month < 0) return NID_ERR_IT_BIRTH_DATE;
    if (day < 1 || year < 0 || day > MonthLength(month, year)) {
        Report(cb, 0, NID_ERR_IT_BIRTH_DATE, function, "Invalid birth date", {TokSource(code)});
        return NID_ERR_IT_BIRTH_DATE;
    }
    if (!PlaceValid(IndexIn(kPlaceLetterPlaces, code[11]), FieldValue(code + 12, 3))) {
        Report(cb, 0, NID_ERR_IT_PLACE, function, "Invalid region code", {TokSource(code)});
        return NID_ERR_IT_PLACE;
    }
    return 0;
}

kel_utf16 ItCheckCharacter(const kel_utf16 *code) {
    int sum = 0;
    int place = 0;  // counts the letters and digits only
    for (int i = 0; i < kItCodeLength - 1; ++i) {
        const kel_utf16 c = code[i];
        if (c >= 128 || kCheckValues[c].odd < 0) continue;
        sum += place % 2 == 0 ? kCheckValues[c].odd : kCheckValues[c].even;
        ++place;
    }
    return static_cast<kel_utf16>('A' + sum % 26);
}

int32_t MaskCF(const kel_utf16 *code, kel_utf16 *result, uint32_t options, int maxPlaceMoves) {
    const int year = FieldValue(code + 6, 2);
    int day = FieldValue(code + 9, 2);
    const int month = IndexIn(kMonthPlaces, code[8]) + 1;  // 1-based
    int letter = IndexIn(kPlaceLetterPlaces, code[11]);
    int number = FieldValue(code + 12, 3);
    if (year < 0 || day < 0 || number < 0) return NID_ERR_IT_SUBSTITUTION;
    if (month < 1) return NID_ERR_IT_BIRTH_DATE;
    if (letter < 0) return NID_ERR_IT_PLACE;
    const bool female = day >= 40;
    if (female) day -= 40;
    const int n = number + 1000 * (code[11] - 64);

    std::memcpy(result, code, kItCodeLength * sizeof(kel_utf16));
    if (options & kItNames) {
        ShiftNameGroup(result, month);
        ShiftNameGroup(result + 3, month);
    }
    int year2 = year;
    int monthIndex = month - 1;
    int day2 = day;
    if (options & kItBirth) {
        year2 = (year + 2 * n + 1) % 100;
        monthIndex = (month + 2 * n) % 12;
        day2 = (day + 2 * n + 1) % MonthLength(monthIndex, year2) + 1;
    }
    if (female) day2 += 40;
    if (options & kItPlace) {
        const int c = year2 == 0 ? 100 : year2;
        int moves = 0;
        do {
            if (++moves > maxPlaceMoves) return NID_ERR_IT_NO_PLACE;
            letter = (letter + c) % kItPlaceLetterCount;
            number -= 3 * c + 7;
            while (number < 1) number += 999;
        } while (!PlaceValid(letter, number));
    }
    kel::PutDigits(static_cast<uint32_t>(year2), 2, result + 6);
    result[8] = static_cast<kel_utf16>(kMonths[monthIndex]);
    kel::PutDigits(static_cast<uint32_t>(day2), 2, result + 9);
    result[11] = static_cast<kel_utf16>(kItPlaceLetters[letter]);
    kel::PutDigits(static_cast<uint32_t>(number), 3, result + 12);
    if (options & (kItMarkDay | kItMarkYear | kItMarkPlace)) {
        // The result carries substitution letters where the source does,
        // from the right up to the source's first digit.
        for (int i = 6; i >= 0; --i) {
            const int position = kDigitPositions[i].position;
            if (IndexIn(kSubstitutionPlaces, code[position]) < 0) break;
            result[position] = static_cast<kel_utf16>(kSubstitution[result[position] - '0']);
        }
    }
    result[15] = ItCheckCharacter(result);
    result[kItCodeLength] = 0;
    return 0;
}

int32_t RandomCF(kel_utf16 *result) {
    Draws &draws = Draws::OfThisThread();
    for (int group = 0; group < 2; ++group) {
        kel_utf16 *g = result + 3 * group;
        bool vowel = false;
        for (int i = 0; i < 3; ++i) {
            if (!vowel) {
                g[i] = static_cast<kel_utf16>('A' + draws.Below(26));
                vowel = IndexIn(kVowelPlaces, g[i]) >= 0;
                continue;
            }
            const uint32_t x = draws.Below(6);
            if (x < 5) {
                g[i] = static_cast<kel_utf16>(kVowels[x]);
            } else {
                for (int k = i; k < 3; ++k) g[k] = 'X';
                break;
            }
        }
    }
    const int year = static_cast<int>(draws.Below(99));
    const int month = static_cast<int>(draws.Below(12));
    int day = static_cast<int>(draws.Below(static_cast<uint32_t>(MonthLength(month, year)))) + 1;
    if (draws.Below(2) == 1) day += 40;
    // Uniform over the valid place codes: the same distribution as drawing a
    // letter and a number again until they form a valid code, without a loop.
    const uint16_t place = ValidPlaces()[draws.Below(kItValidPlaceCount)];
    kel::PutDigits(static_cast<uint32_t>(year), 2, result + 6);
    result[8] = static_cast<kel_utf16>(kMonths[month]);
    kel::PutDigits(static_cast<uint32_t>(day), 2, result + 9);
    result[11] = static_cast<kel_utf16>(kItPlaceLetters[place / 1000]);
    kel::PutDigits(static_cast<uint32_t>(place % 1000), 3, result + 12);
    result[15] = ItCheckCharacter(result);
    result[kItCodeLength] = 0;
    return 0;
}

const Country kCountryItaly = {
    .code = "IT",
    .name = "Italy",
    .rowFunction = kRowFunction,
    .initFailure = NID_ERR_IT_INIT,
    .workCapacity = 46,
    .dstConversionText = "Error in dest conversion",
    .operands = kOperands,
    .init = InitCountryIT,
    .derivedOptions = DerivedIT,
    .mask = MaskIT,
    .random = RandomIT,
    .invalidSource = InvalidSourceIT,
};

}  // namespace kel::nid
