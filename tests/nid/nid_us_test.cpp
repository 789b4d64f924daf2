// United States: the issuance table, group ranks, the default mask, the
// reissue mask, the random method and the row routine.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "kel_host.h"
#include "nid_test_util.h"
#include "united_states.h"

using namespace nidtest;
using nid::kUsIssuance;

namespace {

// One expected row per area: block and highGroup are given per edition, position once because the
// test expects it to be the same in every edition.
struct TellingRow {
    int area;
    int block[3];
    int position;
    int high[3];
};

// Rows whose values are fixed by the published lists and allocation.
const TellingRow kTellingRows[] = {
    {1, {3, 3, 3}, 0, {4, 6, 99}},        {3, {3, 3, 3}, 2, {4, 4, 99}},
    {10, {25, 25, 25}, 0, {90, 90, 99}},  {34, {25, 25, 25}, 24, {88, 88, 99}},
    {219, {9, 9, 9}, 7, {75, 79, 99}},    {525, {1, 1, 1}, 0, {99, 99, 99}},
    {585, {0, 0, 0}, 0, {99, 99, 99}},    {648, {0, 0, 0}, 0, {42, 46, 99}},
    {666, {0, 0, 0}, 0, {0, 0, 0}},       {728, {29, 29, 29}, 28, {14, 14, 99}},
    {734, {0, 0, 16}, 0, {0, 0, 99}},     {772, {7, 7, 7}, 6, {52, 66, 99}},
    {773, {0, 0, 127}, 0, {0, 0, 99}},    {900, {0, 0, 0}, 0, {0, 0, 0}},
};

// True when area lies in any inclusive [first, second] range.
bool InRanges(int area, std::initializer_list<std::pair<int, int>> ranges) {
    for (auto r : ranges) {
        if (area >= r.first && area <= r.second) return true;
    }
    return false;
}

// Packs the nine-digit integer AAAGGSSSS: Ssn(123, 45, 6789) is 123456789.
int32_t Ssn(int area, int group, int serial) { return area * 1000000 + group * 10000 + serial; }

// 0 while the area is open in the mask working table, 4555 once used up.
int32_t Probe(int area, uint32_t editionOptions) {
    int32_t out = 0;
    // Group 01 and serial 0001 are used so that only the area's state in the given edition decides
    // the return code; the masked value is thrown away.
    return nid::MaskSSN(Ssn(area, 1, 1), &out, editionOptions, 0);
}

}  // namespace

TEST(NidUsTable, TellingRows) {
    for (const TellingRow &t : kTellingRows) {
        for (int e = 0; e < nid::kUsEditionCount; ++e) {
            // The table is indexed [edition][area - 1], because areas start at 1.
            const nid::UsIssuanceRow &row = kUsIssuance[e][t.area - 1];
            EXPECT_EQ(row.block, t.block[e]) << t.area << " edition " << e;
            EXPECT_EQ(row.position, t.position) << t.area << " edition " << e;
            EXPECT_EQ(row.highGroup, t.high[e]) << t.area << " edition " << e;
        }
    }
}

TEST(NidUsTable, IssuedAreaCounts) {
    const int counts[3] = {750, 754, 898};
    const int highest[3] = {772, 772, 899};
    for (int e = 0; e < nid::kUsEditionCount; ++e) {
        int issued = 0;
        int top = 0;
        for (int a = 1; a <= nid::kUsAreaCount; ++a) {
            // An area counts as issued when its highGroup is non-zero.
            if (kUsIssuance[e][a - 1].highGroup != 0) {
                ++issued;
                top = a;
            }
        }
        EXPECT_EQ(issued, counts[e]);
        EXPECT_EQ(top, highest[e]);
        // UsAreaCountOf gives the highest issued area, not the number issued: 772 for edition 0
        // although only 750 areas there are issued.
        EXPECT_EQ(nid::UsAreaCountOf(static_cast<nid::UsEdition>(e)), highest[e]);
    }
}

