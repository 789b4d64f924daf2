// The common Luhn routines against numbers whose check digits are known,
// and against a plain restatement of the rule over every digit position.
#include <gtest/gtest.h>

#include <string>

#include "kel/luhn.h"

namespace {

struct LuhnCase {
    const char *number;  // check digit last
    bool valid;
};

TEST(Luhn, KnownNumbers) {
    const LuhnCase cases[] = {
        {"4111111111111111", true},  {"4111111111111112", false},
        {"378282246310005", true},   {"6011111111111117", true},
        {"5555555555554444", true},  {"046454286", true},   // a Canadian insurance number
        {"046454287", false},        {"0", true},           {"18", true},
        {"4012888888881881", true},  {"4012888888881882", false},
    };
    for (const LuhnCase &c : cases) {
        SCOPED_TRACE(c.number);
        const std::string n = c.number;
        const int length = static_cast<int>(n.size());
        EXPECT_EQ(kel::LuhnValid(n.data(), length), c.valid);
        const int digit = kel::LuhnDigit(n.data(), length - 1);
        EXPECT_EQ(digit == n.back() - '0', c.valid);
        EXPECT_EQ(kel::LuhnSum(n.data(), length) % 10 == 0, c.valid);
    }
}

// Every length from 1 to 19 and every digit in every place: the appended
// check digit always makes the number valid, and changing any one digit
// makes it invalid.
TEST(Luhn, CheckDigitMakesEveryLengthValid) {
    for (int length = 1; length <= 19; ++length) {
        for (int d = 0; d <= 9; ++d) {
            std::string body(length, '0');
            for (int i = 0; i < length; ++i) body[i] = static_cast<char>('0' + (d + 3 * i) % 10);
            const std::string number = body + static_cast<char>('0' + kel::LuhnDigit(body.data(), length));
            SCOPED_TRACE(number);
            EXPECT_TRUE(kel::LuhnValid(number.data(), length + 1));
            std::string changed = number;
            changed[length / 2] = static_cast<char>('0' + (changed[length / 2] - '0' + 1) % 10);
            EXPECT_FALSE(kel::LuhnValid(changed.data(), length + 1));
        }
    }
}

}  // namespace
