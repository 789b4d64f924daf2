// Column descriptions and queries: types, names as the database stores
// them, parameters, NULLs, the row count and the continue flag.
#include "lds_fixture.h"

using namespace ldstest;

// Fixture of the query tests: Open connects to the fixture table with the default operands. A
// failed connect is recorded as a non-fatal expectation, and Open then returns 0, the value the
// handle starts with.
class LdsQueryTest : public LdsTest {
protected:
    int32_t Open() {
        Ops o = Connection(db.table);
        int32_t h = 0;
        EXPECT_EQ(Connect(o, &h), 0);
        return h;
    }
};
LDS_BACKENDS(LdsQueryTest);

TEST_P(LdsQueryTest, DescribesTypesAndOrdinalsInAnyCase) {
    MakeTable();
    int32_t h = Open();
    ColumnList cols;
    // The names are given in mixed case, as "Name" and "born", and must still resolve to the
    // stored columns. Ordinals are 1-based table positions, so SEQ is 1 and SCORE is 4.
    cols.add("SEQ").add("Name").add("born").add("SCORE");
    ASSERT_EQ(VRAXLDSGetColInfo(h, cols.head(), 4, nullptr, 0), 0);
    EXPECT_EQ(cols.descs[0].dataType, KEL_DT_INT32);
    EXPECT_EQ(cols[0].ordinal, 1);
    EXPECT_GE(cols[0].requiredLength, 4);
    // Whether text comes back narrow or wide depends on the backend, so either type passes; the
    // length is checked at 20 in both cases.
    EXPECT_TRUE(cols.descs[1].dataType == KEL_DT_CHARZ || cols.descs[1].dataType == KEL_DT_WCHARZ);
    EXPECT_EQ(cols.descs[1].length, 20);
    EXPECT_EQ(cols[1].ordinal, 2);
    EXPECT_EQ(cols.descs[2].dataType, KEL_DT_DATE);
    EXPECT_EQ(cols.descs[3].dataType, KEL_DT_DOUBLE);
    EXPECT_EQ(cols[3].ordinal, 4);
}

TEST_P(LdsQueryTest, MissingNamesAreNamedAndDiscardTheDescriptions) {
    MakeTable();
    int32_t h = Open();
    ColumnList good;
    good.add("NAME");
    // A good lookup on the same handle comes first, so the later failure can only be caused by the
    // name NOPE.
    ASSERT_EQ(VRAXLDSGetColInfo(h, good.head(), 1, nullptr, 0), 0);
    ColumnList cols;
    cols.add("SEQ").add("NOPE");
    EXPECT_EQ(VRAXLDSGetColInfo(h, cols.head(), 2, nullptr, 0), KEL_LDS_ERR_COLUMN_NOT_FOUND);
    // The call as a whole fails, but each column keeps its own status: SEQ is marked found, and
    // only NOPE carries the error.
    EXPECT_EQ(cols[0].status, 0);
    EXPECT_EQ(cols[1].status, KEL_LDS_ERR_COLUMN_NOT_FOUND);
    ColumnList quoted;
    quoted.add("\"NAME\"");  // exact case: only SQLite... and not PostgreSQL's "name"
    int32_t rc = VRAXLDSGetColInfo(h, quoted.head(), 1, nullptr, 0);
    // The expected outcome is the same on every backend.
    EXPECT_EQ(rc, KEL_LDS_ERR_COLUMN_NOT_FOUND);
    ColumnList bad;
    bad.add("a-b");
    EXPECT_EQ(VRAXLDSGetColInfo(h, bad.head(), 1, nullptr, 0), KEL_LDS_ERR_BAD_IDENTIFIER);
    // A null column list is refused with its own code, even though the count says 1.
    EXPECT_EQ(VRAXLDSGetColInfo(h, nullptr, 1, nullptr, 0), KEL_LDS_ERR_NO_COLUMNS);
    // Connecting to a table that does not exist succeeds; the missing table shows up only at the
    // first column lookup.
    Ops o = Connection("no_such_table");
    int32_t other = 0;
    ASSERT_EQ(Connect(o, &other), 0);
    ColumnList any;
    any.add("NAME");
    EXPECT_EQ(VRAXLDSGetColInfo(other, any.head(), 1, nullptr, 0), KEL_LDS_ERR_TABLE_NOT_FOUND);
}

