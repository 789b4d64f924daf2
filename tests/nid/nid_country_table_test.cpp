// The country table: every country reads its own operands into its own
// state, and the countries initialise in table order.
#include <gtest/gtest.h>

#include <iterator>

#include "kel/kit.h"
#include "kel_host.h"
#include "nid_test_util.h"

using namespace nidtest;
using kelhost::Err;

class NidCountryTable : public FrameworkTest {};

namespace {

struct CountryOperands {
    const char *code;
    const char *name;
    uint16_t separatorOperand;
    uint16_t optionsOperand;
    int32_t initFailure;
};

// In the order of initialisation.
const CountryOperands kCountries[] = {
    {"FR", "France", VRAX_OPR_NID_FR_SEP, VRAX_OPR_NID_FR_FLAGS, NID_ERR_FR_INIT},
    {"ES", "Spain", VRAX_OPR_NID_ES_SEP, 0, NID_ERR_ES_INIT},
    {"IT", "Italy", VRAX_OPR_NID_IT_SEP, VRAX_OPR_NID_IT_FLAGS, NID_ERR_IT_INIT},
    {"UK", "UK", VRAX_OPR_NID_UK_SEP, VRAX_OPR_NID_UK_FLAGS, NID_ERR_UK_INIT},
    {"CA", "Canada", VRAX_OPR_NID_CA_SEP, VRAX_OPR_NID_CA_FLAGS, NID_ERR_CA_INIT},
    {"US", "US", VRAX_OPR_NID_US_SEP, 0, NID_ERR_US_INIT},
};

// A separator code no country accepts.
constexpr int32_t kBadSeparator = 3;
// Options no country with options accepts (no step bit of any of them).
constexpr int32_t kBadOptions = 0x4000;

std::vector<int32_t> InitFailures(const std::vector<Err> &errors) {
    std::vector<int32_t> out;
    for (const Err &e : errors) {
        for (const CountryOperands &c : kCountries) {
            if (e.code == c.initFailure) out.push_back(e.code);
        }
    }
    return out;
}

}  // namespace

// A bad separator or bad options given to one country fail that country
// alone, with its own name in the refusal; the others initialise.
TEST_F(NidCountryTable, EachOperandReachesItsOwnCountryOnly) {
    for (const CountryOperands &c : kCountries) {
        struct Case {
            uint16_t operand;
            int32_t value;
            int32_t code;
        };
        std::vector<Case> cases = {{c.separatorOperand, kBadSeparator, NID_ERR_SEPARATOR_CODE}};
        if (c.optionsOperand != 0) cases.push_back({c.optionsOperand, kBadOptions, NID_ERR_OPTIONS});
        for (const Case &k : cases) {
            NidSetup s;
            s.params = {{k.operand, k.value}};
            int32_t rc = -1;
            std::vector<Err> errors = InitErrors(s, &rc);
            ASSERT_EQ(rc, 0) << c.code;
            EXPECT_EQ(InitFailures(errors), std::vector<int32_t>{c.initFailure}) << c.code;
            ASSERT_EQ(CountCode(errors, k.code), 1) << c.code;
            for (const Err &e : errors) {
                if (e.code == k.code) {
                    EXPECT_EQ(e.token(VRAX_TOKID_COUNTRY), c.name) << c.code;
                }
            }
        }
    }
}

// With every country refused the instance fails, after one failure per
// country in the order of the table.
TEST_F(NidCountryTable, CountriesInitialiseInTableOrder) {
    NidSetup s;
    for (const CountryOperands &c : kCountries) s.params.push_back({c.separatorOperand, kBadSeparator});
    int32_t rc = -1;
    std::vector<Err> errors = InitErrors(s, &rc);
    EXPECT_EQ(rc, NID_ERR_NO_COUNTRY);
    std::vector<int32_t> expected;
    for (const CountryOperands &c : kCountries) expected.push_back(c.initFailure);
    EXPECT_EQ(InitFailures(errors), expected);
    EXPECT_EQ(CountCode(errors, NID_ERR_NO_COUNTRY), 1);
}

// The separator operand of one country changes the output of that country
// and of no other.
TEST_F(NidCountryTable, SeparatorOfOneCountryLeavesTheOthersAlone) {
    const std::pair<const char *, const char *> kSamples[] = {
        {"FR", "1800175001001-69"}, {"US", "123-45-6789"}, {"CA", "046-454-286"}};
    for (const auto &sample : kSamples) {
        NidSetup plain;
        plain.country = sample.first;
        const std::string expected = MaskOne(sample.second, plain);
        ASSERT_NE(expected[0], '!') << sample.first << " " << expected;
        for (const CountryOperands &c : kCountries) {
            if (std::string(c.code) == sample.first) continue;
            NidSetup other = plain;
            other.params = {{c.separatorOperand, NID_SEP_NONE}};
            EXPECT_EQ(MaskOne(sample.second, other), expected) << sample.first << " by " << c.code;
        }
    }
}

// The provider's descriptor names every operand of every country once.
TEST(NidDescriptor, ListsEveryCountryOperandOnce) {
    const uint16_t kIds[] = {
        VRAX_OPR_NID_FR_FLAGS, VRAX_OPR_NID_ES_FLAGS, VRAX_OPR_NID_IT_FLAGS, VRAX_OPR_NID_UK_FLAGS,
        VRAX_OPR_NID_US_FLAGS2, VRAX_OPR_NID_CA_FLAGS, VRAX_OPR_NID_FR_SEP, VRAX_OPR_NID_ES_SEP,
        VRAX_OPR_NID_IT_SEP, VRAX_OPR_NID_UK_SEP, VRAX_OPR_NID_US_SEP, VRAX_OPR_NID_CA_SEP,
        VRAX_OPR_NID_UK_FORM, VRAX_OPR_NID_US_FLAGS,
    };
    const kel::kit::Descriptor &d = kel::kit::kProvider;
    EXPECT_STREQ(d.shortName, "NID");
    ASSERT_EQ(d.operandCount, std::size(kIds));
    for (uint16_t id : kIds) {
        int seen = 0;
        for (size_t i = 0; i < d.operandCount; ++i) seen += d.operands[i].id == id;
        EXPECT_EQ(seen, 1) << std::hex << id;
    }
}
