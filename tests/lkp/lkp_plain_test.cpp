// Plain lookups: the search value is the WHERE value of the query.
#include "lkp_fixture.h"

using kelhost::Instance;
using kelhost::Value;

class LkpPlainTest : public LkpTest {};
LKP_BACKENDS(LkpPlainTest);

TEST_P(LkpPlainTest, ReplacesBySearchValueAndQueriesEachValueOnce) {
    MakeNames(5);
    kelhost::Init init;
    Configure(init, VRAX_METHOD_MASK, 0);
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0) << ::testing::PrintToString(Codes(inst.errors()));
    // S2 and S4 are the search values of table rows 2 and 4, as the expected names below show.
    auto rows = Rows({"S2", "S4"});
    ASSERT_EQ(inst.service(rows.get()), 0);
    EXPECT_EQ(rows.resultText(0, 1), "First2");
    EXPECT_EQ(rows.resultText(0, 2), "Last2");
    EXPECT_EQ(rows.resultText(1, 1), "First4");
    // Status 0 on the value and failed 0 on the row mark a clean hit.
    EXPECT_EQ(rows.value(0, 1).status, 0);
    EXPECT_EQ(rows.rowDef(0).failed, 0);
    // The table changes: a value seen before is answered by the cache, a
    // new one is queried.
    Sql({"UPDATE " + db.table + " SET first_name = 'Changed' WHERE seq IN (2, 3)"});
    auto again = Rows({"S2", "S3"});
    ASSERT_EQ(inst.service(again.get()), 0);
    // S2 was looked up before the update, so the cached First2 comes back instead of Changed. S3
    // is new, so it is queried and sees the updated row.
    EXPECT_EQ(again.resultText(0, 1), "First2");
    EXPECT_EQ(again.resultText(1, 1), "Changed");
}

TEST_P(LkpPlainTest, MissFailsTheRowAndIsQueriedAgain) {
    MakeNames(3);
    kelhost::Init init;
    Configure(init, VRAX_METHOD_MASK, 0);
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0);
    auto rows = Rows({"NOPE", "S1"});
    ASSERT_EQ(inst.service(rows.get()), 0);
    EXPECT_EQ(rows.rowDef(0).failed, 1);
    EXPECT_EQ(rows.rowDef(1).failed, 0);
    auto errors = inst.errors();
    ASSERT_EQ(errors.size(), 1u);
    // The miss is reported with the data source's no-more-rows status. Error row numbers count
    // from 1, so the first row reports 1.
    EXPECT_EQ(errors[0].code, KEL_LDS_STATUS_NO_MORE_ROWS);
    EXPECT_EQ(errors[0].row, 1);
    // A row with seq 99 for NOPE is inserted after the miss. The same instance then finds it,
    // which shows the miss was not cached.
    Sql({Row(99, "NOPE")});
    auto again = Rows({"NOPE"});
    ASSERT_EQ(inst.service(again.get()), 0);
    EXPECT_EQ(again.resultText(0, 1), "First99");
}

TEST_P(LkpPlainTest, KeepOnMissCopiesTheSources) {
    MakeNames(3);
    kelhost::Init init;
    Configure(init, VRAX_METHOD_MASK, 0);
    // With keep-on-miss the destination keeps its own value, and the row neither fails nor records
    // an error.
    init.ops.add(VRAX_OPR_LKP_KEEP_ON_MISS, 0);
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0);
    auto rows = Rows({"NOPE"});
    ASSERT_EQ(inst.service(rows.get()), 0);
    EXPECT_EQ(rows.rowDef(0).failed, 0);
    EXPECT_EQ(rows.resultText(0, 1), "origF");
    // dstLength 6 is the five characters of "origF" plus the terminator.
    EXPECT_EQ(rows.value(0, 1).dstLength, 6);
    EXPECT_TRUE(inst.errors().empty());
}