TEST_P(LdsQueryTest, WhereValuesAreBoundAndNullsReported) {
    MakeTable();
    int32_t h = Open();
    ColumnList where, result;
    where.add("SEQ");
    result.add("NAME").add("BORN");
    ASSERT_EQ(VRAXLDSGetColInfo(h, where.head(), 1, nullptr, 0), 0);
    ASSERT_EQ(VRAXLDSGetColInfo(h, result.head(), 2, nullptr, 0), 0);
    where.Allocate();
    result.Allocate();
    // The third member links further rows (see the chain in OrJoinsTheWhereConditions); here it is
    // null, so there is one row whose columns are the result list.
    LdsRow row{1, result.head(), nullptr};
    int32_t seq = 3;
    std::memcpy(where[0].data, &seq, 4);
    int32_t count = -1;
    // The where value SEQ = 3 selects the row with a NULL name and a date in 2001; the count
    // reports the single row fetched.
    ASSERT_EQ(VRAXLDSGetData(h, where.head(), &row, 0, 0, 1, 0, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(result[0].isNull, 1);
    // A NULL text also leaves an empty string in the buffer, not just the isNull flag.
    EXPECT_EQ(static_cast<uint16_t *>(result[0].data)[0], 0);
    EXPECT_EQ(result[1].isNull, 0);
    int16_t date[3];
    // The date arrives as three int16 values, year first and day last; the month is not checked
    // here.
    std::memcpy(date, result[1].data, sizeof date);
    EXPECT_EQ(date[0], 2001);
    EXPECT_EQ(date[2], 31);
    seq = 1;
    std::memcpy(where[0].data, &seq, 4);
    // The count pointer may be null when the caller has no use for the count.
    ASSERT_EQ(VRAXLDSGetData(h, where.head(), &row, 0, 0, 1, 0, nullptr), 0);
    EXPECT_EQ(result.Any(0), "Ann");
    where[0].isNull = 1;  // NULL matches no row
    // When nothing matches, the status is NO_MORE_ROWS rather than 0, and the count is set to 0.
    EXPECT_EQ(VRAXLDSGetData(h, where.head(), &row, 0, 0, 1, 0, &count), KEL_LDS_STATUS_NO_MORE_ROWS);
    EXPECT_EQ(count, 0);
}

TEST_P(LdsQueryTest, ContinueFlagFetchesRowByRowThenStartsAgain) {
    MakeTable();
    int32_t h = Open();
    ColumnList result;
    result.add("SEQ");
    ASSERT_EQ(VRAXLDSGetColInfo(h, result.head(), 1, nullptr, 0), 0);
    result.Allocate();
    LdsRow row{1, result.head(), nullptr};
    std::vector<int32_t> seen;
    int32_t rc = 0;
    // With continue flag 1 and no where list, each call fetches the next row of one open
    // statement. The loop stops at the first nonzero code, and the cap of 4 keeps it bounded.
    // Three rows return 0; the fourth call returns NO_MORE_ROWS.
    for (int i = 0; i < 4 && (rc = VRAXLDSGetData(h, nullptr, &row, 0, 0, 1, 1, nullptr)) == 0; ++i)
        seen.push_back(*static_cast<int32_t *>(result[0].data));
    EXPECT_EQ(rc, KEL_LDS_STATUS_NO_MORE_ROWS);
    // Rows come back in no guaranteed order, so they are sorted before being compared.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(VRAXLDSGetData(h, nullptr, &row, 0, 0, 1, 1, nullptr), 0);  // from the first row again
    EXPECT_EQ(VRAXLDSCloseFetch(h), 0);
    // The row count: a statement of its own after CloseFetch.
    ColumnDesc countDesc{};
    std::u16string name = u"COUNT(*)";
    // The name is copied as UTF-16 together with its terminator: "COUNT(*)" is 8 characters, so (8
    // + 1) * 2 = 18 bytes.
    std::memcpy(countDesc.name, name.c_str(), (name.size() + 1) * 2);
    int32_t rows = 0;
    // This column is built by hand and never goes through GetColInfo. It has only a description
    // carrying the name, an int32 buffer and that buffer's 4-byte length.
    LookupColumn count{};
    count.lookupColumn = &countDesc;
    count.data = &rows;
    count.bufferLength = 4;
    LdsRow countRow{1, &count, nullptr};
    EXPECT_EQ(VRAXLDSGetData(h, nullptr, &countRow, 0, 0, 1, 0, nullptr), 0);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(VRAXLDSCloseFetch(h), 0);
    // A handle that was never returned by Connect is refused.
    EXPECT_EQ(VRAXLDSCloseFetch(0x1234), KEL_LDS_ERR_UNKNOWN_HANDLE);
}

TEST_P(LdsQueryTest, QuotedTableNamesAreUsedExactly) {
    std::string table = db.table + "_Mixed \"q\"";
    // The operand quotes the name and doubles each inner quote, as SQL writes it; for example,
    // table T becomes "T_Mixed ""q""".
    std::string quoted = "\"" + db.table + "_Mixed \"\"q\"\"\"";
    Sql({"CREATE TABLE " + quoted + " (\"Given Name\" VARCHAR(10))",
         "INSERT INTO " + quoted + " VALUES ('Zoe')"});
    Ops o = Connection(quoted);
    int32_t h = 0;
    ASSERT_EQ(Connect(o, &h), 0);
    ColumnList cols;
    // A quoted name containing a space is accepted as an identifier, whereas the unquoted a-b was
    // refused.
    cols.add("\"Given Name\"");
    ASSERT_EQ(VRAXLDSGetColInfo(h, cols.head(), 1, nullptr, 0), 0);
    cols.Allocate();
    LdsRow row{1, cols.head(), nullptr};
    EXPECT_EQ(VRAXLDSGetData(h, nullptr, &row, 0, 0, 1, 0, nullptr), 0);
    EXPECT_EQ(cols.Any(0), "Zoe");
    Sql({"DROP TABLE " + quoted});
}

TEST_P(LdsQueryTest, OrJoinsTheWhereConditions) {
    MakeTable();
    Ops o = Connection(db.table);
    // With OR, each where condition on its own is enough to select a row; by default all of them
    // must hold.
    o.value(VRAX_OPR_LKP_WHERE_JOIN, VRAX_LKP_JOIN_OR);
    int32_t h = 0;
    ASSERT_EQ(Connect(o, &h), 0);
    ColumnList where, result;
    where.add("SEQ").add("NAME");
    result.add("SEQ");
    ASSERT_EQ(VRAXLDSGetColInfo(h, where.head(), 2, nullptr, 0), 0);
    ASSERT_EQ(VRAXLDSGetColInfo(h, result.head(), 1, nullptr, 0), 0);
    where.Allocate(48);
    result.Allocate();
    int32_t seq = 1;
    std::memcpy(where[0].data, &seq, 4);
    // The text value is written in the width that the description reports: "Bob" with its
    // terminator takes 8 bytes as UTF-16 or 4 bytes narrow.
    if (where.descs[1].dataType == KEL_DT_WCHARZ) {
        const char16_t bob[] = u"Bob";
        std::memcpy(where[1].data, bob, sizeof bob);
    } else {
        std::memcpy(where[1].data, "Bob", 4);
    }
    // The three chained rows share one result list, so each fetched row writes into the same
    // buffers.
    LdsRow rows[3] = {{1, result.head(), &rows[1]}, {1, result.head(), &rows[2]}, {1, result.head(), nullptr}};
    int32_t count = 0;
    // The call asks for 5 rows but only 2 match, so it ends with NO_MORE_ROWS and the count tells
    // how many were filled.
    EXPECT_EQ(VRAXLDSGetData(h, where.head(), rows, 0, 0, 5, 0, &count), KEL_LDS_STATUS_NO_MORE_ROWS);
    EXPECT_EQ(count, 2);  // SEQ=1 OR NAME='Bob'
}
