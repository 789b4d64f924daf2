// ODBC source and target over SQLite, configured in files of the test run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "endpoints.h"
#include "km_test_util.h"

using namespace kelmask;

namespace {

// Fixture for the ODBC tests. The configuration folder is created once for the whole suite and
// shared through the static pointer. Each test gets its own dir_ for database files. A test is
// skipped when the SQLite ODBC driver is not found.
class OdbcTest : public ::testing::Test {
protected:
    // unixODBC keeps what it read of its configuration: one configuration,
    // in a folder of this test run, serves the whole suite.
    static void SetUpTestSuite() {
        // The folder lives on the heap behind a static pointer because it must outlast every test
        // of the suite. TearDownTestSuite is the only place that deletes it.
        config_ = new kmtest::TempDir;
        // Writes the configuration for the DSN name kmtest, whose database is dsn.db in the same
        // folder; DsnFromTheTestConfigurationAndQuerySource connects by that bare name.
        kmtest::OdbcConfig(*config_, "kmtest", *config_ / "dsn.db");
        // The overwrite flag 1 replaces any value the host environment already held, so the driver
        // manager reads only this run's files.
        setenv("ODBCSYSINI", config_->Path().c_str(), 1);
        setenv("ODBCINI", (*config_ / "odbc.ini").c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete config_;
        // Reset so that no dangling pointer is left behind between suites.
        config_ = nullptr;
    }
    void SetUp() override {
        // Checked per test, after SetUpTestSuite has already written the configuration.
        if (kmtest::SqliteDriver().empty()) GTEST_SKIP() << "SQLite ODBC driver not installed";
    }

    // Builds an ODBC endpoint whose database file lies in this test's own dir_. A file name reused
    // by two tests therefore never shares data between them.
    Endpoint Db(const std::string &file, const std::string &table) {
        Endpoint e;
        e.kind = EndpointKind::Odbc;
        e.connection = "Driver=SQLite3;Database=" + (dir_ / file);
        e.table = table;
        return e;
    }

    // Six columns covering integer, bounded text with a quoted name, decimal, date, timestamp and
    // double. The parse error text is not looked at.
    static std::vector<ColumnInfo> Columns() {
        std::vector<ColumnInfo> columns;
        for (auto [name, type] : {std::pair{"id", "bigint"}, {"Name \"q\"", "text(20)"}, {"amount", "decimal(10,2)"},
                                  {"born", "date"}, {"seen", "timestamp"}, {"ratio", "double"}}) {
            ColumnInfo c;
            c.name = name;
            std::string error;
            ParseColumnType(type, &c.type, &error);
            columns.push_back(c);
        }
        return columns;
    }

    // Reads every row of the endpoint, optionally also returning the columns the source describes.
    // The same TextRow is reused for each Next call and copied into the result each time.
    std::vector<TextRow> ReadAll(const Endpoint &e, std::vector<ColumnInfo> *columns = nullptr) {
        auto source = OpenOdbcSource(e);
        if (columns) *columns = source->Columns();
        std::vector<TextRow> rows;
        TextRow row;
        std::string rowError;
        while (source->Next(&row, &rowError)) rows.push_back(row);
        return rows;
    }

    // Shared by every test of the suite; set and cleared only by the suite hooks.
    static kmtest::TempDir *config_;
    // Per test: each test gets a fresh folder.
    kmtest::TempDir dir_;
};

kmtest::TempDir *OdbcTest::config_ = nullptr;

// Every field set, covering each type of Columns() in order.
const TextRow kRow1 = {std::string("1"), std::string("Zoë"), std::string("12.50"), std::string("1980-05-17"),
                       std::string("2024-01-02 03:04:05"), std::string("0.25")};
// Only the id is set, to check that NULLs survive the round trip in every type.
const TextRow kRow2 = {std::string("2"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};

}  // namespace

TEST_F(OdbcTest, CreatesTableWithSourceTypesAndReadsItBack) {
    // The table name needs quoting: a quote and a space in it.
    Endpoint e = Db("t.db", "masked \"copy\"");
    {
        // The inner scope destroys the target before ReadAll opens a source on the same file.
        auto target = OpenOdbcTarget(e);
        target->Begin(Columns());
        target->Write(kRow1);
        target->Write(kRow2);
        target->Commit();
    }
    std::vector<ColumnInfo> columns;
    // Also fetches the columns, to check which declared types survive the driver: bigint as INT64,
    // text(20) as CHARZ of length 20, date and timestamp kept.
    auto rows = ReadAll(e, &columns);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], kRow1[1]);
    EXPECT_EQ(rows[0][3], kRow1[3]);
    EXPECT_EQ(rows[1], kRow2);  // NULLs stay NULL
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_EQ(columns[1].name, "Name \"q\"");
    EXPECT_EQ(columns[0].type.code, KEL_DT_INT64);
    EXPECT_EQ(columns[1].type.code, KEL_DT_CHARZ);
    EXPECT_EQ(columns[1].type.length, 20);
    // SQLite's driver describes NUMERIC columns as DOUBLE (SQLite stores them so).
    EXPECT_TRUE(columns[2].type.code == KEL_DT_DECIMAL || columns[2].type.code == KEL_DT_DOUBLE);
    EXPECT_EQ(columns[3].type.code, KEL_DT_DATE);
    EXPECT_EQ(columns[4].type.code, KEL_DT_TIMESTAMP);
    EXPECT_EQ(columns[5].type.code, KEL_DT_DOUBLE);
}

