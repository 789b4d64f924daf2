// Digit writing and reading, the seeded digit scramble and the seeded
// permutation of the common runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kel/common.h"
#include "kel/luhn.h"

namespace {

std::u16string W(const char *s) { return std::u16string(s, s + std::strlen(s)); }

TEST(NumberToDigits, PadsWithZerosAndReportsOverflow) {
    char out[5] = "xxxx";
    EXPECT_EQ(kel::NumberToDigits(42, 4, out), 0);
    EXPECT_EQ(std::string(out, 4), "0042");
    EXPECT_EQ(kel::NumberToDigits(12345, 4, out), -1);
    EXPECT_EQ(std::string(out, 4), "2345");  // lowest digits still written
    EXPECT_EQ(out[4], '\0');                 // nothing past n
    EXPECT_EQ(kel::NumberToDigits(1, 0, out), -1);
}

TEST(NumberToDigits, TerminatedForms) {
    char narrow[6];
    std::memset(narrow, 'x', sizeof narrow);
    EXPECT_EQ(kel::NumberToDigitsZ(7, 3, narrow), 0);
    EXPECT_STREQ(narrow, "007");
    kel_utf16 wide[6];
    EXPECT_EQ(kel::NumberToWDigits(12345, 4, wide), -1);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(wide)), u"2345");
    EXPECT_EQ(kel::NumberToWDigits(0, 2, wide), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(wide)), u"00");
}

// Every width from 1 to 10 against the printed number: the lowest n digits,
// and -1 exactly when the number has more than n; reading them back gives
// the number they show.
TEST(NumberToDigits, EveryWidthAgainstPrintedDigits) {
    for (uint32_t value : {0u, 7u, 42u, 999u, 1000u, 9999u, 12345u, 999999999u, 1000000000u,
                           4294967295u}) {
        const std::string printed = std::to_string(value);
        for (int n = 1; n <= 10; ++n) {
            const std::string padded = std::string(10, '0') + printed;
            const std::string expected = padded.substr(padded.size() - n);
            char out[11] = {};
            const int32_t rc = kel::NumberToDigits(value, n, out);
            SCOPED_TRACE(testing::Message() << value << " in " << n);
            EXPECT_EQ(std::string(out, n), expected);
            EXPECT_EQ(rc, static_cast<int>(printed.size()) > n ? -1 : 0);
            int32_t back = -7;
            const int32_t readRc = kel::DigitsToNumber(out, n, n, &back);
            const long long shown = std::stoll(expected);
            EXPECT_EQ(readRc, shown > INT32_MAX ? -1 : 0);
            if (readRc == 0) {
                EXPECT_EQ(back, shown);
            }
        }
    }
}

struct ReadCase {
    const char *text;
    int c, w;
    int32_t rc, value;
};

TEST(DigitsToNumber, WidthMustBeSpaces) {
    const ReadCase cases[] = {
        {"123  ", 3, 5, 0, 123},   // digits then two spaces
        {"123 4", 3, 5, -1, 0},    // a digit inside the width
        {"12a  ", 3, 5, -1, 0},    // a letter among the digits
        {"0042", 4, 4, 0, 42},     // no width beyond the digits
        {"987", 3, 2, 0, 987},     // width below the count checks nothing more
        {"", 0, 0, -1, 0},         // nothing to read
        {"99999999999", 11, 11, -1, 0},  // does not fit 32 bits
    };
    for (const ReadCase &t : cases) {
        int32_t narrow = -7, wide = -7;
        std::u16string wtext = W(t.text);
        EXPECT_EQ(kel::DigitsToNumber(t.text, t.c, t.w, &narrow), t.rc) << t.text;
        EXPECT_EQ(kel::WDigitsToNumber(reinterpret_cast<const kel_utf16 *>(wtext.c_str()), t.c,
                                       t.w, &wide),
                  t.rc)
            << t.text;
        EXPECT_EQ(narrow, t.rc == 0 ? t.value : -7) << t.text;  // untouched on refusal
        EXPECT_EQ(wide, t.rc == 0 ? t.value : -7) << t.text;
    }
}