TEST(NidUsTable, NeverIssuedAreas) {
    for (int a = 1; a <= nid::kUsAreaCount; ++a) {
        // Edition 0 leaves 588, 666, 734 to 749, 752 to 755 and 773 upward unissued; the last
        // edition leaves only 666 and 900 upward.
        const bool zero2006 = InRanges(a, {{588, 588}, {666, 666}, {734, 749}, {752, 755}, {773, 999}});
        const bool zero2008 = InRanges(a, {{666, 666}, {734, 749}, {755, 755}, {773, 999}});
        const bool zero2010 = InRanges(a, {{666, 666}, {900, 999}});
        EXPECT_EQ(kUsIssuance[0][a - 1].highGroup == 0, zero2006) << a;
        EXPECT_EQ(kUsIssuance[1][a - 1].highGroup == 0, zero2008) << a;
        EXPECT_EQ(kUsIssuance[2][a - 1].highGroup == 0, zero2010) << a;
    }
}

TEST(NidUsTable, RunsAreContiguousAndSplitStatesHaveNoBlock) {
    for (int e = 0; e < nid::kUsEditionCount; ++e) {
        for (int a = 1; a <= nid::kUsAreaCount; ++a) {
            const nid::UsIssuanceRow &row = kUsIssuance[e][a - 1];
            // A block of 0 marks an area outside any run, and such an area must have position 0.
            if (row.block == 0) {
                EXPECT_EQ(row.position, 0);
                continue;
            }
            // Position is the area's index within its run, so a - position is the run's first
            // area; for example area 34 with position 24 gives start 10, and areas 10 to 34 must
            // each carry block 25 and positions 0 to 24 in order.
            const int start = a - row.position;
            ASSERT_GE(start, 1);
            ASSERT_LE(start + row.block - 1, nid::kUsAreaCount);
            for (int k = 0; k < row.block; ++k) {
                EXPECT_EQ(kUsIssuance[e][start - 1 + k].block, row.block) << a;
                EXPECT_EQ(kUsIssuance[e][start - 1 + k].position, k) << a;
            }
        }
        // Area 525 keeps a one-area block; the other split-state areas none.
        for (int a : {526, 527, 600, 601, 764, 765, 530, 680, 575, 576, 750, 751, 585, 648, 649}) {
            // These areas must carry block 0 in every edition.
            EXPECT_EQ(kUsIssuance[e][a - 1].block, 0) << a;
        }
    }
}

TEST(NidUsRanks, OrderOfIssue) {
    // UsGroupRank gives a group's place in the order of issue: odd 1 to 9 take ranks 1 to 5, even
    // 10 to 98 take 6 to 50, even 2 to 8 take 51 to 54, and odd 11 to 99 take 55 to 99; so 45 gets
    // 55 + (45 - 11) / 2 = 72.
    EXPECT_EQ(nid::UsGroupRank(45), 72);
    EXPECT_EQ(nid::UsGroupOfRank(73), 47);
    EXPECT_EQ(nid::UsGroupOfRank(71), 43);
    const int firstRanks[][2] = {{1, 1}, {9, 5}, {10, 6}, {98, 50}, {2, 51}, {8, 54}, {11, 55}, {99, 99}};
    for (auto &p : firstRanks) EXPECT_EQ(nid::UsGroupRank(p[0]), p[1]) << p[0];
    std::set<int> seen;
    for (int g = 0; g <= 99; ++g) {
        // Each group must survive a round trip through rank and back, and the 100 groups must
        // yield 100 distinct ranks, so the two functions are inverse to each other on 0 to 99.
        EXPECT_EQ(nid::UsGroupOfRank(nid::UsGroupRank(g)), g);
        seen.insert(nid::UsGroupRank(g));
    }
    EXPECT_EQ(seen.size(), 100u);
}

