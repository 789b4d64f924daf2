// Hash lookups: the search values are hashed to a sequence number 1..N-3;
// NULL, blank and empty search values take the fixed sequence numbers.
#include "lkp_fixture.h"

using kelhost::Instance;
using kelhost::Value;

// Helpers that build a hash-lookup instance and run one batch of source texts through it. Each
// Mask call builds a new instance, so two calls agree only when the numbering depends on nothing
// but the text and the seed.
class LkpHashTest : public LkpTest {
protected:
    // Adds the hash flag and any extra flags to the fixture configuration, names "seq" as the
    // sequence column and sets seed 7. Expected below must be given the same seed for its numbers
    // to match these results.
    void Hash(kelhost::Init &init, int flags = 0) {
        Configure(init, VRAX_METHOD_MASK, LKP_FLAG_HASH | flags);
        init.ops.add(VRAX_OPR_LKP_SEQ_COLNAME, "seq").add(VRAX_OPR_LKP_HASH_SEED, 7);
    }
    // The replacement first name of each source text, through a fresh instance.
    std::vector<std::string> Mask(const std::vector<std::optional<std::string>> &sources, int flags = 0) {
        kelhost::Init init;
        Hash(init, flags);
        Instance inst("LKP", init);
        // EXPECT is used here rather than ASSERT because gtest's ASSERT macros only work in
        // functions returning void. The recorded error codes are printed when initialisation
        // fails.
        EXPECT_EQ(inst.rc(), 0) << ::testing::PrintToString(Codes(inst.errors()));
        auto rows = Rows(sources);
        EXPECT_EQ(inst.service(rows.get()), 0);
        std::vector<std::string> out;
        for (size_t i = 0; i < sources.size(); ++i)
            out.push_back(rows.rowDef(i).failed ? "failed" : rows.resultText(i, 1));
        return out;
    }
};
LKP_BACKENDS(LkpHashTest);

// h = seed; h = h * 5 + byte; number = h mod (N - 3) + 1
static int Expected(const std::string &text, uint32_t seed, uint32_t modulus) {
    // Worked case: with seed 7 and the one-byte text "A" (65), h = 7 * 5 + 65 = 100, and with
    // modulus 10 the number is 100 % 10 + 1 = 1. The unsigned arithmetic wraps modulo 2^32 on long
    // texts.
    uint32_t h = seed;
    for (unsigned char c : text) h = h * 5u + c;
    // The + 1 shifts the range from 0..modulus-1 to 1..modulus.
    return static_cast<int>(h % modulus + 1);
}

TEST_P(LkpHashTest, SameValueSameRowAcrossInstances) {
    MakeNames(10);  // 13 rows: numbers 1..10
    auto first = Mask({"Smith", "Jones", "Smith", "Miller"});
    auto second = Mask({"Miller", "Smith"});
    // Equal texts must land on the same row both within one batch and across two separately built
    // instances.
    EXPECT_EQ(first[0], first[2]);
    EXPECT_EQ(first[0], second[1]);
    EXPECT_EQ(first[3], second[0]);
    // Seed 7 matches Hash(), and 10 is N - 3 for the 13 rows noted above.
    EXPECT_EQ(first[0], "First" + std::to_string(Expected("Smith", 7, 10)));
    EXPECT_EQ(first[1], "First" + std::to_string(Expected("Jones", 7, 10)));
}

TEST_P(LkpHashTest, FixedNumbersForNullBlankAndEmpty) {
    MakeNames(10);
    auto out = Mask({std::nullopt, "   ", ""});
    // NULL, all-blank and empty texts get the three fixed rows, in that order, instead of a hashed
    // number.
    EXPECT_EQ(out, (std::vector<std::string>{"FirstFixed1", "FirstFixed2", "FirstFixed3"}));
}