TEST_P(LkpPlainTest, NullLookupValueAndKeepNullRule) {
    MakeNames(2);
    // Row 1 gets a NULL last name, so the lookup can return NULL for that column.
    Sql({"UPDATE " + db.table + " SET last_name = NULL WHERE seq = 1"});
    kelhost::Init init;
    Configure(init, VRAX_METHOD_MASK, 0);
    // Listing LAST_NAME here keeps a NULL source value in that column instead of replacing it,
    // while the other columns are still replaced.
    init.ops.add(VRAX_OPR_LKP_KEEP_NULL_COLS, "LAST_NAME");
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0);
    auto rows = Rows({"S1", "S2", "S1"});
    // A fourth row is added by hand so that its LAST_NAME input is NULL.
    rows.row({Value::charz("S2"), Value::charz("f"), Value::null()});
    ASSERT_EQ(inst.service(rows.get()), 0);
    EXPECT_EQ(rows.value(0, 2).dstNull, 1);       // looked up as NULL
    EXPECT_EQ(rows.resultText(0, 1), "First1");
    EXPECT_EQ(rows.value(1, 2).dstNull, 0);       // a value clears it again
    EXPECT_EQ(rows.resultText(1, 2), "Last2");
    EXPECT_EQ(rows.value(2, 2).dstNull, 1);       // from the cache
    EXPECT_EQ(rows.value(3, 2).dstNull, 1);       // NULL source kept
    EXPECT_EQ(rows.resultText(3, 1), "First2");
}

TEST_P(LkpPlainTest, KeepListsFollowTheReplacementOrder) {
    MakeNames(2);
    struct Case {
        std::string list;
        bool firstKept, lastKept;
    };
    // The two lists name the same columns and differ only in order. With the reversed list, only
    // LAST_NAME keeps its blank value.
    for (const Case &c : {Case{"FIRST_NAME,LAST_NAME", true, true}, Case{"LAST_NAME,FIRST_NAME", false, true}}) {
        kelhost::Init init;
        Configure(init, VRAX_METHOD_MASK, 0);
        init.ops.add(VRAX_OPR_LKP_KEEP_BLANK_COLS, c.list);
        Instance inst("LKP", init);
        ASSERT_EQ(inst.rc(), 0);
        kelhost::RowSetBuilder rows({{41, 41}, {41, 41}, {41, 41}});
        // The destinations hold two spaces and one space, so each kept value can be told apart
        // from the other and from a lookup result.
        rows.row({Value::charz("S1"), Value::charz("  "), Value::charz(" ")});
        ASSERT_EQ(inst.service(rows.get()), 0);
        EXPECT_EQ(rows.resultText(0, 1), c.firstKept ? "  " : "First1") << c.list;
        EXPECT_EQ(rows.resultText(0, 2), c.lastKept ? " " : "Last1") << c.list;
    }
}

TEST_P(LkpPlainTest, WideDestinationAndInPlaceResults) {
    MakeNames(2);
    kelhost::Init init;
    // separateDest 0 makes results overwrite the source buffers, which is why the destination
    // sizes below are 0.
    init.separateDest = 0;
    init.cols.add(KEL_DT_CHARZ, 40, "SRC").add(KEL_DT_WCHARZ, 40, "FIRST_NAME");
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_METHOD, VRAX_METHOD_MASK)
        .add(VRAX_OPR_SOURCE_COLNAME, "SRC")
        .add(VRAX_OPR_LKP_LDS_LIBRARY, "libVRAXLDSTRXLib").add(VRAX_OPR_LKP_DATABASE, db.database)
        .add(VRAX_OPR_LKP_TABLE, db.table).add(VRAX_OPR_LKP_REPLACE_COLS, "first_name")
        .add(VRAX_OPR_LKP_TEMP_DIR, cacheDir);
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0) << ::testing::PrintToString(Codes(inst.errors()));
    // 82 bytes hold 40 wide characters and a terminator at two bytes each.
    kelhost::RowSetBuilder rows({{41, 0}, {82, 0}});
    rows.row({Value::charz("S2"), Value::wcharz("x")});
    ASSERT_EQ(inst.service(rows.get()), 0);
    EXPECT_EQ(rows.resultText(0, 1, true, true), "First2");
    // srcLength 12 is the six characters of First2 at two bytes each, written into the source
    // buffer because the instance works in place.
    EXPECT_EQ(rows.value(0, 1).srcLength, 12);
}

TEST_P(LkpPlainTest, QuotedValuesAreParametersNotSql) {
    MakeNames(1);
    // 'O''Brien' is the SQL spelling of O'Brien.
    Sql({"INSERT INTO " + db.table + " VALUES (50, 'O''Brien', 'Quoted', 'Name')"});
    kelhost::Init init;
    Configure(init, VRAX_METHOD_MASK, 0);
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0);
    // The second text would match every row if it were pasted into the SQL text. It fails instead,
    // because no row holds that value.
    auto rows = Rows({"O'Brien", "x' OR '1'='1"});
    ASSERT_EQ(inst.service(rows.get()), 0);
    EXPECT_EQ(rows.resultText(0, 1), "Quoted");
    EXPECT_EQ(rows.rowDef(1).failed, 1);
}