// The default mask keeps the area, moves the group one rank and never
// writes serial 0000.
TEST(NidUsMask, DefaultKeepsAreaAndNeverZeroSerial) {
    for (int area = 1; area <= 899; area += 7) {
        if (area == 666) continue;
        for (int group : {0, 1, 2, 9, 10, 45, 98, 99}) {
            for (int serial : {1, 10, 999, 1000, 4321, 9999}) {
                const int32_t n = Ssn(area, group, serial);
                int32_t out = 0;
                ASSERT_EQ(nid::MaskSSN(n, &out, 0, 0), 0) << n;
                EXPECT_EQ(out / 1000000, area);
                EXPECT_NE(out % 10000, 0) << n;
                // Even areas move one rank down and odd areas one rank up, wrapping 0 to 99 and
                // 100 to 1; area 123 with group 45 gives rank 73, which is group 47.
                int rank = nid::UsGroupRank(group) + (area % 2 == 0 ? -1 : 1);
                if (rank <= 0) rank = 99;
                if (rank > 99) rank = 1;
                EXPECT_EQ((out / 10000) % 100, nid::UsGroupOfRank(rank)) << n;
                int32_t again = 0;
                // A second mask of the same number gives the same output, so the default mask does
                // not depend on earlier calls.
                nid::MaskSSN(n, &again, 0, 0);
                EXPECT_EQ(again, out);
            }
        }
    }
}

TEST(NidUsMask, RefusedNumbers) {
    struct Case {
        int32_t number;
        uint32_t options;
        int16_t flags;
        int32_t code;
    } cases[] = {
        {Ssn(123, 45, 0), 0, 0, NID_ERR_US_SERIAL},
        {78051120, 0, 0, NID_ERR_US_SERIAL},
        {457555462, 0, 0, NID_ERR_US_SERIAL},
        {Ssn(0, 45, 6789), 0, 0, NID_ERR_US_AREA},
        {Ssn(666, 45, 6789), 0, 0, NID_ERR_US_AREA_NOT_ISSUED},
        {Ssn(800, 45, 6789), nid::kUsUse2006, 0, NID_ERR_US_AREA},
        {Ssn(900, 45, 6789), 0, 0, NID_ERR_US_AREA},
        {Ssn(124, 0, 6789), 0, VRAX_FLAG_VALIDATE_INPUT, NID_ERR_US_GROUP},
        {Ssn(1, 8, 6789), nid::kUsUse2006, VRAX_FLAG_VALIDATE_INPUT, NID_ERR_US_GROUP},
    };
    for (const Case &c : cases) {
        int32_t out = 0;
        // Group 0 is refused only with VRAX_FLAG_VALIDATE_INPUT; area 1's highest group in edition
        // 0 is 04 (rank 52), so group 08 (rank 54) is past it and refused there.
        EXPECT_EQ(nid::MaskSSN(c.number, &out, c.options, c.flags), c.code) << c.number;
    }
    int32_t out = 0;
    // Without validation, group 0 follows the rank rule: even area 124 wraps from rank -1 to group
    // 99, odd area 123 goes to rank 1, which is group 01.
    EXPECT_EQ(nid::MaskSSN(Ssn(124, 0, 6789), &out, 0, 0), 0);
    EXPECT_EQ((out / 10000) % 100, 99);
    EXPECT_EQ(nid::MaskSSN(Ssn(123, 0, 6789), &out, 0, 0), 0);
    EXPECT_EQ((out / 10000) % 100, 1);
}

TEST(NidUsReissue, TwoReissuesOfOneNumberDiffer) {
    int32_t a = 0;
    int32_t b = 0;
    ASSERT_EQ(nid::MaskSSN(Ssn(219, 10, 1234), &a, nid::kUsReissue, 0), 0);
    ASSERT_EQ(nid::MaskSSN(Ssn(219, 10, 1234), &b, nid::kUsReissue, 0), 0);
    // Two reissues of the same source differ, so each reissue takes a new number from shared state
    // instead of being computed from the source alone.
    EXPECT_NE(a, b);
    // Area 219 lies in the run 212-220.
    for (int32_t r : {a, b}) {
        // Area 219 has block 9 at position 7, so its run starts at 212 and ends at 220.
        EXPECT_GE(r / 1000000, 212);
        EXPECT_LE(r / 1000000, 220);
        EXPECT_NE(r % 10000, 0);
    }
}

