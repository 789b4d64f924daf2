// France: the department table, MaskINSEE and RandomINSEE properties, and
// the row routine through the framework.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "fr_communes.h"
#include "france.h"
#include "kel_host.h"
#include "nid_test_util.h"

using namespace nidtest;

namespace {

// The key computed independently: Corsica counts as 19 ("2A") and 18 ("2B").
std::string WithKey(const std::string &first13) {
    std::string digits = first13;
    // Positions 5 and 6 hold the department. Only the copy has 2A or 2B replaced, so the returned
    // text keeps the letters, while std::stoull below reads all 13 digits instead of stopping at
    // the letter.
    if (digits.substr(5, 2) == "2A") digits.replace(5, 2, "19");
    if (digits.substr(5, 2) == "2B") digits.replace(5, 2, "18");
    char key[3];
    // The key is 97 minus the 13-digit number modulo 97, so it runs from 1 to 97 and is never 0. A
    // remainder of 0 gives 97, and %02d pads small keys, 5 becoming "05", so the key is always two
    // characters. Thirteen digits fit in unsigned long long.
    std::snprintf(key, sizeof key, "%02d", static_cast<int>(97 - std::stoull(digits) % 97));
    return first13 + key;
}

// The length test comes first, so substr(0, 13) always has 13 characters. The number is valid when
// recomputing the key from them reproduces all 15 characters.
bool KeyValid(const std::string &n) { return n.size() == 15 && WithKey(n.substr(0, 13)) == n; }

int DepartmentOf(const std::string &n) {
    // Index 20 stands for 2A, 0 for 2B, and -1 means no department, as DepartmentsAndKey checks
    // below.
    return nid::FrDepartmentOf(static_cast<kel_utf16>(n[5]), static_cast<kel_utf16>(n[6]));
}

// Positions 7 to 9 read as one integer, so "006" gives 6.
int CommuneOf(const std::string &n) { return std::stoi(n.substr(7, 3)); }

// Valid by the rules of an INSEE number: sex, month, department, commune of
// the department and key.
bool InseeValid(const std::string &n) {
    // The sex digit must be one of 1, 2, 7 or 8. The year in positions 1 and 2 is not checked
    // here.
    if (n.size() != 15 || std::string("1278").find(n[0]) == std::string::npos) return false;
    const int month = std::stoi(n.substr(3, 2));
    const int department = DepartmentOf(n);
    // The && chain stops at a negative department, so FrCommuneValid only sees an index that
    // FrDepartmentOf accepted. The key is checked last.
    return month >= 1 && month <= 12 && department >= 0 &&
           nid::FrCommuneValid(department, CommuneOf(n)) && KeyValid(n);
}

// A failure comes back as "!" and its code, a text no 15-digit number can equal, so one EXPECT_EQ
// can compare results and errors alike. rc lets a caller read the code as a number.
std::string Mask(const std::string &canonical, uint32_t options, int32_t *rc = nullptr) {
    const kelhost::U16 source = kelhost::u16(canonical);
    kel_utf16 out[16] = {};
    const int32_t r = nid::MaskINSEE(kelhost::w(source), options, out);
    if (rc) *rc = r;
    return r == 0 ? kelhost::utf8(out) : "!" + std::to_string(r);
}

std::string Random() {
    kel_utf16 out[16] = {};
    // EXPECT_EQ records a failure without stopping, so the text is returned even then and the
    // caller's InseeValid check reports it.
    EXPECT_EQ(nid::RandomINSEE(out), 0);
    return kelhost::utf8(out);
}

// The default steps leave the department alone, and kAllSteps adds it, matching what
// OptionsChooseTheSteps sees through the framework.
constexpr uint32_t kDefaultSteps = nid::kFrSex | nid::kFrYear | nid::kFrMonth | nid::kFrCommune;
constexpr uint32_t kAllSteps = kDefaultSteps | nid::kFrDepartment;

NidSetup France(std::vector<std::pair<uint16_t, int32_t>> params = {}, int32_t flags = 0) {
    // Every France setup passes the country code "FR"; params are pairs of parameter id and value,
    // and flags are the row flags.
    return CountrySetup("FR", std::move(params), flags);
}

}  // namespace