std::string Scramble(const std::string &src, int32_t seed, int offset) {
    std::string dst(src.size(), '?');
    if (kel::ScrambleDigits(src.data(), dst.data(), static_cast<int>(src.size()), seed, offset) !=
        0) {
        return "refused";
    }
    return dst;
}

std::string Sorted(std::string s) {
    std::sort(s.begin(), s.end());
    return s;
}

TEST(ScrambleDigits, OffsetZeroOnlyPermutes) {
    for (int seed = 0; seed < 23; ++seed) {
        std::string out = Scramble("1234", seed, 0);
        EXPECT_EQ(Sorted(out), "1234") << seed;
        EXPECT_NE(out, "1234") << "row " << seed << " is the identity";
    }
}

TEST(ScrambleDigits, RowsAreDistinctAndRepeatModulo23) {
    std::string seen[23];
    for (int seed = 0; seed < 23; ++seed) {
        seen[seed] = Scramble("1234", seed, 0);
        for (int j = 0; j < seed; ++j) EXPECT_NE(seen[j], seen[seed]);
        EXPECT_EQ(Scramble("1234", seed + 23, 0), seen[seed]);
    }
    // The rows are fixed data: masked values depend on them across releases.
    EXPECT_EQ(seen[0], "1243");
    EXPECT_EQ(seen[22], "4321");
}

TEST(ScrambleDigits, ShiftBeforePermutation) {
    // 0000 with offset 3 becomes 3456 before the permutation.
    EXPECT_EQ(Sorted(Scramble("0000", 0, 3)), "3456");
    // 7654 with offset 3 shifts to 0000, so it is shifted a second time.
    EXPECT_EQ(Sorted(Scramble("7654", 0, 3)), "3456");
    // Under row seed 22 (4,3,2,1) the result is the shifted text reversed.
    EXPECT_EQ(Scramble("7654", 22, 3), "6543");
}

TEST(ScrambleDigits, BlocksOfFourStayInPlace) {
    std::string out = Scramble("111122223333", 5, 0);
    EXPECT_EQ(out, "111122223333");
    out = Scramble("12345678", 17, 0);
    EXPECT_EQ(Sorted(out.substr(0, 4)), "1234");
    EXPECT_EQ(Sorted(out.substr(4, 4)), "5678");
}

TEST(ScrambleDigits, RefusesOutOfRangeCallsAndWritesNothing) {
    struct Case {
        const char *src;
        int length;
        int32_t seed;
        int offset;
    } cases[] = {
        {"1234567890123", 13, 0, 3},  // more than 12 digits
        {"123", 3, 0, 3},             // not a multiple of four
        {"1", 1, 0, 10},              // one digit, offset a multiple of 10
        {"1234", 0, 0, 3},            // empty
        {"1234", 4, -1, 3},           // negative seed
        {"1234", 4, 0, -3},           // negative offset
        {"12a4", 4, 0, 3},            // not a digit
    };
    for (const Case &c : cases) {
        char dst[16];
        std::memset(dst, '#', sizeof dst);
        EXPECT_EQ(kel::ScrambleDigits(c.src, dst, c.length, c.seed, c.offset), -1) << c.src;
        EXPECT_EQ(std::string(dst, sizeof dst), std::string(sizeof dst, '#')) << c.src;
    }
}

TEST(ScrambleDigits, WideMatchesNarrow) {
    const std::string src = "40918273";
    for (int seed : {0, 7, 4111, 9999}) {
        for (int offset : {0, 3, 5}) {
            std::u16string wsrc = W(src.c_str()), wdst(src.size(), u'?');
            ASSERT_EQ(kel::ScrambleWDigits(reinterpret_cast<const kel_utf16 *>(wsrc.data()),
                                           reinterpret_cast<kel_utf16 *>(wdst.data()), 8, seed,
                                           offset),
                      0);
            EXPECT_EQ(wdst, W(Scramble(src, seed, offset).c_str()));
        }
    }
}