// Skipping a source that holds serial 9999 moves to serial 0001 of the next
// group instead of carrying into the group digits.
TEST(NidUsReissue, SkipOfSerial9999MovesToTheNextGroup) {
    const uint32_t reissue = nid::kUsReissue;  // 10/10/10 edition; 525 is a one-area block
    int32_t out = 0;
    for (int i = 1; i <= 9998; ++i) {
        ASSERT_EQ(nid::MaskSSN(Ssn(525, 50, 5), &out, reissue, 0), 0);
        // Area 525 has highGroup 99 in this edition, and reissues from it hand out group 99
        // serials 0001 upward in order.
        ASSERT_EQ(out, Ssn(525, 99, i));
    }
    ASSERT_EQ(nid::MaskSSN(Ssn(525, 99, 9999), &out, reissue, 0), 0);
    // Serial 9999 of group 99 is the source itself, so it is skipped; the next group in issue
    // order is 97 (rank 98), starting at serial 0001.
    EXPECT_EQ(out, Ssn(525, 97, 1));
    ASSERT_EQ(nid::MaskSSN(Ssn(525, 50, 5), &out, reissue, 0), 0);
    // The skip leaves group 97 current, so the next reissue continues at serial 0002.
    EXPECT_EQ(out, Ssn(525, 97, 2));
}

// When the skip of the source number uses up the last open area a reissue
// may draw from, the reissue reports 4559 instead of searching forever.
TEST(NidUsReissue, ExhaustedStateReports4559) {
    const uint32_t edition = nid::kUsUse2008;  // run 752-755: 03, 01, 01 and never issued
    const uint32_t reissue = nid::kUsReissue | edition;
    // Two groups' worth of 9999 serials in area 752 and one in each of 753 and 754 give 39996 open
    // numbers; the loop takes all but one.
    const int total = 2 * 9999 + 9999 + 9999;
    int32_t out = 0;
    for (int i = 0; i < total - 1; ++i) {
        int source = 0;
        for (int area : {752, 753, 754}) {
            // Probe returns 0 only for an area still open, so the source is the lowest area of the
            // run not yet used up.
            if (source == 0 && Probe(area, edition) == 0) source = area;
        }
        ASSERT_NE(source, 0) << i;
        // Group 99 is never current in these areas, so no skip happens.
        ASSERT_EQ(nid::MaskSSN(Ssn(source, 99, 5), &out, reissue, 0), 0) << i;
    }
    int last = 0;
    for (int area : {752, 753, 754}) {
        if (Probe(area, edition) == 0) {
            // At most one area may still be open; finding a second one fails this check.
            EXPECT_EQ(last, 0);
            last = area;
        }
    }
    ASSERT_NE(last, 0);
    // The source lies in that last open area, and skipping it leaves nothing in the run to draw
    // from.
    EXPECT_EQ(nid::MaskSSN(Ssn(last, 1, 9999), &out, reissue, 0), NID_ERR_US_EXHAUSTED);
    // Afterwards the area itself is refused as not issued by the mask.
    EXPECT_EQ(Probe(last, edition), NID_ERR_US_AREA_NOT_ISSUED);
}

TEST(NidUsRandom, ConcurrentThreadsNeverShareANumber) {
    constexpr int kThreads = 4;
    constexpr int kEach = 3000;
    std::vector<std::vector<int32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread alternates one random draw with one reissue from area 010; serial 1 + i is
        // never 0000.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                int32_t n = 0;
                if (nid::RandomSSN(&n, 0) == 0) drawn[t].push_back(n);
                int32_t m = 0;
                if (nid::MaskSSN(Ssn(10, 90, 1 + i), &m, nid::kUsReissue, 0) == 0) {
                    // Negating keeps reissues apart in the shared set, so only a repeat within one
                    // kind counts as a collision.
                    drawn[t].push_back(-m);  // reissues: a separate number space
                }
            }
        });
    }
    for (auto &th : threads) th.join();
    std::set<int32_t> all;
    size_t total = 0;
    for (const auto &v : drawn) {
        total += v.size();
        all.insert(v.begin(), v.end());
    }
    // Every call must succeed: 2 calls times 4 threads times 3000 iterations give 24000 values.
    EXPECT_EQ(total, static_cast<size_t>(2 * kThreads * kEach));
    // A set as large as the total means no value was handed out twice, across threads or within
    // one thread.
    EXPECT_EQ(all.size(), total);
    for (int32_t n : all) {
        const int32_t m = n < 0 ? -n : n;
        EXPECT_GE(m / 1000000, 1);
        EXPECT_LE(m / 1000000, 899);
        EXPECT_NE(m / 1000000, 666);
        EXPECT_NE(m % 10000, 0);
    }
}

