// Random lookups: the table (or its first rows up to a limit) is loaded once
// into the random cache; every row receives a random one of them.
#include <set>

#include "lkp_fixture.h"

using kelhost::Instance;

// Draw builds a random-method instance, optionally with a row limit, and collects the distinct
// first/last name pairs over a batch of identical rows.
class LkpRandomTest : public LkpTest {
protected:
    std::set<std::string> Draw(int draws, int limit, int32_t *rc = nullptr) {
        kelhost::Init init;
        Configure(init, VRAX_METHOD_RANDOM, 0);
        // A limit of 0 leaves the operand out entirely.
        if (limit) init.ops.add(VRAX_OPR_LKP_RANDOM_LIMIT, limit);
        Instance inst("LKP", init);
        EXPECT_EQ(inst.rc(), 0) << ::testing::PrintToString(Codes(inst.errors()));
        std::set<std::string> seen;
        // Every source is the same text "x", so any variety in the results comes from the random
        // choice.
        std::vector<std::optional<std::string>> sources(static_cast<size_t>(draws), std::string("x"));
        auto rows = Rows(sources);
        // The service result goes to rc when the caller asks for it. Rows are only inspected when
        // it is 0, so a refused call yields an empty set.
        int32_t r = inst.service(rows.get());
        if (rc) *rc = r;
        for (int i = 0; r == 0 && i < draws; ++i) {
            EXPECT_EQ(rows.rowDef(i).failed, 0);
            seen.insert(rows.resultText(i, 1) + "/" + rows.resultText(i, 2));
        }
        return seen;
    }
};
LKP_BACKENDS(LkpRandomTest);

TEST_P(LkpRandomTest, EveryRowComesFromTheTable) {
    MakeNames(4, false);
    auto seen = Draw(400, 0);
    // 400 draws over 4 rows make every row very likely to appear. Each pair also shows that the
    // first and last names come from the same row.
    EXPECT_EQ(seen, (std::set<std::string>{"First1/Last1", "First2/Last2", "First3/Last3", "First4/Last4"}));
}

TEST_P(LkpRandomTest, LimitLoadsTheFirstRowsOnly) {
    MakeNames(1, false);
    EXPECT_EQ(Draw(20, 1), (std::set<std::string>{"First1/Last1"}));
}

TEST_P(LkpRandomTest, EmptyTableIsRefusedAtTheFirstService) {
    MakeNames(0, false);
    int32_t rc = 0;
    Draw(1, 0, &rc);
    EXPECT_EQ(rc, KEL_LKP_ERR_RANDOM_EMPTY);
}

TEST_P(LkpRandomTest, LargeTableOverflowsToTheFileAndReadsBack) {
    // 8 blocks of 4096 / (3 * 43 + ...) rows: 2000 rows overflow.
    Sql({"CREATE TABLE " + db.table + " (seq INTEGER, src VARCHAR(40), first_name VARCHAR(40), last_name VARCHAR(40))"});
    std::vector<std::string> sql;
    std::string values;
    for (int i = 1; i <= 2000; ++i) {
        values += (values.empty() ? "" : ",") + std::string("(") + std::to_string(i) + ",'S','F" +
                  std::to_string(i) + "','L" + std::to_string(i) + "')";
        if (i % 500 == 0) {
            sql.push_back("INSERT INTO " + db.table + " VALUES " + values);
            values.clear();
        }
    }
    Sql(sql);
    // 3000 draws over 2000 rows. Names above 800 are counted as read back from the file.
    auto seen = Draw(3000, 0);
    size_t fromFile = 0;
    for (const std::string &s : seen) {
        size_t slash = s.find('/');
        // For "F17/L17", "F" + "17" equals "F17", so the first and last names must come from the
        // same row.
        ASSERT_EQ("F" + s.substr(s.find('L') + 1), s.substr(0, slash)) << s;  // a whole row
        if (std::stoi(s.substr(1, slash - 1)) > 800) ++fromFile;
    }
    // More than 500 distinct rows shows the draws spread well beyond a small subset of the table.
    EXPECT_GT(seen.size(), 500u);
    EXPECT_GT(fromFile, 0u);
}

TEST_P(LkpRandomTest, OptionsAreRefusedWithTheRandomMethod) {
    MakeNames(4, false);
    kelhost::Init init;
    // A nonzero flags value, here 0x02, is refused together with the random method at
    // initialisation.
    Configure(init, VRAX_METHOD_RANDOM, 0x02);
    Instance inst("LKP", init);
    EXPECT_EQ(inst.rc(), KEL_LKP_ERR_RANDOM_OPTIONS);
}
