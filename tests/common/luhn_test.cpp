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

// Any characters, digits or not, in any place of any length: the sum is
// the rule's sum over every character (c - '0', every second one from the
// right doubled with its two digits added), whether the digits are read
// eight at a time (one, two or several words, with or without a last
// overlapping word) or one by one.
TEST(Luhn, SumOfAnyTextFollowsTheRule) {
    auto rule = [](const std::string &t) {
        int sum = 0;
        for (size_t k = 0; k < t.size(); ++k) {
            int d = t[t.size() - 1 - k] - '0';
            if (k % 2 == 1) d = 2 * d > 9 ? 2 * d - 9 : 2 * d;
            sum += d;
        }
        return sum;
    };
    // All nines give the largest sum a run of words can reach.
    const char *fillers[] = {"9876543210", "0000000000", "5555555555", "4444444444",
                             "9999999999"};
    const char strays[] = {'/', ':', ' ', 'a', '\x80', '\0'};
    for (int length = 0; length <= 40; ++length) {
        for (const char *filler : fillers) {
            std::string text;
            for (int i = 0; i < length; ++i) text += filler[i % 10];
            EXPECT_EQ(kel::LuhnSum(text.data(), length), rule(text)) << text;
            for (int at = 0; at < length; ++at) {
                for (char stray : strays) {
                    std::string odd = text;
                    odd[at] = stray;
                    SCOPED_TRACE(testing::Message() << "length " << length << " at " << at);
                    EXPECT_EQ(kel::LuhnSum(odd.data(), length), rule(odd));
                    std::string body = odd + '0';
                    EXPECT_EQ(kel::LuhnDigit(odd.data(), length), (10 - rule(body) % 10) % 10);
                }
            }
        }
    }
}

}  // namespace