// ---- through the framework -------------------------------------------------------

class NidUs : public FrameworkTest {};

TEST_F(NidUs, DefaultMaskExamples) {
    const std::string a = MaskOne("123-45-6789");
    ASSERT_EQ(a.size(), 11u) << a;
    // Odd area 123 moves group 45 one rank up, which is group 47.
    EXPECT_EQ(a.substr(0, 7), "123-47-");
    EXPECT_EQ(MaskOne("123-45-6789"), a);
    // Even area 124 moves group 45 one rank down, which is group 43.
    EXPECT_EQ(MaskOne("124-45-6789").substr(0, 7), "124-43-");
    EXPECT_EQ(MaskOne("123456789").size(), 9u);
    NidSetup space;
    space.params = {{VRAX_OPR_NID_US_SEP, NID_SEP_SPACE}};
    const std::string s = MaskOne("123456789", space);
    // A space separator is inserted at positions 3 and 6 even though the source has none.
    EXPECT_EQ(s.substr(0, 4), "123 ");
    EXPECT_EQ(s.substr(6, 1), " ");
    EXPECT_EQ(MaskOne("123.45.6789").substr(3, 1), ".");
}

TEST_F(NidUs, SourceRefusals) {
    struct Case {
        const char *source;
        int32_t status;
    } cases[] = {
        {"123-45 6789", NID_ERR_SOURCE_SEPARATOR}, {"12345678", NID_ERR_SOURCE_LENGTH},
        {"123456789012", NID_ERR_SOURCE_LENGTH},   {"123-45-678", NID_ERR_SOURCE_CHARACTERS},
        {"12A-45-6789", NID_ERR_SOURCE_CHARACTERS}, {"123-45-0000", NID_ERR_US_SERIAL},
        {"078-05-1120", NID_ERR_US_SERIAL},        {"457-55-5462", NID_ERR_US_SERIAL},
        {"000-12-3456", NID_ERR_US_AREA},          {"666-12-3456", NID_ERR_US_AREA_NOT_ISSUED},
    };
    std::vector<std::string> sources;
    for (const Case &c : cases) sources.push_back(c.source);
    std::vector<kelhost::Err> errors;
    // All ten rows go through one instance, with the default setup and method; errors collects the
    // row errors.
    std::vector<Outcome> out = RunRows(sources, NidSetup{}, VRAX_METHOD_DEFAULT, nullptr, &errors);
    for (size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(out[i].status, cases[i].status) << sources[i];
        EXPECT_TRUE(out[i].failed) << sources[i];
    }
    for (const kelhost::Err &e : errors) {
        if (e.code == NID_ERR_SOURCE_LENGTH) {
            // Length errors carry the country as a token.
            EXPECT_EQ(e.token(VRAX_TOKID_COUNTRY), "US");
        }
    }
}

