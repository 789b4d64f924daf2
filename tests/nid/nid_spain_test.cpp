// Spain: the control letter, the digit scramble, and the row routine
// through the framework (forms, separators, refusals, random numbers).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "kel_host.h"
#include "nid_test_util.h"
#include "spain.h"

using namespace nidtest;

namespace {

// The check letter is this string indexed by the seven-digit number mod 23; for example, 1234567 %
// 23 = 19, which gives 'L'.
const std::string kLetters = "TRWAGMYFPDXBNJZSQVHLCKE";

// True when text is seven digits followed by their control letter, with an
// optional "X" in front and the separator sep (0: none) between the parts.
bool DniValid(const std::string &text, bool foreigner, char sep) {
    // Works on a copy that loses the leading "X" and its separator, so nationals and foreigners
    // share the length and check-letter test below.
    std::string rest = text;
    if (foreigner) {
        if (rest.empty() || rest[0] != 'X') return false;
        rest = rest.substr(1);
        if (sep != 0) {
            if (rest.empty() || rest[0] != sep) return false;
            rest = rest.substr(1);
        }
    }
    // With a separator the rest is seven digits, the separator and the letter (9 characters); for
    // example, "X-0000001-R" leaves "0000001-R", whose separator is at index 7 and whose letter is
    // kLetters[1 % 23] = 'R'.
    const size_t want = sep != 0 ? 9 : 8;
    if (rest.size() != want) return false;
    if (sep != 0 && rest[7] != sep) return false;
    const std::string digits = rest.substr(0, 7);
    if (!std::all_of(digits.begin(), digits.end(), ::isdigit)) return false;
    // std::stoi always fits here, since seven checked digits stay below 10000000.
    return rest.back() == kLetters[std::stoi(digits) % 23];
}

// The Spain setup with optional provider parameters and flags; the defaults give the plain country
// with no operands added.
NidSetup Spain(std::vector<std::pair<uint16_t, int32_t>> params = {}, int32_t flags = 0) {
    return CountrySetup("ES", std::move(params), flags);
}

}  // namespace

TEST(NidEsNumbers, ControlLetterAndScramble) {
    EXPECT_EQ(nid::EsControlLetter(0), 'T');
    EXPECT_EQ(nid::EsControlLetter(22), 'E');
    EXPECT_EQ(nid::EsControlLetter(1234567), 'L');
    // Steps through the seven-digit range in strides of 9973, which gives about 1003 sample
    // numbers.
    for (int n = 0; n < 10000000; n += 9973) {
        int digits[7];
        int v = n;
        // Splits n into seven digits, most significant first, and keeps leading zeros.
        for (int i = 6; i >= 0; --i, v /= 10) digits[i] = v % 10;
        int out[7];
        nid::ScrambleES(digits, out);
        // Each digit is shifted by k + its place (k 1 for an odd last digit,
        // 3 for an even one); the first stays in place, the others move.
        const int k = digits[6] % 2 == 1 ? 1 : 3;
        EXPECT_EQ(out[0], (digits[0] + k) % 10) << n;
        std::multiset<int> shifted;
        // Compared as multisets, so only which digits land in places 1 to 6 is checked, not their
        // order.
        std::multiset<int> moved(out + 1, out + 7);
        for (int i = 1; i < 7; ++i) shifted.insert((digits[i] + k + i) % 10);
        EXPECT_EQ(moved, shifted) << n;
        // A second call on the same digits must give the same output, so the scramble holds no
        // hidden state.
        int again[7];
        nid::ScrambleES(digits, again);
        EXPECT_TRUE(std::equal(out, out + 7, again));
    }
}

class NidEs : public FrameworkTest {};

TEST_F(NidEs, FormsAndSeparators) {
    const struct {
        const char *source;
        int16_t separator;
        bool foreigner;
        char sep;
    } cases[] = {
        {"1234567L", 0, false, 0},      {"1234567-L", 0, false, '-'},
        {"1234567 L", 0, false, ' '},   {"1234567-L", NID_SEP_NONE, false, 0},
        {"1234567L", NID_SEP_DASH, false, '-'}, {"1234567L", NID_SEP_SPACE, false, ' '},
        {"X1234567L", 0, true, 0},      {"X-1234567-L", 0, true, '-'},
        {"X 0000001 R", 0, true, ' '},  {"X 0000001 R", NID_SEP_NONE, true, 0},
        {"  7654321Q  ", 0, false, 0},
    };
    for (const auto &c : cases) {
        // The separator operand is only sent when the case names one; otherwise the provider takes
        // the form from the source.
        const NidSetup s = Spain(c.separator != 0 ? std::vector<std::pair<uint16_t, int32_t>>{
                                                        {VRAX_OPR_NID_ES_SEP, c.separator}}
                                                  : std::vector<std::pair<uint16_t, int32_t>>{});
        const std::string r = MaskOne(c.source, s);
        EXPECT_TRUE(DniValid(r, c.foreigner, c.sep)) << c.source << " -> " << r;
        // Masking the same source again must give the same text.
        EXPECT_EQ(MaskOne(c.source, s), r);
    }
    // The digits alone decide the result.
    EXPECT_EQ(MaskOne("1234567L", Spain()), MaskOne("1234567A", Spain()));
}

