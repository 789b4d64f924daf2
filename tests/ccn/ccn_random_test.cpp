// Random card numbers: the random method and masking with issuer counters.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "ccn_test_util.h"

using namespace ccntest;
using kelhost::Value;

namespace {

class CcnRandom : public FrameworkTest {};

// Accepts a 15-digit number only with the prefix 34 or 37, and a 16-digit one only when it starts
// with 4, with 6011, or with 51 to 55; any other length gives false, so a result that is too short
// or too long fails here.
bool HasRandomIssuer(const std::string &card) {
    if (card.size() == 15) return card.compare(0, 2, "34") == 0 || card.compare(0, 2, "37") == 0;
    if (card.size() != 16) return false;
    if (card[0] == '4' || card.compare(0, 4, "6011") == 0) return true;
    return card[0] == '5' && card[1] >= '1' && card[1] <= '5';
}

// Generates n numbers with the random method in one row set of a fresh
// instance; sources alternate between a NULL and a value that is no card.
std::vector<std::string> Generate(int n, uint8_t separateDest = 1) {
    CcnSetup s;
    s.method = VRAX_METHOD_RANDOM;
    s.separateDest = separateDest;
    auto init = MakeInit(s);
    kelhost::Instance inst("CCN", *init);
    if (inst.rc() != 0) return {};
    kelhost::RowSetBuilder rows(Layout());
    for (int i = 0; i < n; ++i) {
        // Even rows carry a NULL card and odd rows text that is no card number; the loop below
        // demands status 0 on each row, so the random method has to produce a number whatever the
        // source holds.
        rows.row({Id(i), i % 2 == 0 ? NullCard() : Value::charz("not a card")});
    }
    std::vector<std::string> out;
    if (inst.service(rows.get()) != 0) return out;
    for (int i = 0; i < n; ++i) {
        // One failed row empties the whole result, and the callers' size checks (400, 300) then
        // report it.
        if (rows.value(i, 1).status != 0) return {};
        // With separateDest 0 there is no destination buffer, so the last argument reads the
        // result from the source buffer.
        out.push_back(rows.resultText(i, 1, false, separateDest == 0));
    }
    return out;
}

TEST_F(CcnRandom, ProducesValidNumbersOfTheChosenIssuers) {
    std::vector<std::string> cards = Generate(400);
    ASSERT_EQ(cards.size(), 400u);
    std::set<std::string> prefixes;
    for (const std::string &c : cards) {
        EXPECT_TRUE(LuhnValid(c)) << c;
        EXPECT_TRUE(HasRandomIssuer(c)) << c;
        // Only the first two digits are kept: more than four distinct prefixes among 400 numbers
        // shows that the issuer is not fixed.
        prefixes.insert(c.substr(0, 2));
    }
    EXPECT_GT(prefixes.size(), 4u) << "issuers are chosen at random";
    EXPECT_EQ(std::set<std::string>(cards.begin(), cards.end()).size(), cards.size())
        << "the issuer counters keep numbers apart";
}

// In place the result goes over the source buffer, within the source's
// length: a 16-digit source has room for any generated number.
TEST_F(CcnRandom, InPlaceOverTheSource) {
    CcnSetup s;
    s.method = VRAX_METHOD_RANDOM;
    s.separateDest = 0;
    auto init = MakeInit(s);
    kelhost::Instance inst("CCN", *init);
    ASSERT_EQ(inst.rc(), 0);
    kelhost::RowSetBuilder rows(Layout());
    Value nullCard = Value::charz("0000000000000000");
    // The buffer holds digits but the value is flagged NULL; the loop checks that this row is
    // written like the first one and that its srcNull is cleared.
    nullCard.isNull = true;
    rows.row({Id(1), Value::charz("0000000000000000")}).row({Id(2), nullCard});
    ASSERT_EQ(inst.service(rows.get()), 0);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rows.value(i, 1).status, 0);
        EXPECT_EQ(rows.value(i, 1).srcNull, 0) << "a written result is no NULL";
        std::string card = rows.resultText(i, 1, false, /*inPlace=*/true);
        EXPECT_TRUE(LuhnValid(card)) << card;
        EXPECT_TRUE(HasRandomIssuer(card)) << card;
    }
}

TEST_F(CcnRandom, CounterDigitsAreConsecutiveWithTheRandomFlag) {
    CcnSetup s;
    s.ccnFlags = VRAX_FLAG_CCN_RANDOM;
    std::vector<std::string> out = MaskAll(
        {"4111111111111111", "4012888888881881", "378282246310005", WithLuhn("601211111111111")}, s);
    ASSERT_EQ(out.size(), 4u);
    for (const std::string &m : out) EXPECT_TRUE(LuhnValid(m)) << m;
    EXPECT_EQ(out[0].substr(0, 4), "4111");
    // Positions 6 to 14 of a 16-digit result hold a nine-digit counter, here 1 for the first card
    // of its issuer row; the 15-digit card has eight counter digits at positions 6 to 13.
    EXPECT_EQ(out[0].substr(6, 9), "000000001");
    EXPECT_EQ(out[1].substr(6, 9), "000000002") << "same issuer row: next counter value";
    EXPECT_EQ(out[2].substr(6, 8), "00000001") << "another row has its own counter";
    EXPECT_EQ(out[3].substr(6, 9), "000000001") << "no issuer row: counter value 1";
}

// Instances served on different threads at once each draw valid numbers.
TEST_F(CcnRandom, InstancesOnSeveralThreads) {
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // Each thread writes only its own slot, and results is sized before any thread starts, so
        // no two threads touch the same element.
        threads.emplace_back([&results, t] { results[t] = Generate(300); });
    }
    // Every thread is joined before any result is read.
    for (std::thread &t : threads) t.join();
    for (const std::vector<std::string> &cards : results) {
        ASSERT_EQ(cards.size(), 300u);
        for (const std::string &c : cards) {
            EXPECT_TRUE(LuhnValid(c)) << c;
            EXPECT_TRUE(HasRandomIssuer(c)) << c;
        }
    }
}

}  // namespace
