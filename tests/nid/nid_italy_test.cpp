// Italy: the place codes, the check character, ValidateCF, MaskCF and
// RandomCF properties, and the row routine through the framework.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "it_places.h"
#include "italy.h"
#include "kel_host.h"
#include "nid_test_util.h"

using namespace nidtest;

namespace {

// Index d holds the letter that stands for digit d, so 5 is written R and 2 is written N.
const std::string kSubstitution = "LMNPQRSTUV";
// Year at 6 and 7, day at 9 and 10, and the place's three digits at 12 to 14. Position 8 holds the
// month letter and 11 the place letter.
const int kDigitPositions[7] = {6, 7, 9, 10, 12, 13, 14};

// The check character computed independently over the first 15 characters.
char CheckOf(const std::string &code) {
    // Characters at even indexes count by this table, looked up by the same 0-to-25 index that odd
    // indexes add directly.
    static const int kOdd[26] = {1,  0,  5,  7,  9,  13, 15, 17, 19, 21, 2,  4,  18,
                                 20, 11, 3,  6,  8,  12, 14, 16, 10, 22, 25, 24, 23};
    int sum = 0;
    for (int i = 0; i < 15; ++i) {
        const char c = code[i];
        // Digits and letters share indexes, so '0' counts like 'A' and '9' like 'J'. Only the
        // first 15 characters are read.
        const int index = c >= '0' && c <= '9' ? c - '0' : c - 'A';
        sum += i % 2 == 0 ? kOdd[index] : index;
    }
    // The sum modulo 26 picks the check letter from A to Z.
    return static_cast<char>('A' + sum % 26);
}

std::string WithCheck(const std::string &first15) { return first15 + CheckOf(first15); }

// Structure (positions, name groups, date, place) and check character.
bool CfValid(const std::string &code) {
    // Length is tested first, so the checks below always see 16 characters. The && chain stops at
    // the first failure, so ValidateCF only runs once the digit positions have passed.
    if (code.size() != 16) return false;
    const kelhost::U16 w = kelhost::u16(code);
    uint32_t marks = 0;
    return nid::CheckDigitPositions(kelhost::w(w), &marks) == 0 &&
           nid::ValidateCF(nullptr, kelhost::w(w), marks) == 0 && CheckOf(code) == code[15];
}

// The return of CheckDigitPositions is dropped and the check character is not compared, so only
// ValidateCF's code comes back. ValidateCF below gives each case its right check, so only the
// structure decides.
int32_t Validate(const std::string &code) {
    const kelhost::U16 w = kelhost::u16(code);
    uint32_t marks = 0;
    nid::CheckDigitPositions(kelhost::w(w), &marks);
    return nid::ValidateCF(nullptr, kelhost::w(w), marks);
}

std::string Mask(const std::string &code, uint32_t options, int maxMoves = nid::kItMaxPlaceMoves,
                 int32_t *rc = nullptr) {
    const kelhost::U16 w = kelhost::u16(code);
    uint32_t marks = 0;
    nid::CheckDigitPositions(kelhost::w(w), &marks);
    kel_utf16 out[17] = {};
    // The marks from CheckDigitPositions are ORed into the options, so MaskCF knows which
    // positions hold substitution letters. maxMoves bounds the place search.
    const int32_t r = nid::MaskCF(kelhost::w(w), out, options | marks, maxMoves);
    if (rc) *rc = r;
    return r == 0 ? kelhost::utf8(out) : "!" + std::to_string(r);
}

std::string Random() {
    kel_utf16 out[17] = {};
    EXPECT_EQ(nid::RandomCF(out), 0);
    return kelhost::utf8(out);
}

// The code with its last n digit positions written as substitution letters.
std::string Substituted(const std::string &code, int n) {
    std::string s = code;
    for (int i = 0; i < n; ++i) {
        // Positions are taken from the end. With n = 2, RSSMRA85T10A562S has its '2' at 14 turned
        // into N and its '6' at 13 into S, then a new check character is appended.
        const int p = kDigitPositions[6 - i];
        s[p] = kSubstitution[s[p] - '0'];
    }
    return WithCheck(s.substr(0, 15));
}

bool HasPlace(const std::string &code) {
    // Positions 11 to 14 hold the place letter and its three digits.
    const kelhost::U16 w = kelhost::u16(code.substr(11, 4));
    return nid::ItPlaceValid(kelhost::w(w));
}

NidSetup Italy(std::vector<std::pair<uint16_t, int32_t>> params = {}, int32_t flags = 0) {
    return CountrySetup("IT", std::move(params), flags);
}

}  // namespace