TEST_F(OdbcTest, UncommittedTargetLeavesNothingBehind) {
    Endpoint e = Db("t.db", "never");
    {
        // Begin runs and a row is written, but the target is destroyed without Commit.
        auto target = OpenOdbcTarget(e);
        target->Begin(Columns());
        target->Write(kRow1);
    }  // no commit: rolled back
    // The rollback undoes the table's creation too, so opening a source on it throws.
    EXPECT_THROW(OpenOdbcSource(e), IoError);  // the table does not exist
}

TEST_F(OdbcTest, ExistingTableAppendReplaceOrFail) {
    Endpoint e = Db("t.db", "t");
    // One pass per mode, each writing one row. Append leaves 1 row, then Append makes 2, then
    // Replace drops those and leaves 1.
    for (IfExists mode : {IfExists::Append, IfExists::Append, IfExists::Replace}) {
        e.ifExists = mode;
        auto target = OpenOdbcTarget(e);
        target->Begin(Columns());
        target->Write(kRow1);
        target->Commit();
    }
    EXPECT_EQ(ReadAll(e).size(), 1u);
    e.ifExists = IfExists::Fail;
    // Opening the target still succeeds in Fail mode; the existing table is only detected when
    // Begin runs.
    auto target = OpenOdbcTarget(e);
    EXPECT_THROW(target->Begin(Columns()), IoError);
}

TEST_F(OdbcTest, DsnFromTheTestConfigurationAndQuerySource) {
    Endpoint t;
    t.kind = EndpointKind::Odbc;
    t.connection = "kmtest";  // a bare DSN name
    t.table = "people";
    {
        auto target = OpenOdbcTarget(t);
        target->Begin(Columns());
        target->Write(kRow1);
        target->Write(kRow2);
        target->Commit();
    }
    Endpoint q = t;
    // With the table cleared, the source reads the query's result instead of a table.
    q.table.clear();
    // Row 2 is kRow2, whose born is NULL; only the id is compared, and the column count must be
    // the two selected.
    q.query = "SELECT id, born FROM people WHERE id = 2";
    std::vector<ColumnInfo> columns;
    auto rows = ReadAll(q, &columns);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(columns.size(), 2u);
    EXPECT_EQ(*rows[0][0], "2");
}

TEST_F(OdbcTest, ConnectionErrorsHidePasswords) {
    Endpoint e;
    e.kind = EndpointKind::Odbc;
    // No such driver is installed, so the connection fails and the error text includes the
    // connection string.
    e.connection = "Driver=NoSuchDriver;PWD=topsecret";
    e.table = "t";
    try {
        OpenOdbcSource(e);
        // Reached only if OpenOdbcSource returns instead of throwing.
        FAIL() << "connected";
    } catch (const IoError &error) {
        std::string text = error.what();
        EXPECT_EQ(text.find("topsecret"), std::string::npos) << text;
        EXPECT_NE(text.find("PWD=***"), std::string::npos) << text;
    }
}

TEST_F(OdbcTest, BlocksOfRowsKeepOrderAndNeverCutAValue) {
    // Written natively, read through the driver: SQLite keeps values longer
    // than their declared length, and a TEXT column makes small blocks.
    Endpoint native;
    native.kind = EndpointKind::Sqlite;
    native.path = dir_ / "blocks.db";
    native.table = "t";
    std::vector<ColumnInfo> columns(3);
    std::string error;
    ParseColumnType("integer", &columns[0].type, &error);
    ParseColumnType("varchar(3)", &columns[1].type, &error);
    ParseColumnType("text(65535)", &columns[2].type, &error);
    columns[0].name = "id";
    columns[1].name = "short";
    columns[2].name = "long";
    // Enough rows that the reader must fetch in several blocks, so both order and block boundaries
    // are exercised.
    const int kRows = 2500;
    {
        auto target = OpenSqliteTarget(native);
        target->Begin(columns);
        // For row i, short is "ab", except row 7, which holds eight characters in a varchar(3).
        // long is i x's, or NULL when i is a multiple of 3: row 3 is NULL, row 4 is "xxxx", row
        // 2500 has 2500 x's.
        for (int i = 1; i <= kRows; ++i)
            target->Write({std::to_string(i), i == 7 ? std::string("abcdefgh") : std::string("ab"),
                           i % 3 ? std::optional<std::string>(std::string(static_cast<size_t>(i), 'x')) : std::nullopt});
        target->Commit();
    }
    std::vector<ColumnInfo> read;
    // Reaches the same file the native target wrote, since native.path is dir_ / "blocks.db".
    auto rows = ReadAll(Db("blocks.db", "t"), &read);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
    // The declared length of varchar(3) is still reported through the driver.
    EXPECT_EQ(read[1].type.length, 3);
    for (int i = 1; i <= kRows; ++i) {
        // Row i sits at index i - 1: the id check proves blocks arrive in order.
        const TextRow &row = rows[static_cast<size_t>(i - 1)];
        ASSERT_EQ(row[0], std::to_string(i));
        if (i % 3) {
            EXPECT_EQ(row[2], std::string(static_cast<size_t>(i), 'x')) << i;
        } else {
            EXPECT_FALSE(row[2].has_value()) << i;
        }
    }
    EXPECT_EQ(rows[0][1], std::string("ab"));
    // Longer than its column: never passed on shortened to the column's
    // length, so the row's check reports it.
    ASSERT_TRUE(rows[6][1].has_value());
    EXPECT_GT(rows[6][1]->size(), 3u);
    EXPECT_EQ(rows[6][1]->substr(0, 3), "abc");
}