TEST(NidFrTable, HighestNumbersAndUnusedCounts) {
    const struct {
        int department;
        int highest;
    } highest[] = {{0, 366}, {1, 457}, {20, 363}, {62, 909}, {75, 120}, {92, 78}, {97, 424}};
    for (const auto &h : highest) {
        EXPECT_EQ(nid::kFrDepartments[h.department].highest, h.highest) << h.department;
    }
    EXPECT_EQ(nid::kFrDepartments[1].unusedCount, 38);
    EXPECT_EQ(nid::kFrDepartments[62].unusedCount, 14);
    EXPECT_EQ(nid::kFrDepartments[97].unusedCount, 306);
    // Department 96 has no communes, so the loops of the tests below skip it.
    EXPECT_EQ(nid::FrCommuneCount(96), 0);
    for (int d = 0; d < nid::kFrDepartmentCount; ++d) {
        if (d != 96) {
            EXPECT_GT(nid::FrCommuneCount(d), 0) << d;
        }
    }
    // Overseas communes are numbered from 101.
    EXPECT_FALSE(nid::FrCommuneValid(97, 100));
    EXPECT_TRUE(nid::FrCommuneValid(97, 101));
    EXPECT_TRUE(nid::FrCommuneValid(75, 56));   // Paris
    EXPECT_FALSE(nid::FrCommuneValid(75, 90));  // never assigned
    // Zero is outside every range, and 458 is one above the highest number 457 asserted for
    // department 1.
    EXPECT_FALSE(nid::FrCommuneValid(1, 0));
    EXPECT_FALSE(nid::FrCommuneValid(1, 458));
}

TEST(NidFrNumbers, DepartmentsAndKey) {
    // The letter forms map onto table indexes, 2A to 20 and 2B to 0.
    EXPECT_EQ(nid::FrDepartmentOf('2', 'A'), 20);
    EXPECT_EQ(nid::FrDepartmentOf('2', 'B'), 0);
    // A plain 20 is refused, so Corsica is only read in letter form. A letter needs a 2 before it
    // and must be A or B, and 96 has no communes.
    for (const char *bad : {"00", "20", "96", "98", "99", "1A", "3B", "0A", "2C"}) {
        EXPECT_EQ(nid::FrDepartmentOf(bad[0], bad[1]), -1) << bad;
    }
    const kelhost::U16 number = kelhost::u16("2690549588157");
    EXPECT_EQ(nid::FrKey(kelhost::w(number)), 80);
    const kelhost::U16 corsica = kelhost::u16("180012A004123");
    EXPECT_EQ(nid::FrKey(kelhost::w(corsica)), 43);
}

TEST(NidFrNumbers, MaskingStepsOneByOne) {
    // Reads as 1 85 05 78 006 084: sex, year, month, department, commune and order number, with
    // the key appended.
    const std::string src = WithKey("1850578006084");
    // Each step changes its own field only (and always the order number and
    // the key).
    const struct {
        // at and length give the field each step owns in the 15-character number.
        uint32_t options;
        size_t at;
        size_t length;
    } cases[] = {
        {nid::kFrSex, 0, 1},        {nid::kFrYear, 1, 2},     {nid::kFrMonth, 3, 2},
        {nid::kFrDepartment, 5, 2}, {nid::kFrCommune, 7, 3},
    };
    for (const auto &c : cases) {
        const std::string r = Mask(src, c.options);
        ASSERT_TRUE(KeyValid(r)) << r;
        EXPECT_NE(r.substr(c.at, c.length), src.substr(c.at, c.length)) << c.options;
        // Putting the source field back into the result must give the source's first 10
        // characters, which shows no other field moved. The comparison stops at 10 because the
        // order number and key change under every step.
        std::string same = r;
        same.replace(c.at, c.length, src.substr(c.at, c.length));
        EXPECT_EQ(same.substr(0, 10), src.substr(0, 10)) << c.options << " " << r;
        EXPECT_NE(r.substr(10, 3), src.substr(10, 3)) << "the order number always changes";
    }
    // Year: even years move up by 2, odd years down by 2.
    EXPECT_EQ(Mask(WithKey("1980578006084"), nid::kFrYear).substr(1, 2), "00");
    EXPECT_EQ(Mask(WithKey("1010578006084"), nid::kFrYear).substr(1, 2), "99");
    // Month: ((m + k) mod 12) + 1 with k = 1, 8, 4 for the year mod 3.
    EXPECT_EQ(Mask(WithKey("1991278006084"), nid::kFrMonth).substr(3, 2), "02");  // 99: k 1
    EXPECT_EQ(Mask(WithKey("1851278006084"), nid::kFrMonth).substr(3, 2), "09");  // 85: k 8
}