TEST(NidItTable, UnassignedCodesPerLetter) {
    std::map<char, int> counts;
    // Codes are counted by their first letter. The twelve letters are A to I, L, M and Z.
    for (const auto &code : nid::kItUnassignedPlaces) ++counts[code[0]];
    const std::map<char, int> expected = {{'A', 191}, {'B', 213}, {'C', 216}, {'D', 218},
                                          {'E', 210}, {'F', 196}, {'G', 189}, {'H', 224},
                                          {'I', 224}, {'L', 213}, {'M', 794}, {'Z', 789}};
    EXPECT_EQ(counts, expected);
    // The list is ordered: A002 comes first, A011 fourth and Z999 last.
    EXPECT_EQ(std::string(nid::kItUnassignedPlaces[0]), "A002");
    EXPECT_EQ(std::string(nid::kItUnassignedPlaces[3]), "A011");
    EXPECT_EQ(std::string(nid::kItUnassignedPlaces[nid::kItUnassignedCount - 1]), "Z999");
    const struct {
        const char *code;
        bool valid;
    } cases[] = {{"A001", true},  {"a001", true},  {"H501", true},  {"Z100", true},
                 {"z729", true},  {"A002", false}, {"A000", false}, {"Z136", false},
                 {"Z306", false}, {"Z999", false}, {"K001", false}, {"A01X", false}};
    // Lower-case letters are accepted. Unassigned codes, the number 000, the letter K and a
    // non-digit are refused.
    for (const auto &c : cases) {
        const kelhost::U16 w = kelhost::u16(c.code);
        EXPECT_EQ(nid::ItPlaceValid(kelhost::w(w)), c.valid) << c.code;
    }
}

TEST(NidItNumbers, CheckCharacter) {
    // The last code carries N in place of 2, and its check character is computed over the letter
    // as written.
    for (const char *code : {"RSSMRA85T10A562S", "BNCGNN80A41H501X", "RSSMRA85T10A56NH"}) {
        const kelhost::U16 w = kelhost::u16(code);
        EXPECT_EQ(nid::ItCheckCharacter(kelhost::w(w)), code[15]) << code;
    }
}

TEST(NidItNumbers, ValidateCF) {
    const struct {
        const char *first15;
        int32_t rc;
    } cases[] = {
        {"RSSMRA85T10A562", 0},
        {"AUXIEX85T10H501", 0},                 // vowels, then "X"
        {"ROSMRA85T10H501", NID_ERR_IT_SURNAME},  // a consonant after the vowel
        {"RSSAXI85T10H501", NID_ERR_IT_FIRST_NAME},
        {"RSSMRA83B29H501", NID_ERR_IT_BIRTH_DATE},  // 29 February 1983
        {"RSSMRA84B29H501", 0},
        {"RSSMRA84B30H501", NID_ERR_IT_BIRTH_DATE},
        {"RSSMRA85D31H501", NID_ERR_IT_BIRTH_DATE},  // 31 April
        {"RSSMRA85T41H501", 0},                      // a woman born on the 1st
        {"RSSMRA85T72H501", NID_ERR_IT_BIRTH_DATE},
        {"RSSMRA85T00H501", NID_ERR_IT_BIRTH_DATE},
        {"RSSMRA85F10H501", NID_ERR_IT_BIRTH_DATE},  // no month F
        {"RSSMRA85T10A002", NID_ERR_IT_PLACE},
        {"RSSMRA85T10A000", NID_ERR_IT_PLACE},
        {"RSSMRA85T10H5LM", 0},                      // H501 with substitution letters
    };
    // Day 41 is a woman's 1st, because women's days carry 40 more. Day 72 would mean a woman's
    // 32nd, so it is refused.
    for (const auto &c : cases) EXPECT_EQ(Validate(WithCheck(c.first15)), c.rc) << c.first15;
}

