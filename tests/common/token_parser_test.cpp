#include <gtest/gtest.h>

#include <vector>

#include "kel/common.h"
#include "wide_text.h"

namespace {

using kel_test::N;
using kel_test::W;

struct ParseCase {
    const char *text;
    int32_t start;
    const char *token;
    int32_t result;
    char separator = ',';
    int32_t room = 64;
};

const ParseCase kCases[] = {
    // A list of three: a, "B c" after a space, d.
    {"a, \"B c\",d", 0, "A", 2},
    {"a, \"B c\",d", 2, "\"B c\"", 9},
    {"a, \"B c\",d", 9, "D", -1},
    // Empty item in the middle; trailing separator.
    {"A,,B", 2, "", 3},
    {"A,,B", 3, "B", -1},
    {"A,", 2, "", -2},
    {"", 0, "", -2},
    {"   ", 0, "", -2},
    {"A,B", 9, "", -2},   // start beyond the text
    {"A,B", -1, "", -2},
    // Quotes.
    {"ab\"c", 0, "AB", -3},
    {"\"x\"yz ,b", 0, "\"x\"", 7},
    {"\"x\"y\"z", 0, "\"x\"", -3},
    {"\"ab, cd  ", 0, "\"ab, cd", -1},   // no closing quote: runs to the end
    {"\"a b \" ,c", 0, "\"a b \"", 8},   // spaces inside quotes stay
    // Escapes.
    {"a\\,b,c", 0, "A,B", 5},
    {"a\\\"b", 0, "A\"B", -1},
    {"a\\\\b", 0, "A\\B", -1},
    {"ab\\", 0, "AB", -1},
    {"ab\\ ,c", 0, "AB ", 5},            // an escaped space is no trailing space
    // Spaces, other separators, cut tokens.
    {"  ab  cd   ,x", 0, "AB  CD", 12},
    {"a;b", 0, "A", 2, ';'},
    {"abcdef,g", 0, "ABC", 7, ',', 4},
    {"abcdef,g", 0, "", 7, ',', 1},
};

TEST(ParseQuotedToken, Cases) {
    for (const ParseCase &c : kCases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' from " << c.start);
        const auto text = W(c.text);
        std::vector<kel_utf16> token(c.room + 1, 0x7777);
        int32_t length = -9;
        EXPECT_EQ(kel::ParseQuotedToken(text.data(), token.data(), c.room, &length,
                                        static_cast<kel_utf16>(c.separator), c.start),
                  c.result);
        EXPECT_EQ(N(token.data()), c.token);
        EXPECT_EQ(length, static_cast<int32_t>(std::string(c.token).size()));
        EXPECT_EQ(token[c.room], 0x7777);  // nothing written past the room
    }
}

TEST(ParseQuotedToken, WalkingAListStopsAtTheLastToken) {
    const auto text = W("one, \"Two\" ,three");
    std::vector<std::string> tokens;
    kel_utf16 token[16];
    int32_t length = 0, pos = 0;
    while (pos >= 0) {
        pos = kel::ParseQuotedToken(text.data(), token, 16, &length, u',', pos);
        ASSERT_GE(pos, -1);
        tokens.push_back(N(token));
    }
    EXPECT_EQ(tokens, (std::vector<std::string>{"ONE", "\"Two\"", "THREE"}));
}

TEST(ParseQuotedToken, NullArgumentsAreSafe) {
    int32_t length = -9;
    EXPECT_EQ(kel::ParseQuotedToken(nullptr, nullptr, 0, &length, u',', 0), -2);
    EXPECT_EQ(length, 0);
    const auto text = W("ab,c");
    EXPECT_EQ(kel::ParseQuotedToken(text.data(), nullptr, 0, nullptr, u',', 0), 3);
}

}  // namespace