TEST_F(NidEs, SourceRefusals) {
    const struct {
        const char *source;
        int32_t flags;
        int32_t status;
    } cases[] = {
        {"1234567", 0, NID_ERR_SOURCE_LENGTH},
        {"X-1234567-LL", 0, NID_ERR_SOURCE_LENGTH},
        {"1234567A", 0, 0},
        {"1234567A", VRAX_FLAG_VALIDATE_INPUT, NID_ERR_ES_LETTER},
        {"1234567L", VRAX_FLAG_VALIDATE_INPUT, 0},
        {"1234567l", VRAX_FLAG_VALIDATE_INPUT, NID_ERR_ES_LETTER},  // letters compare by case
        {"X-1234567 L", 0, NID_ERR_SOURCE_SEPARATOR},
        {"Y-1234567-L", 0, NID_ERR_SOURCE_SEPARATOR},
        {"X.1234567.L", 0, NID_ERR_SOURCE_SEPARATOR},
        {"X12345678L", 0, NID_ERR_SOURCE_CHARACTERS},  // ten characters
        {"1234567890", 0, NID_ERR_SOURCE_CHARACTERS},
        {"A1234567L", 0, NID_ERR_SOURCE_SEPARATOR},    // read as a national number
        {"1234567.L", 0, NID_ERR_SOURCE_SEPARATOR},
        {"X12A4567L", 0, NID_ERR_SOURCE_CHARACTERS},
        {"12A4567L", 0, NID_ERR_SOURCE_CHARACTERS},
    };
    for (const auto &c : cases) {
        std::vector<kelhost::Err> errors;
        // The only row is reported as row 1 in error entries, and a refused value both sets its
        // status and marks the row failed.
        const Outcome o = RunRows({c.source}, Spain({}, c.flags), VRAX_METHOD_DEFAULT, nullptr,
                                  &errors)[0];
        EXPECT_EQ(o.status, c.status) << c.source;
        EXPECT_EQ(o.failed, c.status != 0) << c.source;
        if (c.status != 0) {
            ASSERT_FALSE(errors.empty()) << c.source;
            EXPECT_EQ(errors.back().code, c.status) << c.source;
            EXPECT_EQ(errors.back().row, 1);
        }
    }
    // Adding the ignore flag keeps the refusal status but leaves the row unfailed and the source
    // text unmasked.
    const Outcome kept = RunRows({"1234567A"}, Spain({}, VRAX_FLAG_VALIDATE_INPUT |
                                                           VRAX_FLAG_IGNORE_INVALID))[0];
    EXPECT_EQ(kept.status, NID_ERR_ES_LETTER);
    EXPECT_FALSE(kept.failed);
    EXPECT_EQ(kept.text, "1234567A");
}

TEST_F(NidEs, InitialisationRefusals) {
    // Each of these separator values must give exactly one separator-code error and one Spanish
    // init error, not repeated entries.
    for (int32_t separator : {NID_SEP_DOT, 32, 3}) {
        const std::vector<kelhost::Err> errors = InitErrors(Spain({{VRAX_OPR_NID_ES_SEP, separator}}));
        EXPECT_EQ(CountCode(errors, NID_ERR_SEPARATOR_CODE), 1) << separator;
        EXPECT_EQ(CountCode(errors, NID_ERR_ES_INIT), 1) << separator;
    }
}

TEST_F(NidEs, RandomNumbersTakeTheirFormFromTheNumber) {
    for (int16_t separator : {NID_SEP_AS_SOURCE, NID_SEP_DASH}) {
        NidSetup s = Spain({{VRAX_OPR_NID_ES_SEP, separator}});
        s.method = VRAX_METHOD_RANDOM;
        // With NID_SEP_AS_SOURCE there is no source form to follow, so the results are expected
        // without separators.
        const char sep = separator == NID_SEP_DASH ? '-' : 0;
        int foreigners = 0;
        // Empty sources still get a status of 0, since the random method builds every result from
        // a fresh number.
        for (const Outcome &o : RunRows(std::vector<std::string>(500, ""), s)) {
            ASSERT_EQ(o.status, 0);
            const bool foreigner = !o.text.empty() && o.text[0] == 'X';
            ASSERT_TRUE(DniValid(o.text, foreigner, sep)) << o.text;
            if (foreigner) {
                ++foreigners;
                const std::string digits = Digits(o.text);
                EXPECT_LT(std::stoi(digits), nid::kEsForeignerBelow) << o.text;
            }
        }
        // About 9 in 100 numbers lie below 930000.
        EXPECT_GT(foreigners, 10);
        EXPECT_LT(foreigners, 100);
    }
    // RandomNumberES must stay within seven digits, from 0 up to 9999999.
    for (int i = 0; i < 10000; ++i) {
        const int32_t n = nid::RandomNumberES();
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 10000000);
    }
}