// The scramble restated plainly: digit i shifted by offset % 10 + i (again
// while every digit is zero), then row r of the orderings of four other
// than 1234, in lexicographic order, applied to each block of four. Every
// row, every offset and the three lengths, over digit texts that include
// zeros, nines and the all-zero text the shift repeats on.
TEST(ScrambleDigits, EveryRowAndOffsetFollowsTheRule) {
    std::vector<std::vector<int>> rows;
    std::vector<int> order = {0, 1, 2, 3};
    while (std::next_permutation(order.begin(), order.end())) rows.push_back(order);
    ASSERT_EQ(rows.size(), 23u);
    auto rule = [&](const std::string &src, int32_t seed, int offset) {
        std::vector<int> v;
        for (char c : src) v.push_back(c - '0');
        if (offset != 0) {
            bool allZero;
            do {
                allZero = true;
                for (size_t i = 0; i < v.size(); ++i) {
                    v[i] = (v[i] + offset % 10 + static_cast<int>(i)) % 10;
                    allZero = allZero && v[i] == 0;
                }
            } while (allZero);
        }
        std::string out;
        for (size_t i = 0; i < v.size(); ++i) {
            out += static_cast<char>('0' + v[i / 4 * 4 + rows[seed % 23][i % 4]]);
        }
        return out;
    };
    const char *texts[] = {"0000", "9999", "8527", "00000000", "99999999", "90817263",
                           "000000000000", "999999999999", "123456789012", "464646460000"};
    for (const char *text : texts) {
        for (int32_t seed = 0; seed < 46; ++seed) {
            for (int offset : {0, 1, 3, 5, 9, 10, 17}) {
                SCOPED_TRACE(testing::Message() << text << " row " << seed << " offset " << offset);
                EXPECT_EQ(Scramble(text, seed, offset), rule(text, seed, offset));
            }
        }
    }
}

TEST(ScrambleDigits, InPlaceIsAllowed) {
    char digits[] = "0000";
    ASSERT_EQ(kel::ScrambleDigits(digits, digits, 4, 22, 3), 0);
    EXPECT_STREQ(digits, "6543");
}

TEST(SeededPermutation, KnownResults) {
    uint16_t out[15];
    ASSERT_EQ(kel::SeededPermutation(6, 4, out), 0);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 4), (std::vector<uint16_t>{3, 1, 2, 4}));
    ASSERT_EQ(kel::SeededPermutation(0, 15, out), 0);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(out[i], i + 1);
    ASSERT_EQ(kel::SeededPermutation(123456, 15, out), 0);
    std::vector<uint16_t> sorted(out, out + 15);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 15; ++i) EXPECT_EQ(sorted[i], i + 1);
    ASSERT_EQ(kel::SeededPermutation(5, 1, out), 0);
    EXPECT_EQ(out[0], 1);
}

TEST(SeededPermutation, RefusesOutOfRange) {
    uint16_t out[20] = {};
    EXPECT_EQ(kel::SeededPermutation(1, 16, out), -1);
    EXPECT_EQ(kel::SeededPermutation(1, 0, out), -1);
    EXPECT_EQ(kel::SeededPermutation(-1, 4, out), -1);
    EXPECT_EQ(out[0], 0);
}

TEST(ByteOrder, SwapsAndBitReversal) {
    EXPECT_EQ(kel::Swap16(0x1234), 0x3412);
    EXPECT_EQ(kel::Swap32(0x12345678u), 0x78563412u);
    uint8_t bytes[] = {0x01, 0x80, 0xF0, 0xA5};
    kel::ReverseBits(bytes, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 0x0F);
    EXPECT_EQ(bytes[3], 0xA5);
}

