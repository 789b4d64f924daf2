// National identifiers in narrow text columns are widened straight from the
// row when they are ASCII, and an ASCII result is written through the
// narrow writer; every value, plain or awkward, must come out as it does
// from the wide column of the same layout, which converts every value.
#include <gtest/gtest.h>

#include "narrow_wide.h"
#include "nid_test_util.h"

namespace {

class NidNarrow : public FrameworkTest {};

struct CountryCase {
    nidtest::NidSetup setup;
    std::vector<std::optional<std::string>> texts;
};

TEST_F(NidNarrow, NarrowColumnsMaskAsWideColumns) {
    // What every country meets: blank, empty, NULL, non-ASCII, too long
    // for the work text, a value just within it.
    const std::vector<std::optional<std::string>> common = {
        "", "     ", std::nullopt, "015\xe2\x80\x93" "36\xe2\x80\x93" "2404", "\xc3\xa9",
        std::string(30, ' ') + "015-36-2404", std::string(14, ' ') + "015-36-2404",
    };
    const std::vector<std::optional<std::string>> us = {
        "015-36-2404", "015362404", "015 36 2404", "015.36.2404", " 015-36-2404  ",
        "015-36 2404", "015-36-240", "0153624041", "015-36-24045", "000-00-0000",
        "078-05-1120", "900-12-3456", "O15-36-2404", "015-00-2404", "015-36-0000",
        "015/36/2404", "015\t36\t2404",
    };
    const CountryCase cases[] = {
        {nidtest::CountrySetup("US"), us},
        {nidtest::CountrySetup("US", {{VRAX_OPR_NID_US_SEP, NID_SEP_DASH}}), us},
        {nidtest::CountrySetup("US", {{VRAX_OPR_NID_US_SEP, NID_SEP_NONE}},
                               VRAX_FLAG_IGNORE_INVALID),
         us},
        {nidtest::CountrySetup("CA"), {"046-454-286", "046 454 286", "046454286", "046454287"}},
        {nidtest::CountrySetup("UK"), {"AB123456C", "ab 12 34 56 c", "AB123456", "QQ123456C"}},
    };
    for (const CountryCase &c : cases) {
        std::vector<std::optional<std::string>> texts = c.texts;
        texts.insert(texts.end(), common.begin(), common.end());
        const kelcheck::MakeRequest request = [&c](int16_t type, int32_t length, uint8_t separate) {
            nidtest::NidSetup s = c.setup;
            s.type = type;
            s.length = length;
            s.separateDest = separate;
            return nidtest::MakeInit(s);
        };
        kelcheck::ExpectNarrowMatchesWide("NID", request, texts, 11, {64, 11, 10, 9});
        kelcheck::ExpectNarrowMatchesWide("NID", request, texts, 60, {60});
    }
}

}  // namespace