TEST(NidItNumbers, DigitPositions) {
    const struct {
        const char *code;
        int32_t rc;
        uint32_t marks;
    } cases[] = {
        {"RSSMRA85T10A562S", 0, 0},
        {"RSSMRA85T10A56NH", 0, nid::kItMarkPlace},
        {"RSSMRAUVTMLAQSNH", 0, nid::kItMarkPlace | nid::kItMarkDay | nid::kItMarkYear},
        {"RSSMRAU5T10A562S", NID_ERR_IT_SUBSTITUTION, 0},  // a digit after a substitution letter
        {"RSSMRA85T10A56AS", NID_ERR_IT_SUBSTITUTION, 0},  // A stands for no digit
        {"RSSMRA85T1*A562S", NID_ERR_IT_CHARACTERS, 0},
        {"RSSMRA8511*A562S", NID_ERR_IT_CHARACTERS, 0},
        {"RSSMRA85T1015625", NID_ERR_IT_CHARACTERS, 0},    // a digit as place letter
    };
    // Marks name the groups holding substitution letters: UV, ML and QSN in the third case set the
    // year, day and place marks. On a refusal the marks are not compared.
    for (const auto &c : cases) {
        const kelhost::U16 w = kelhost::u16(c.code);
        uint32_t marks = 0;
        EXPECT_EQ(nid::CheckDigitPositions(kelhost::w(w), &marks), c.rc) << c.code;
        if (c.rc == 0) {
            EXPECT_EQ(marks, c.marks) << c.code;
        }
    }
}

TEST(NidItNumbers, MaskingSteps) {
    const std::string src = "RSSMRA85T10A562S";
    // Names occupy 0 to 5, the birth 6 to 10 and the place 11 to 14. Each step must change its own
    // group and leave the others.
    const std::string names = Mask(src, nid::kItNames);
    EXPECT_NE(names.substr(0, 6), src.substr(0, 6));
    EXPECT_EQ(names.substr(6, 9), src.substr(6, 9));
    const std::string birth = Mask(src, nid::kItBirth);
    EXPECT_EQ(birth.substr(0, 6), src.substr(0, 6));
    EXPECT_NE(birth.substr(6, 5), src.substr(6, 5));
    EXPECT_EQ(birth.substr(11, 4), src.substr(11, 4));
    const std::string place = Mask(src, nid::kItPlace);
    EXPECT_EQ(place.substr(0, 11), src.substr(0, 11));
    EXPECT_NE(place.substr(11, 4), src.substr(11, 4));
    for (const std::string &r : {names, birth, place}) EXPECT_TRUE(CfValid(r)) << r;
    // A woman stays a woman.
    const std::string woman = Mask("BNCGNN80A41H501X", nid::kItBirth | nid::kItPlace);
    // Day 41 must stay above 40 after the birth step, so the sex carried by the day survives.
    EXPECT_GT(std::stoi(woman.substr(9, 2)), 40) << woman;
}

TEST(NidItNumbers, MaskedCodesAreValidAndKeepTheirSubstitutions) {
    std::set<std::string> distinct;
    for (int i = 0; i < 2000; ++i) {
        const std::string random = Random();
        ASSERT_TRUE(CfValid(random)) << random;
        // i % 8 gives 0 to 7 substituted positions, so every count from none to all seven is
        // masked.
        const std::string src = Substituted(random, i % 8);
        ASSERT_TRUE(CfValid(src)) << src;
        for (uint32_t options : {nid::kItBirth | nid::kItPlace, nid::kItNames | nid::kItBirth | nid::kItPlace,
                                 static_cast<uint32_t>(nid::kItNames), static_cast<uint32_t>(nid::kItPlace)}) {
            const std::string r = Mask(src, options);
            ASSERT_TRUE(CfValid(r)) << src << " -> " << r << " options " << options;
            EXPECT_EQ(Mask(src, options), r);
            // Each digit position must keep its kind: a substitution letter stays a letter and a
            // digit stays a digit.
            for (int p : kDigitPositions) {
                EXPECT_EQ(kSubstitution.find(r[p]) != std::string::npos,
                          kSubstitution.find(src[p]) != std::string::npos)
                    << src << " -> " << r;
            }
        }
        distinct.insert(Mask(src, nid::kItBirth | nid::kItPlace));
    }
    // Fewer than 100 of the 2000 results may coincide.
    EXPECT_GT(distinct.size(), 1900u);
}

// The place search ends on a valid code from every year (the step size) and
// a sample of start places; with a bound of one move it gives up with 4512
// where the first move lands on an unassigned code.
TEST(NidItNumbers, PlaceSearchEndsAndIsBounded) {
    int givenUp = 0;
    for (int year = 0; year < 100; ++year) {
        // k runs over 12 letters times 999 numbers in steps of 37. k / 999 picks the letter and k
        // % 999 + 1 the number, so k = 999 gives the second letter with 001.
        for (int k = 0; k < 12 * 999; k += 37) {
            char first15[16];
            std::snprintf(first15, sizeof first15, "RSSMRA%02dT10%c%03d", year,
                          nid::kItPlaceLetters[k / 999], k % 999 + 1);
            const std::string src = WithCheck(first15);
            // Unassigned start places are skipped, because the source itself must be valid.
            if (!HasPlace(src)) continue;
            int32_t rc = -1;
            const std::string r = Mask(src, nid::kItPlace, nid::kItMaxPlaceMoves, &rc);
            ASSERT_EQ(rc, 0) << src;
            ASSERT_TRUE(HasPlace(r)) << src << " -> " << r;
            // The same source with a bound of one move either succeeds or gives up, and only the
            // give-ups are counted.
            Mask(src, nid::kItPlace, 1, &rc);
            if (rc == NID_ERR_IT_NO_PLACE) ++givenUp;
        }
    }
    EXPECT_GT(givenUp, 0);
}