TEST_P(LkpHashTest, UppercaseFlagAndTrimSet) {
    MakeNames(10);
    // Without the flag the test only requires the lowercase text to be accepted. It does not
    // require the two spellings to differ.
    auto plain = Mask({"smith", "SMITH"});
    EXPECT_NE(plain[0], "failed");
    // With LKP_FLAG_UPPERCASE both spellings hash as the same text and so reach the same row.
    auto upper = Mask({"smith", "SMITH"}, LKP_FLAG_UPPERCASE);
    EXPECT_EQ(upper[0], upper[1]);
    kelhost::Init init;
    Hash(init);
    // The expectations below show that the trim character is removed from inside the text as well.
    // A text made only of trim characters is then treated as null.
    init.ops.add(VRAX_OPR_LKP_TRIMCHAR, "-");
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0);
    auto rows = Rows({"SM-ITH", "---"});
    ASSERT_EQ(inst.service(rows.get()), 0);
    // The trimmed result is compared with a fresh instance, without trimming, given the already
    // clean text.
    EXPECT_EQ(rows.resultText(0, 1), Mask({"SMITH"})[0]);
    EXPECT_EQ(rows.resultText(1, 1), "FirstFixed1");  // trimmed to nothing: null
}

TEST_P(LkpHashTest, SearchColumnNeedNotExistInTheTable) {
    MakeNames(10);
    kelhost::Init init;
    // The source column SURNAME is not a column of the lookup table; only the replaced column has
    // to exist there.
    init.cols.add(KEL_DT_CHARZ, 40, "SURNAME").add(KEL_DT_CHARZ, 40, "FIRST_NAME");
    // No seed operand is given, so the expected number at the end uses seed 0. The names "SEQ" and
    // "First_Name" differ in case from the table's columns, yet initialisation must succeed.
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_METHOD, VRAX_METHOD_MASK)
        .add(VRAX_OPR_SOURCE_COLNAME, "SURNAME").add(VRAX_OPR_LKP_FLAGS, LKP_FLAG_HASH)
        .add(VRAX_OPR_LKP_SEQ_COLNAME, "SEQ")
        .add(VRAX_OPR_LKP_LDS_LIBRARY, "libVRAXLDSTRXLib").add(VRAX_OPR_LKP_DATABASE, db.database)
        .add(VRAX_OPR_LKP_TABLE, db.table).add(VRAX_OPR_LKP_REPLACE_COLS, "First_Name")
        .add(VRAX_OPR_LKP_TEMP_DIR, cacheDir);
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0) << ::testing::PrintToString(Codes(inst.errors()));
    // Each pair sizes one column's source and destination buffers. 41 leaves room for 40
    // characters and the terminator.
    kelhost::RowSetBuilder rows({{41, 41}, {41, 41}});
    rows.row({Value::charz("Smith"), Value::charz("x")});
    ASSERT_EQ(inst.service(rows.get()), 0);
    // Seed 0 here, because this instance was configured without a seed.
    EXPECT_EQ(rows.resultText(0, 1), "First" + std::to_string(Expected("Smith", 0, 10)));
}

TEST_P(LkpHashTest, RefusedConfigurations) {
    struct Case {
        const char *what;
        int regular;
        std::string sequence;
        int32_t code;
    };
    // "regular" is the number of ordinary rows MakeNames creates. With 0 the table holds only the
    // three fixed rows, so N - 3 = 0 leaves no hash numbers.
    const Case cases[] = {
        {"three rows leave no number", 0, "seq", KEL_LKP_ERR_HASH_TABLE_SMALL},
        {"no sequence column name", 10, "", KEL_LKP_ERR_NO_SEQ_COLUMN},
        {"sequence column not integer", 10, "first_name", KEL_LKP_ERR_SEQ_TYPE},
        {"sequence column missing", 10, "nope", KEL_LDS_ERR_COLUMN_NOT_FOUND},
    };
    for (const Case &c : cases) {
        // The table is dropped and rebuilt for each case because every case needs a different row
        // count.
        db.Drop();
        MakeNames(c.regular);
        kelhost::Init init;
        Configure(init, VRAX_METHOD_MASK, LKP_FLAG_HASH);
        // An empty name leaves the operand out entirely, which produces the no-sequence-column
        // case.
        if (!c.sequence.empty()) init.ops.add(VRAX_OPR_LKP_SEQ_COLNAME, c.sequence);
        Instance inst("LKP", init);
        EXPECT_EQ(inst.rc(), c.code) << c.what;
        auto errors = inst.errors();
        ASSERT_FALSE(errors.empty()) << c.what;
        // The last recorded error must carry the same code as the instance's return code, and its
        // message must format without a format error.
        EXPECT_EQ(errors.back().code, c.code) << c.what;
        EXPECT_EQ(errors.back().formatRc, 0) << c.what;
        EXPECT_EQ(errors.back().message.find("UNKNOWN"), std::string::npos) << errors.back().message;
    }
}