TEST_P(LkpPlainTest, RowsAlreadyProcessedAndErrorLimit) {
    MakeNames(2);
    kelhost::Init init;
    Configure(init, VRAX_METHOD_MASK, 0);
    // With error limit 1 the first failed row ends the service call, and later rows stay
    // unprocessed.
    init.ops.add(VRAX_OPR_ERROR_LIMIT, 1);
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0);
    auto rows = Rows({"NOPE", "S1"});
    // The same set is handed in twice, so the second call goes on with the rows the first call
    // left unprocessed.
    RowSet *set = rows.get();
    ASSERT_EQ(inst.service(set), 0);
    EXPECT_EQ(rows.rowDef(0).failed, 1);
    EXPECT_EQ(rows.rowDef(1).processed, 0);  // the limit ended the call
    ASSERT_EQ(inst.service(set), 0);         // handed in again: goes on
    EXPECT_EQ(rows.resultText(1, 1), "First1");
}

TEST_P(LkpPlainTest, DateIntoACharacterDateColumnByTheSourceFormat) {
    Sql({"CREATE TABLE " + db.table + " (src VARCHAR(10), born DATE)",
         "INSERT INTO " + db.table + " VALUES ('A', '1990-01-02')"});
    kelhost::Init init;
    init.cols.add(KEL_DT_CHARZ, 10, "SRC").add(KEL_DT_DATE_CHARZ, 20, "BORN");
    // SOURCE_FORMAT gives the text layout of the character date column. The table's DATE
    // 1990-01-02 is written back in that layout as 02.01.1990.
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_METHOD, VRAX_METHOD_MASK)
        .add(VRAX_OPR_SOURCE_COLNAME, "SRC").add(VRAX_OPR_SOURCE_FORMAT, "%DD.%MM.%YYYY")
        .add(VRAX_OPR_LKP_LDS_LIBRARY, "libVRAXLDSTRXLib").add(VRAX_OPR_LKP_DATABASE, db.database)
        .add(VRAX_OPR_LKP_TABLE, db.table).add(VRAX_OPR_LKP_REPLACE_COLS, "born")
        .add(VRAX_OPR_LKP_TEMP_DIR, cacheDir);
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0) << ::testing::PrintToString(Codes(inst.errors()));
    kelhost::RowSetBuilder rows({{11, 11}, {21, 21}});
    rows.row({Value::charz("A"), Value::charz("31.12.2000")});
    ASSERT_EQ(inst.service(rows.get()), 0);
    EXPECT_EQ(rows.value(0, 1).status, 0) << ::testing::PrintToString(Codes(inst.errors()));
    EXPECT_EQ(rows.resultText(0, 1), "02.01.1990");
}

TEST_P(LkpPlainTest, NumberColumnGetsItsOwnLength) {
    MakeNames(3);
    kelhost::Init init;
    init.cols.add(KEL_DT_CHARZ, 40, "SRC").add(KEL_DT_INT32, 4, "SEQ");
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_METHOD, VRAX_METHOD_MASK)
        .add(VRAX_OPR_SOURCE_COLNAME, "SRC")
        .add(VRAX_OPR_LKP_LDS_LIBRARY, "libVRAXLDSTRXLib").add(VRAX_OPR_LKP_DATABASE, db.database)
        .add(VRAX_OPR_LKP_TABLE, db.table).add(VRAX_OPR_LKP_REPLACE_COLS, "seq")
        .add(VRAX_OPR_LKP_TEMP_DIR, cacheDir);
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0) << ::testing::PrintToString(Codes(inst.errors()));
    // The INT32 destination is given 16 bytes, yet the result length must be 4, the integer's own
    // size.
    kelhost::RowSetBuilder rows({{41, 41}, {4, 16}});
    rows.row({Value::charz("S3"), Value::of<int32_t>(0)});
    ASSERT_EQ(inst.service(rows.get()), 0);
    ASSERT_EQ(rows.value(0, 1).dstLength, 4);
    int32_t seq = 0;
    // memcpy reads the value without relying on the alignment of the destination buffer.
    std::memcpy(&seq, rows.value(0, 1).dstData, 4);
    EXPECT_EQ(seq, 3);
}
