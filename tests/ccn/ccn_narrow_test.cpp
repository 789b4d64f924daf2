// Card numbers in narrow text columns are read where they lie when they are
// plain digits; every value, plain or awkward, must come out as it does
// from the wide column of the same layout, which converts every value.
#include <gtest/gtest.h>

#include "ccn_test_util.h"
#include "narrow_wide.h"

namespace {

class CcnNarrow : public FrameworkTest {};

TEST_F(CcnNarrow, NarrowColumnsMaskAsWideColumns) {
    const std::string card = "5132322183406295";
    const std::vector<std::optional<std::string>> texts = {
        card,
        "  " + card + "   ",
        "4111111111111111",
        "378282246310005",                        // 15 digits
        ccntest::WithLuhn("401288888888"),        // 13 digits
        ccntest::WithLuhn("601100000000000000"),  // 19 digits
        "5132322183406296",                       // wrong check digit
        "0000000000000000",
        "00000000000000000000",                   // 20 digits
        "513232218340",                           // 12 digits
        "5132-3221-8340-6295",
        "5132 3221 8340 6295",
        "5132322183406295x",
        "/132322183406295",                       // the characters either side of
        "513232218340629:",                       // the digits
        "0000000000000018",                       // zeros but one (check digit fits)
        "\xef\xbc\x95" "132322183406295",         // a full-width first digit
        "513232218340629\xc3\xa9",
        "\t5132322183406295",
        "",
        "      ",
        std::nullopt,
        std::string(250, ' ') + card,             // beyond the work room once padded
        std::string(239, ' ') + card,             // just within it
    };
    // Invalid values failing their rows, then passed on unchanged; the
    // second column is long enough for the padded values.
    for (int32_t flags : {0, VRAX_FLAG_IGNORE_INVALID}) {
        const kelcheck::MakeRequest request = [flags](int16_t type, int32_t length,
                                                      uint8_t separate) {
            ccntest::CcnSetup s;
            s.type = type;
            s.length = length;
            s.separateDest = separate;
            s.flags = flags;
            return ccntest::MakeInit(s);
        };
        kelcheck::ExpectNarrowMatchesWide("CCN", request, texts, 20, {64, 20, 16, 15});
        kelcheck::ExpectNarrowMatchesWide("CCN", request, texts, 300, {300});
    }
}

}  // namespace