// Every row, a range of offsets and digit strings of each length against
// the rule restated: digit i shifted by offset % 10 + i (mod 10, again while
// all are zero), then each block of four permuted as the row permutes
// "0123". Narrow and wide agree, in place too.
TEST(ScrambleDigits, FollowsTheRuleForEveryRow) {
    const char *sources[] = {"0000", "9999", "7654", "1234", "0000000000000", "98765432",
                             "765465437654", "000000000000", "314159265358", "99990000"};
    for (const char *source : sources) {
        for (int length : {4, 8, 12}) {
            const std::string src = std::string(source).substr(0, static_cast<size_t>(length));
            if (static_cast<int>(src.size()) != length) continue;
            for (int seed = 0; seed < 46; ++seed) {
                const std::string perm = Scramble("0123", seed, 0);
                for (int offset : {0, 1, 3, 5, 9, 10, 13, 27}) {
                    std::string shifted = src;
                    if (offset != 0) {
                        do {
                            for (int i = 0; i < length; ++i)
                                shifted[i] = static_cast<char>(
                                    '0' + (shifted[i] - '0' + offset % 10 + i) % 10);
                        } while (shifted.find_first_not_of('0') == std::string::npos);
                    }
                    std::string expected = shifted;
                    for (int i = 0; i < length; ++i)
                        expected[i] = shifted[i / 4 * 4 + (perm[i % 4] - '0')];
                    SCOPED_TRACE(testing::Message() << src << " seed " << seed << " offset " << offset);
                    EXPECT_EQ(Scramble(src, seed, offset), expected);
                    std::string inPlace = src;
                    ASSERT_EQ(kel::ScrambleDigits(inPlace.data(), inPlace.data(), length, seed, offset), 0);
                    EXPECT_EQ(inPlace, expected);
                    std::u16string wide = W(src.c_str());
                    ASSERT_EQ(kel::ScrambleWDigits(reinterpret_cast<const kel_utf16 *>(wide.data()),
                                                   reinterpret_cast<kel_utf16 *>(wide.data()), length,
                                                   seed, offset),
                              0);
                    EXPECT_EQ(wide, W(expected.c_str()));
                }
            }
        }
    }
}