TEST(NidItNumbers, RandomCodesAreValid) {
    std::set<char> letters;
    int women = 0;
    for (int i = 0; i < 10000; ++i) {
        const std::string r = Random();
        ASSERT_TRUE(CfValid(r)) << r;
        // Position 11 is the place letter, and all 12 letters must appear. Women's days exceed 40,
        // and their share must fall between 40 and 60 percent.
        letters.insert(r[11]);
        women += std::stoi(r.substr(9, 2)) > 40;
    }
    EXPECT_EQ(letters.size(), 12u);
    EXPECT_GT(women, 4000);
    EXPECT_LT(women, 6000);
}

class NidIt : public FrameworkTest {};

TEST_F(NidIt, SeparatorsAndCase) {
    const std::string src = "RSSMRA85T10A562S";
    const std::string dashed = "RSS-MRA-85T10-A562S";
    const std::string r = MaskOne(dashed, Italy());
    ASSERT_EQ(r.size(), 19u) << r;
    // Dashes sit at 3, 7 and 13 in the 19-character form. Dropping them must give a valid code
    // equal to what the undashed source masks to.
    EXPECT_TRUE(r[3] == '-' && r[7] == '-' && r[13] == '-') << r;
    const std::string together = r.substr(0, 3) + r.substr(4, 3) + r.substr(8, 5) + r.substr(14);
    EXPECT_TRUE(CfValid(together)) << r;
    EXPECT_EQ(MaskOne(dashed, Italy({{VRAX_OPR_NID_IT_SEP, NID_SEP_NONE}})), together);
    EXPECT_EQ(MaskOne(src, Italy()), together);
    // A lower-case source with spaces masks to the same letters in upper case, with spaces at the
    // same places.
    EXPECT_EQ(MaskOne("rss mra 85t10 a562s", Italy()),
              together.substr(0, 3) + " " + together.substr(3, 3) + " " + together.substr(6, 5) +
                  " " + together.substr(11));
    // NID_SEP_DASH on an undashed source gives the same text as masking the dashed one.
    EXPECT_EQ(MaskOne(src, Italy({{VRAX_OPR_NID_IT_SEP, NID_SEP_DASH}})), r);
}

TEST_F(NidIt, OptionsChooseTheSteps) {
    const std::string src = "RSSMRA85T10A562S";
    const std::string byDefault = MaskOne(src, Italy());
    // By default the names stay while the birth and place change, and VRAX_FLAG_IT_NAMES alone
    // does the reverse.
    EXPECT_EQ(byDefault.substr(0, 6), "RSSMRA");
    EXPECT_NE(byDefault.substr(6, 9), src.substr(6, 9));
    const std::string names = MaskOne(src, Italy({{VRAX_OPR_NID_IT_FLAGS, VRAX_FLAG_IT_NAMES}}));
    EXPECT_NE(names.substr(0, 6), "RSSMRA");
    EXPECT_EQ(names.substr(6, 9), src.substr(6, 9));
    EXPECT_TRUE(CfValid(names)) << names;
    // Substitution letters in positions 14 and 15 stay letters.
    const std::string omocodia = MaskOne(Substituted(src, 2), Italy());
    EXPECT_TRUE(CfValid(omocodia)) << omocodia;
    EXPECT_NE(kSubstitution.find(omocodia[13]), std::string::npos) << omocodia;
    EXPECT_NE(kSubstitution.find(omocodia[14]), std::string::npos) << omocodia;
    // The place's first digit was not substituted in the source, so it must stay a digit.
    EXPECT_TRUE(omocodia[12] >= '0' && omocodia[12] <= '9') << omocodia;
}

