// ODBC source and target over SQLite, configured in files of the test run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "endpoints.h"
#include "km_test_util.h"

using namespace kelmask;

namespace {

class OdbcTest : public ::testing::Test {
protected:
    // unixODBC keeps what it read of its configuration: one configuration,
    // in a folder of this test run, serves the whole suite.
    static void SetUpTestSuite() {
        config_ = new kmtest::TempDir;
        kmtest::OdbcConfig(*config_, "kmtest", *config_ / "dsn.db");
        setenv("ODBCSYSINI", config_->Path().c_str(), 1);
        setenv("ODBCINI", (*config_ / "odbc.ini").c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete config_;
        config_ = nullptr;
    }
    void SetUp() override {
        if (kmtest::SqliteDriver().empty()) GTEST_SKIP() << "SQLite ODBC driver not installed";
    }

    Endpoint Db(const std::string &file, const std::string &table) {
        Endpoint e;
        e.kind = EndpointKind::Odbc;
        e.connection = "Driver=SQLite3;Database=" + (dir_ / file);
        e.table = table;
        return e;
    }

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

    std::vector<TextRow> ReadAll(const Endpoint &e, std::vector<ColumnInfo> *columns = nullptr) {
        auto source = OpenOdbcSource(e);
        if (columns) *columns = source->Columns();
        std::vector<TextRow> rows;
        TextRow row;
        std::string rowError;
        while (source->Next(&row, &rowError)) rows.push_back(row);
        return rows;
    }

    static kmtest::TempDir *config_;
    kmtest::TempDir dir_;
};

kmtest::TempDir *OdbcTest::config_ = nullptr;

const TextRow kRow1 = {std::string("1"), std::string("Zoë"), std::string("12.50"), std::string("1980-05-17"),
                       std::string("2024-01-02 03:04:05"), std::string("0.25")};
const TextRow kRow2 = {std::string("2"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};

}  // namespace

TEST_F(OdbcTest, CreatesTableWithSourceTypesAndReadsItBack) {
    // The table name needs quoting: a quote and a space in it.
    Endpoint e = Db("t.db", "masked \"copy\"");
    {
        auto target = OpenOdbcTarget(e);
        target->Begin(Columns());
        target->Write(kRow1);
        target->Write(kRow2);
        target->Commit();
    }
    std::vector<ColumnInfo> columns;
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
        auto target = OpenOdbcTarget(e);
        target->Begin(Columns());
        target->Write(kRow1);
    }  // no commit: rolled back
    EXPECT_THROW(OpenOdbcSource(e), IoError);  // the table does not exist
}

TEST_F(OdbcTest, ExistingTableAppendReplaceOrFail) {
    Endpoint e = Db("t.db", "t");
    for (IfExists mode : {IfExists::Append, IfExists::Append, IfExists::Replace}) {
        e.ifExists = mode;
        auto target = OpenOdbcTarget(e);
        target->Begin(Columns());
        target->Write(kRow1);
        target->Commit();
    }
    EXPECT_EQ(ReadAll(e).size(), 1u);
    e.ifExists = IfExists::Fail;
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
    q.table.clear();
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
    e.connection = "Driver=NoSuchDriver;PWD=topsecret";
    e.table = "t";
    try {
        OpenOdbcSource(e);
        FAIL() << "connected";
    } catch (const IoError &error) {
        std::string text = error.what();
        EXPECT_EQ(text.find("topsecret"), std::string::npos) << text;
        EXPECT_NE(text.find("PWD=***"), std::string::npos) << text;
    }
}