// A wide unit that only looks like a digit in its low byte is refused.
TEST(ScrambleDigits, WideRefusesUnitsBeyondAscii) {
    const kel_utf16 src[4] = {'1', '2', 0x0133, '4'};
    kel_utf16 dst[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(kel::ScrambleWDigits(src, dst, 4, 0, 3), -1);
    EXPECT_EQ(dst[0], '#');
}

// The card masking in words against its steps done one at a time (digits
// 5-6 stepped, ScrambleDigits, LuhnSum for the new check digit): every
// length from 13 to 16, both settings of digits 5-6, first digits even and
// odd, 00 and 99 in digits 5-6, all zeros where the scramble works, every
// scramble row, and each source with its right check digit and every wrong
// one (refused, nothing written). Other lengths and non-digits are refused.
std::string MaskCardByParts(const std::string &text, bool keep56) {
    const int length = static_cast<int>(text.size());
    std::string out = text;
    const int first4 = std::stoi(text.substr(0, 4));
    int digits56 = std::stoi(text.substr(4, 2));
    int offset = 5;
    if (first4 % 2 == 0) {
        digits56 = digits56 == 0 ? 99 : digits56 - 1;
        offset = 3;
    } else {
        digits56 = digits56 == 99 ? 0 : digits56 + 1;
    }
    if (!keep56) kel::PutDigits(static_cast<uint32_t>(digits56), 2, out.data() + 4);
    EXPECT_EQ(kel::ScrambleDigits(text.data() + 6, out.data() + 6, length > 15 ? 8 : 4, first4,
                                  offset),
              0);
    out[length - 1] = '0';
    out[length - 1] = static_cast<char>('0' + (10 - kel::LuhnSum(out.data(), length) % 10) % 10);
    return out;
}

TEST(MaskCardDigits, MatchesTheStepsOneAtATime) {
    std::vector<std::string> bodies = {"513232218340629", "411111111111111", "378282246310005",
                                       "400099000000000", "400100999999999", "000000000000000",
                                       "999999999999999", "601100000000000", "123456000000009",
                                       "987654990000000", "000100000000000", "999899999999999"};
    uint32_t x = 12345;
    for (int i = 0; i < 200; ++i) {  // and some drawn ones, every first four digit value mod 23
        std::string b;
        for (int k = 0; k < 15; ++k) {
            x = x * 1103515245u + 12345u;
            b += static_cast<char>('0' + (x >> 16) % 10);
        }
        bodies.push_back(b);
    }
    for (int length = 13; length <= 16; ++length) {
        for (const std::string &body : bodies) {
            const std::string digits = body.substr(0, static_cast<size_t>(length - 1));
            for (char check = '0'; check <= '9'; ++check) {
                const std::string text = digits + check;
                const bool valid = kel::LuhnValid(text.data(), length);
                for (bool keep56 : {false, true}) {
                    SCOPED_TRACE(text + (keep56 ? " keeping 5-6" : ""));
                    char result[24];
                    std::memset(result, '#', sizeof result);
                    const bool done = kel::MaskCardDigits(text.data(), length, keep56, result);
                    ASSERT_EQ(done, valid);
                    if (!done) {
                        EXPECT_EQ(std::string(result, sizeof result), std::string(24, '#'));
                        continue;
                    }
                    EXPECT_EQ(std::string(result), MaskCardByParts(text, keep56));
                    EXPECT_EQ(result[length + 1], '#');  // nothing written past the terminator
                }
            }
        }
    }
    char result[24] = {};
    const std::string card = "5132322183406295";
    EXPECT_TRUE(kel::MaskCardDigits(card.data(), 16, false, result));
    const std::string longer = card + "000";
    for (int length : {0, 8, 12, 17, 19})
        EXPECT_FALSE(kel::MaskCardDigits(longer.data(), length, false, result)) << length;
    for (const char *text : {"513232218340629x", "5132-32218340629", "51323221834 6295",
                             "513232218340629\xb0", "/132322183406295"}) {
        EXPECT_FALSE(kel::MaskCardDigits(text, 16, false, result)) << text;
    }
}

// Digit runs of 8 to 24 characters: all digits and not all zeros are
// copied and terminated; a bad character anywhere (including in the overlap
// of the last word) refuses, nothing written.
TEST(CopyNonZeroDigitRun, EveryPositionOfEveryLength) {
    auto copied = [](const std::string &text, int n) -> std::string {
        char out[32];
        std::memset(out, '#', sizeof out);
        if (!kel::CopyNonZeroDigitRun(text.data(), n, out)) {
            EXPECT_EQ(std::string(out, sizeof out), std::string(32, '#'));
            return "refused";
        }
        EXPECT_EQ(out[n + 1], '#');
        return out;
    };
    for (int n = 8; n <= 24; ++n) {
        const std::string zeros(static_cast<size_t>(n), '0');
        EXPECT_EQ(copied(zeros, n), "refused") << n;
        for (int i = 0; i < n; ++i) {
            for (char c : {'1', '9', '/', ':', ' ', '\0', '\x80', '\xb9'}) {
                const bool digit = c >= '0' && c <= '9';
                for (std::string t : {zeros, std::string(static_cast<size_t>(n), '9')}) {
                    t[static_cast<size_t>(i)] = c;
                    EXPECT_EQ(copied(t, n), digit ? t : "refused") << n << " " << i << " " << int(c);
                }
            }
        }
    }
    EXPECT_EQ(copied("1234567", 7), "refused");
    EXPECT_EQ(copied("1234567890123456789012345", 25), "refused");
}

// Nine digits against the number they print: values across the range
// (leading zeros, 999999999), and a character that is no digit at each
// position (the neighbours of '0' and '9', a space, zero, bytes beyond ASCII).
TEST(NineDigitsValue, MatchesPrintedNumbersAndRefusesNonDigits) {
    std::vector<uint32_t> values = {0, 1, 9, 10, 99, 100000000, 123456789, 987654321, 999999999,
                                    900000009, 80706050};
    for (uint32_t x = 7; values.size() < 400; x = x * 2654435761u + 97u) values.push_back(x % 1000000000u);
    for (uint32_t v : values) {
        char text[10];
        std::snprintf(text, sizeof text, "%09u", v);
        uint32_t read = 12345;
        ASSERT_TRUE(kel::NineDigitsValue(text, &read)) << text;
        EXPECT_EQ(read, v) << text;
        for (int i = 0; i < 9; ++i) {
            for (char c : {'/', ':', ' ', '\0', '\x80', '\xb0', '\xff'}) {
                char bad[10];
                std::memcpy(bad, text, sizeof bad);
                bad[i] = c;
                uint32_t untouched = 12345;
                EXPECT_FALSE(kel::NineDigitsValue(bad, &untouched)) << text << " at " << i;
                EXPECT_EQ(untouched, 12345u);
            }
        }
    }
}

}  // namespace