TEST_F(NidIt, SourceRefusals) {
    const struct {
        std::string source;
        int32_t flags;
        int32_t status;
    } cases[] = {
        {"RSSMRA85T10A562", 0, NID_ERR_SOURCE_LENGTH},
        {"RSS-MRA-85T10 A562S", 0, NID_ERR_SOURCE_SEPARATOR},
        {"RSS.MRA.85T10.A562S", 0, NID_ERR_SOURCE_SEPARATOR},
        {"RS5MRA85T10A562S", 0, NID_ERR_IT_NAME_LETTERS},
        {"RSSMRAU5T10A562S", 0, NID_ERR_IT_SUBSTITUTION},
        {"RSSMRA85T1*A562S", 0, NID_ERR_IT_CHARACTERS},
        {WithCheck("ROSMRA85T10H501"), 0, NID_ERR_IT_SURNAME},
        {WithCheck("RSSAXI85T10H501"), 0, NID_ERR_IT_FIRST_NAME},
        {WithCheck("RSSMRA83B29H501"), 0, NID_ERR_IT_BIRTH_DATE},
        {WithCheck("RSSMRA85F10H501"), 0, NID_ERR_IT_BIRTH_DATE},
        {WithCheck("RSSMRA85T10A002"), 0, NID_ERR_IT_PLACE},
        {WithCheck("RSSMRA85T10A000"), 0, NID_ERR_IT_PLACE},
        {"RSSMRA85T10A562X", 0, 0},
        {"RSSMRA85T10A562X", VRAX_FLAG_VALIDATE_INPUT, NID_ERR_IT_CHECK},
        {"RSSMRA85T10A562S", VRAX_FLAG_VALIDATE_INPUT, 0},
    };
    // Each source is one row. Mixing dash and space, or using dots, is a separator refusal, and a
    // wrong check character passes unless VRAX_FLAG_VALIDATE_INPUT is set.
    for (const auto &c : cases) {
        std::vector<kelhost::Err> errors;
        const Outcome o = RunRows({c.source}, Italy({}, c.flags), VRAX_METHOD_DEFAULT, nullptr,
                                  &errors)[0];
        EXPECT_EQ(o.status, c.status) << c.source;
        EXPECT_EQ(o.failed, c.status != 0) << c.source;
        if (c.status != 0) {
            // Every refusal leaves an error record, a month letter outside
            // the table included.
            ASSERT_FALSE(errors.empty()) << c.source;
            EXPECT_EQ(errors.back().code, c.status) << c.source;
        }
    }
    // With VRAX_FLAG_IGNORE_INVALID the name error is still reported, but the row is not failed
    // and the source comes back unchanged.
    const Outcome kept = RunRows({"RS5MRA85T10A562S"}, Italy({}, VRAX_FLAG_IGNORE_INVALID))[0];
    EXPECT_EQ(kept.status, NID_ERR_IT_NAME_LETTERS);
    EXPECT_FALSE(kept.failed);
    EXPECT_EQ(kept.text, "RS5MRA85T10A562S");
}

TEST_F(NidIt, InitialisationRefusals) {
    const struct {
        uint16_t id;
        int32_t value;
        int32_t code;
    } cases[] = {
        {VRAX_OPR_NID_IT_SEP, NID_SEP_DOT, NID_ERR_SEPARATOR_CODE},
        {VRAX_OPR_NID_IT_FLAGS, 8, NID_ERR_OPTIONS},
    };
    for (const auto &c : cases) {
        // Each bad parameter, a dot separator or 8 as flags, raises its own code once and the
        // Italy initialisation error once.
        const std::vector<kelhost::Err> errors = InitErrors(Italy({{c.id, c.value}}));
        EXPECT_EQ(CountCode(errors, c.code), 1) << c.value;
        EXPECT_EQ(CountCode(errors, NID_ERR_IT_INIT), 1) << c.value;
    }
}

TEST_F(NidIt, RandomValuesThroughTheFramework) {
    NidSetup s = Italy({{VRAX_OPR_NID_IT_SEP, NID_SEP_SPACE}});
    s.method = VRAX_METHOD_RANDOM;
    // Every random row with the space separator has 19 characters, spaces at 3, 7 and 13, and is a
    // valid code once they are dropped.
    for (const Outcome &o : RunRows(std::vector<std::string>(200, ""), s)) {
        ASSERT_EQ(o.status, 0);
        ASSERT_EQ(o.text.size(), 19u) << o.text;
        EXPECT_TRUE(o.text[3] == ' ' && o.text[7] == ' ' && o.text[13] == ' ') << o.text;
        const std::string t = o.text.substr(0, 3) + o.text.substr(4, 3) + o.text.substr(8, 5) +
                              o.text.substr(14);
        EXPECT_TRUE(CfValid(t)) << o.text;
    }
}