TEST_F(NidUs, EditionOptions) {
    NidSetup s2006;
    s2006.params = {{VRAX_OPR_NID_US_FLAGS, VRAX_FLAG_US_TABLE_2006}};
    // VRAX_FLAG_US_TABLE_2006 selects the edition where area 800 is not issued; the default
    // edition accepts it.
    EXPECT_EQ(MaskOne("800-45-6789", s2006), "!" + std::to_string(NID_ERR_US_AREA));
    EXPECT_EQ(MaskOne("800-45-6789").substr(0, 3), "800");

    NidSetup both;
    both.params = {{VRAX_OPR_NID_US_FLAGS, 6}};
    int32_t rc = -1;
    std::vector<kelhost::Err> errors = InitErrors(both, &rc);
    // Flags value 6 is refused, yet the instance still starts: only the US is disabled, so
    // Canada's setup reports no error.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(CountCode(errors, NID_ERR_US_EDITIONS), 1);
    EXPECT_EQ(CountCode(errors, NID_ERR_US_INIT), 1);
    EXPECT_EQ(CountCode(errors, NID_ERR_CA_INIT), 0);
    std::vector<kelhost::Err> rowErrors;
    Outcome o = RunRows({"123-45-6789"}, both, VRAX_METHOD_DEFAULT, nullptr, &rowErrors)[0];
    // Rows then fail with NID_ERR_COUNTRY_DISABLED, and one row error of that code is listed.
    EXPECT_EQ(o.status, NID_ERR_COUNTRY_DISABLED);
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(CountCode(rowErrors, NID_ERR_COUNTRY_DISABLED), 1);
}

TEST_F(NidUs, GroupZeroAndValidation) {
    // Group 00 follows the rank wrap: even area 124 gets 99, odd 123 gets 01.
    EXPECT_EQ(MaskOne("124-00-6789").substr(4, 2), "99");
    EXPECT_EQ(MaskOne("123-00-6789").substr(4, 2), "01");
    NidSetup validate;
    validate.flags = VRAX_FLAG_VALIDATE_INPUT;
    EXPECT_EQ(MaskOne("124-00-6789", validate), "!" + std::to_string(NID_ERR_US_GROUP));
}

TEST_F(NidUs, IntegerColumnReadsEightDigitsWithALeadingZero) {
    NidSetup s;
    // A four-byte integer column holds 12345678, which is read as 012-34-5678.
    s.type = KEL_DT_INT32;
    s.length = 4;
    auto init = MakeInit(s);
    kelhost::Instance inst("NID", *init);
    ASSERT_EQ(inst.rc(), 0);
    kelhost::RowSetBuilder rows(Layout());
    rows.row({Id(1), kelhost::Value::of(int32_t{12345678})});
    ASSERT_EQ(inst.service(rows.get()), 0);
    ASSERT_EQ(rows.value(0, 1).status, 0);
    int32_t out = 0;
    // The output is binary, so it is copied out of dstData instead of read as text.
    std::memcpy(&out, rows.value(0, 1).dstData, sizeof out);
    // Area 012 (even): group 34 moves one rank down to group 32.
    EXPECT_EQ(out / 10000, 1232);
    EXPECT_NE(out % 10000, 0);
}

TEST_F(NidUs, DecimalPrecisionOutsideNineToTwenty) {
    for (int32_t precision : {5, 25}) {
        NidSetup s;
        s.type = KEL_DT_DECIMAL;
        s.length = 30;
        s.precision = precision;
        int32_t rc = -1;
        std::vector<kelhost::Err> errors = InitErrors(s, &rc);
        // Neither the United States nor Canada accepts it; no country is left.
        EXPECT_EQ(rc, NID_ERR_NO_COUNTRY);
        // Each of the two countries reports its own precision error, so there are two.
        EXPECT_EQ(CountCode(errors, NID_ERR_DECIMAL_PRECISION), 2);
    }
    NidSetup ok;
    ok.type = KEL_DT_DECIMAL;
    ok.precision = 9;
    int32_t rc = -1;
    InitErrors(ok, &rc);
    EXPECT_EQ(rc, 0);
}

TEST_F(NidUs, RandomNumbersUseTheInstanceSeparator) {
    NidSetup s;
    s.method = VRAX_METHOD_RANDOM;
    s.params = {{VRAX_OPR_NID_US_SEP, NID_SEP_DASH}};
    for (const Outcome &o : RunRows({"", "", ""}, s)) {
        ASSERT_EQ(o.status, 0);
        ASSERT_EQ(o.text.size(), 11u);
        EXPECT_EQ(o.text[3], '-');
        EXPECT_EQ(o.text[6], '-');
        // Three empty sources each give an 11-character number with dashes at 3 and 6 and a
        // non-zero serial.
        EXPECT_NE(o.text.substr(7), "0000");
    }
}