TEST(NidFrNumbers, DepartmentSwap) {
    const struct {
        const char *from;
        const char *to;
    } cases[] = {{"2A", "02"}, {"02", "2A"}, {"2B", "2B"}, {"69", "69"},
                 {"89", "89"}, {"13", "31"}, {"97", "79"}, {"10", "01"}};
    // The department step swaps the two characters: 13 to 31, 97 to 79, 10 to 01, and 2A to 02 and
    // back. Where the swapped pair is no department, as B2, 96 or 98, the source's department
    // stays. The commune step runs too, so each result must be a fully valid number.
    for (const auto &c : cases) {
        const std::string src = WithKey(std::string("18505") + c.from + "001123");
        const std::string r = Mask(src, nid::kFrDepartment | nid::kFrCommune);
        EXPECT_EQ(r.substr(5, 2), c.to) << src;
        EXPECT_TRUE(InseeValid(r)) << src << " -> " << r;
    }
}

// The department step alone keeps the commune when the new department has
// it, and moves it to a commune of the new department otherwise.
TEST(NidFrNumbers, DepartmentStepAloneNeverStrandsTheCommune) {
    // Both counters must end above zero, so the loop exercises both the kept branch and the moved
    // branch.
    int kept = 0;
    int moved = 0;
    // Only valid communes of 13 are sources, and 13 always swaps to 31 here.
    for (int c = 1; c <= nid::kFrDepartments[13].highest; ++c) {
        if (!nid::FrCommuneValid(13, c)) continue;
        char first13[32];
        std::snprintf(first13, sizeof first13, "28507%02d%03d456", 13, c);
        const std::string r = Mask(WithKey(first13), nid::kFrDepartment);
        ASSERT_EQ(r.substr(5, 2), "31");
        ASSERT_TRUE(InseeValid(r)) << first13 << " -> " << r;
        // The commune stays exactly when 31 has that number too. Otherwise it only has to be
        // valid, which InseeValid already checked.
        if (nid::FrCommuneValid(31, c)) {
            EXPECT_EQ(CommuneOf(r), c);
            ++kept;
        } else {
            ++moved;
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(moved, 0);
}

// The commune search ends for every department and every source commune,
// on a valid commune of the department.
TEST(NidFrNumbers, CommuneSearchEndsOnAValidCommuneEverywhere) {
    for (int d = 0; d < nid::kFrDepartmentCount; ++d) {
        if (d == 96) continue;
        char dept[3];
        // Index 20 must be written 2A and index 0 2B. Every other index is its two-digit number.
        if (d == 20 || d == 0) {
            std::snprintf(dept, sizeof dept, "%s", d == 20 ? "2A" : "2B");
        } else {
            std::snprintf(dept, sizeof dept, "%02d", d);
        }
        // All 999 three-digit communes are sources, including unused numbers and numbers above the
        // department's highest. Each must end on a valid commune with status 0.
        for (int c = 1; c <= 999; ++c) {
            char first13[14];
            std::snprintf(first13, sizeof first13, "28507%s%03d456", dept, c);
            int32_t rc = -1;
            const std::string r = Mask(WithKey(first13), nid::kFrCommune, &rc);
            ASSERT_EQ(rc, 0) << first13;
            ASSERT_TRUE(InseeValid(r)) << first13 << " -> " << r;
        }
    }
    // Commune 000 is the one refused: the error code comes back instead of a number.
    EXPECT_EQ(Mask(WithKey("2850701000456"), nid::kFrCommune), "!" + std::to_string(NID_ERR_FR_COMMUNE));
}

TEST(NidFrNumbers, MaskedNumbersAreValidAndRepeatable) {
    std::set<std::string> distinct;
    // Each of 3000 random numbers is masked under four step sets. Each result must be valid,
    // masking again must give the same text, and without the department step the department stays.
    for (int i = 0; i < 3000; ++i) {
        const std::string src = Random();
        ASSERT_TRUE(InseeValid(src)) << src;
        for (uint32_t options : {kDefaultSteps, kAllSteps, static_cast<uint32_t>(nid::kFrSex),
                                 static_cast<uint32_t>(nid::kFrDepartment)}) {
            const std::string r = Mask(src, options);
            ASSERT_TRUE(InseeValid(r)) << src << " -> " << r << " options " << options;
            EXPECT_EQ(Mask(src, options), r);
            if (!(options & nid::kFrDepartment)) {
                EXPECT_EQ(r.substr(5, 2), src.substr(5, 2));
            }
        }
        distinct.insert(Mask(src, kDefaultSteps));
    }
    // At most 100 of the 3000 default results may coincide, so the masking spreads sources over
    // many outputs.
    EXPECT_GT(distinct.size(), 2900u);
}

TEST(NidFrNumbers, RandomNumbersCoverTheDepartments) {
    std::set<int> departments;
    std::set<char> sexes;
    for (int i = 0; i < 20000; ++i) {
        const std::string r = Random();
        ASSERT_TRUE(InseeValid(r)) << r;
        departments.insert(DepartmentOf(r));
        sexes.insert(r[0]);
    }
    // Indexes 0 to 97 without 96 make 97 departments, and 20000 draws must reach each of them.
    EXPECT_EQ(departments.size(), 97u);  // 0 to 97 without 96
    EXPECT_EQ(departments.count(96), 0u);
    EXPECT_EQ(sexes, (std::set<char>{'1', '2', '7', '8'}));
}

class NidFr : public FrameworkTest {};

TEST_F(NidFr, SeparatorsFollowTheSourceOrTheCode) {
    const std::string src = WithKey("1850578006084");
    // Position 13 sits between the order number and the key. A dash or space there is kept in the
    // result, and a number without one stays 15 characters.
    const std::string dashed = src.substr(0, 13) + "-" + src.substr(13);
    const std::string r = MaskOne(dashed, France());
    ASSERT_EQ(r.size(), 16u) << r;
    EXPECT_EQ(r[13], '-');
    EXPECT_TRUE(InseeValid(r.substr(0, 13) + r.substr(14)));
    EXPECT_EQ(MaskOne(src.substr(0, 13) + " " + src.substr(13), France())[13], ' ');
    EXPECT_EQ(MaskOne(src, France()).size(), 15u);
    // NID_SEP_NONE drops the source's dash and NID_SEP_SPACE adds a space. The masked digits stay
    // those of r either way, so the separator does not change the masking; a dot is refused.
    EXPECT_EQ(MaskOne(dashed, France({{VRAX_OPR_NID_FR_SEP, NID_SEP_NONE}})),
              r.substr(0, 13) + r.substr(14));
    EXPECT_EQ(MaskOne(src, France({{VRAX_OPR_NID_FR_SEP, NID_SEP_SPACE}})),
              r.substr(0, 13) + " " + r.substr(14));
    EXPECT_EQ(MaskOne(src.substr(0, 13) + "." + src.substr(13), France()),
              "!" + std::to_string(NID_ERR_SOURCE_SEPARATOR));
}

TEST_F(NidFr, SourceRefusals) {
    const std::string valid = WithKey("1850578006084");
    // Whichever of 01 and 02 differs from the true key is used, so badKey always carries a wrong
    // key.
    const std::string badKey = valid.substr(0, 13) + (valid.substr(13) == "01" ? "02" : "01");
    struct Case {
        std::string source;
        int32_t flags;
        int32_t status;
    } cases[] = {
        {"18505780060841", 0, NID_ERR_SOURCE_LENGTH},
        {"1850578006084123", 0, NID_ERR_SOURCE_SEPARATOR},
        {"18505780X608412", 0, NID_ERR_SOURCE_CHARACTERS},
        {"1850578A0608412", 0, NID_ERR_SOURCE_CHARACTERS},  // a letter outside position 7
        {WithKey("3850578006084"), 0, NID_ERR_FR_SEX},
        {WithKey("1850599006084"), 0, NID_ERR_FR_DEPARTMENT},
        {WithKey("1850596006084"), 0, NID_ERR_FR_DEPARTMENT},
        {WithKey("1850520006084"), 0, NID_ERR_FR_DEPARTMENT},
        {"185051A00608412", 0, NID_ERR_FR_DEPARTMENT},  // only "2" may precede a letter
        {"185053B00608412", 0, NID_ERR_FR_DEPARTMENT},
        {WithKey("1851378006084"), 0, NID_ERR_FR_MONTH},
        {WithKey("1850501003084"), 0, 0},  // commune 003 of Ain is unused: masked unchecked
        {WithKey("1850501003084"), VRAX_FLAG_VALIDATE_INPUT, NID_ERR_FR_COMMUNE},
        {badKey, 0, 0},
        {badKey, VRAX_FLAG_VALIDATE_INPUT, NID_ERR_FR_KEY},
        {valid, VRAX_FLAG_VALIDATE_INPUT, 0},
        {WithKey("185052A004123"), VRAX_FLAG_VALIDATE_INPUT, 0},
    };
    // Each case runs one row. A refusal marks the row failed and must leave its own code as the
    // last error record, on row 1, with the source text attached.
    for (const Case &c : cases) {
        std::vector<kelhost::Err> errors;
        const Outcome o = RunRows({c.source}, France({}, c.flags), VRAX_METHOD_DEFAULT, nullptr,
                                  &errors)[0];
        EXPECT_EQ(o.status, c.status) << c.source;
        EXPECT_EQ(o.failed, c.status != 0) << c.source;
        if (c.status == 0) {
            EXPECT_TRUE(InseeValid(o.text)) << c.source << " -> " << o.text;
        } else {
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors.back().code, c.status);
            EXPECT_EQ(errors.back().row, 1);
            EXPECT_EQ(errors.back().token(VRAX_TOKID_SRCDATA).empty(), false) << c.source;
        }
    }
    // A lower-case Corsican department reads like the upper-case one.
    const std::string upper = WithKey("185052A004123");
    // Position 6 becomes 'a', and with input validation on it must mask exactly like 2A does
    // without it.
    std::string lower = upper;
    lower[6] = 'a';
    EXPECT_EQ(MaskOne(lower, France({}, VRAX_FLAG_VALIDATE_INPUT)), MaskOne(upper, France()));
    // Invalid values pass unchanged under VRAX_FLAG_IGNORE_INVALID.
    const Outcome kept = RunRows({WithKey("3850578006084")},
                                 France({}, VRAX_FLAG_IGNORE_INVALID))[0];
    EXPECT_EQ(kept.status, NID_ERR_FR_SEX);
    EXPECT_FALSE(kept.failed);
    EXPECT_EQ(kept.text, WithKey("3850578006084"));
}

TEST_F(NidFr, OptionsChooseTheSteps) {
    const std::string src = WithKey("1850578006084");
    const std::string byDefault = MaskOne(src, France());
    // The default steps keep department 78 and change the year, month and commune fields.
    EXPECT_EQ(byDefault.substr(5, 2), "78");
    EXPECT_NE(byDefault.substr(1, 2), "85");
    EXPECT_NE(byDefault.substr(3, 2), "05");
    EXPECT_NE(byDefault.substr(7, 3), "006");
    // With the department step alone, 78 swaps to 87 while sex, year, month and commune 006 stay,
    // and the key is recomputed to match.
    const std::string departmentOnly = MaskOne(src, France({{VRAX_OPR_NID_FR_FLAGS, VRAX_FLAG_FR_DEPT}}));
    EXPECT_EQ(departmentOnly.substr(0, 5), "18505");
    EXPECT_EQ(departmentOnly.substr(5, 2), "87");
    EXPECT_EQ(departmentOnly.substr(7, 3), "006");
    EXPECT_TRUE(KeyValid(departmentOnly));
}

TEST_F(NidFr, InitialisationRefusals) {
    const struct {
        uint16_t id;
        int32_t value;
        int32_t code;
    } cases[] = {
        {VRAX_OPR_NID_FR_SEP, NID_SEP_DOT, NID_ERR_SEPARATOR_CODE},
        {VRAX_OPR_NID_FR_SEP, 32, NID_ERR_SEPARATOR_CODE},
        {VRAX_OPR_NID_FR_FLAGS, 32, NID_ERR_OPTIONS},
    };
    for (const auto &c : cases) {
        // Each bad parameter must raise its own code once and the France initialisation error
        // once. 32 is out of range both as a separator code and as flags.
        const std::vector<kelhost::Err> errors = InitErrors(France({{c.id, c.value}}));
        EXPECT_EQ(CountCode(errors, c.code), 1) << c.value;
        EXPECT_EQ(CountCode(errors, NID_ERR_FR_INIT), 1) << c.value;
    }
}

TEST_F(NidFr, RandomValuesThroughTheFramework) {
    NidSetup s = France({{VRAX_OPR_NID_FR_SEP, NID_SEP_SPACE}});
    s.method = VRAX_METHOD_RANDOM;
    // Each of the 200 rows has an empty source and must still get a valid random number, with the
    // space separator at position 13.
    for (const Outcome &o : RunRows(std::vector<std::string>(200, ""), s)) {
        ASSERT_EQ(o.status, 0);
        ASSERT_EQ(o.text.size(), 16u) << o.text;
        EXPECT_EQ(o.text[13], ' ');
        EXPECT_TRUE(InseeValid(o.text.substr(0, 13) + o.text.substr(14))) << o.text;
    }
}
