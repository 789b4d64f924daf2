// Connections: handles, the counted process-wide state, operands, data
// source forms and the secrecy of the password.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "VRAXTrace.h"
#include "lds_fixture.h"

using namespace ldstest;

class LdsConnectionTest : public LdsTest {};
LDS_BACKENDS(LdsConnectionTest);

TEST_P(LdsConnectionTest, HandlesAreNumberedFromTheLastOpenOne) {
    MakeTable();
    Ops o = Connection(db.table);
    int32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(Connect(o, &a), 0);
    ASSERT_EQ(Connect(o, &b), 0);
    EXPECT_EQ(a, 0x10000000);
    EXPECT_EQ(b, 0x10000001);
    // Closing the lowest handle does not free its number: the next one is one past the highest
    // still open, b = 0x10000001, so c becomes 0x10000002.
    Disconnect(a);
    ASSERT_EQ(Connect(o, &c), 0);
    EXPECT_EQ(c, 0x10000002);
    // A number never handed out, asked for while connections are open, is reported as an unknown
    // handle.
    EXPECT_EQ(VRAXLDSDisconnect(0x12345), KEL_LDS_ERR_UNKNOWN_HANDLE);
    Disconnect(b);
    Disconnect(c);
    // With no connection open, even the handle just closed gets NO_CONNECTIONS rather than
    // UNKNOWN_HANDLE.
    EXPECT_EQ(VRAXLDSDisconnect(c), KEL_LDS_ERR_NO_CONNECTIONS);
    // Once every handle is closed, numbering starts again from 0x10000000.
    ASSERT_EQ(Connect(o, &a), 0);
    EXPECT_EQ(a, 0x10000000);
}

// The process-wide state is counted: SetUp's VRAXLDSEnvInit holds one reference and this test adds
// a second, so the first VRAXLDSEnvTerm only drops a count.
TEST_P(LdsConnectionTest, StateLivesUntilTheLastUserEnds) {
    MakeTable();
    Ops o = Connection(db.table);
    ASSERT_EQ(VRAXLDSEnvInit(), 0);  // a second user of the library
    int32_t h = 0;
    ASSERT_EQ(Connect(o, &h), 0);
    EXPECT_EQ(VRAXLDSEnvTerm(), 0);  // the fixture's reference remains
    // Ending the last reference while a handle is open is refused, and the state stays in place.
    EXPECT_EQ(VRAXLDSEnvTerm(), KEL_LDS_ERR_CONNECTIONS_OPEN);
    Disconnect(h);                   // still safe: the state was kept
    ASSERT_EQ(VRAXLDSEnvInit(), 0);  // for the fixture's TearDown
}

TEST_P(LdsConnectionTest, OperandsAreChecked) {
    MakeTable();
    struct Case {
        const char *what;
        std::string table;
        std::string schema;
        int32_t code;
    };
    const Case cases[] = {
        {"no table", "", "", KEL_LDS_ERR_NO_TABLE},
        {"statement in the table name", db.table + "; DROP TABLE " + db.table, "", KEL_LDS_ERR_BAD_IDENTIFIER},
        {"unclosed quote", "\"abc", "", KEL_LDS_ERR_BAD_IDENTIFIER},
        {"quote inside quotes", "\"a\"b\"", "", KEL_LDS_ERR_BAD_IDENTIFIER},
        {"bad schema", db.table, "x y", KEL_LDS_ERR_BAD_IDENTIFIER},
        {"table name too long", std::string(129, 'a'), "", KEL_LDS_ERR_TEXT_TOO_LONG},
    };
    // Only a connect that returns 0 is added to open, so a case that fails as expected leaves
    // nothing for TearDown to disconnect.
    for (const Case &c : cases) {
        Ops o = Connection(c.table);
        // The schema operand is added only where a case names one, so the other cases check the
        // table name alone.
        if (!c.schema.empty()) o.add(VRAX_OPR_LKP_SCHEMA, c.schema);
        int32_t h = 0;
        int32_t rc = Connect(o, &h);
        EXPECT_EQ(rc, c.code) << c.what;
    }
    Ops o = Connection(db.table);
    // A null handle pointer is refused with its own code, even with operands that would otherwise
    // connect.
    EXPECT_EQ(VRAXLDSConnect(&cb, nullptr, o.data(), o.count()), KEL_LDS_ERR_NO_HANDLE_OUT);
    // Sql fails the test if the SELECT errors, which shows the DROP text in the second case was
    // never run.
    Sql({"SELECT 1 FROM " + db.table});  // the table is still there
}

TEST_P(LdsConnectionTest, WrongLoginFailsWithoutShowingThePassword) {
    MakeTable();
    std::string trace = dir.path + "/trace.csv";
    std::u16string file = U(trace);
    ASSERT_EQ(VRAXTrace_Open(reinterpret_cast<const uint16_t *>(file.c_str()), 0), 0);
    // The trace file is opened and the control block's trace flags are set before connecting, so
    // the failed login can be read back afterwards.
    cb.traceFlags = 15;
    Ops o;
    const std::string secret = "Secret-Pw-4711";
    if (db.kind == "pg") {
        // The connection string without its own login, then a user the
        // server does not know.
        std::string conn = db.database;
        // Both keys must be in db.database: find would give npos, and erase from npos throws
        // out_of_range.
        for (const char *key : {"Uid=kel;", "Pwd=;"}) conn.erase(conn.find(key), std::strlen(key));
        o.add(VRAX_OPR_LKP_DATABASE, conn).add(VRAX_OPR_LKP_USER, "nosuchuser");
    } else {
        // With SQLite, a data source name that nothing defines makes the connect fail.
        o.add(VRAX_OPR_LKP_DATABASE, "no_such_data_source");
    }
    o.add(VRAX_OPR_LKP_TABLE, db.table).add(VRAX_OPR_LKP_PASSWORD, secret);
    int32_t h = 0;
    EXPECT_EQ(Connect(o, &h), KEL_LDS_ERR_CONNECT);
    VRAXTrace_Close();
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("TRX CLI diagnostic error"), std::string::npos);
    // The server's diagnostic reached the trace, yet the password text appears nowhere in it.
    EXPECT_EQ(text.str().find(secret), std::string::npos) << text.str();
}

TEST(LdsDataSourceForms, NamedDataSourceFromTheRunsOwnConfiguration) {
    lkptest::TempDir dir;
    std::string file = dir.path + "/names.db";
    ASSERT_EQ(lkptest::Exec("Driver=SQLite3;Database=" + file + ";",
                            {"CREATE TABLE t (seq INTEGER, name VARCHAR(10))", "INSERT INTO t VALUES (1, 'Ann')"}),
              "");
    std::string ini = dir.path + "/odbc.ini";
    std::ofstream(ini) << "[kel_lookup_test]\nDriver=SQLite3\nDatabase=" << file << "\n";
    // ODBCINI is set before VRAXLDSEnvInit, so the data source name is defined by this run's own
    // file; the test is outside the fixture and initialises and ends the state itself.
    setenv("ODBCINI", ini.c_str(), 1);
    ASSERT_EQ(VRAXLDSEnvInit(), 0);
    Ops o;
    o.add(VRAX_OPR_LKP_DATABASE, "kel_lookup_test").add(VRAX_OPR_LKP_TABLE, "T");
    ControlBlock cb{};
    int32_t h = 0;
    ASSERT_EQ(VRAXLDSConnect(&cb, &h, o.data(), o.count()), 0);
    ColumnList cols;
    cols.add("NAME");
    // VRAXLDSGetColInfo fills in each column's description and requiredLength, which Allocate then
    // uses to size the buffers, so it has to come first.
    ASSERT_EQ(VRAXLDSGetColInfo(h, cols.head(), 1, nullptr, 0), 0);
    cols.Allocate();
    LdsRow row{1, cols.head(), nullptr};
    EXPECT_EQ(VRAXLDSGetData(h, nullptr, &row, 0, 0, 1, 0, nullptr), 0);
    EXPECT_EQ(cols.Text(0), "Ann");
    EXPECT_EQ(VRAXLDSCloseFetch(h), 0);
    EXPECT_EQ(VRAXLDSDisconnect(h), 0);
    EXPECT_EQ(VRAXLDSEnvTerm(), 0);
    unsetenv("ODBCINI");
}

TEST(LdsDataSourceForms, ConnectBeforeInitIsRefused) {
    Ops o;
    o.add(VRAX_OPR_LKP_DATABASE, "/tmp/x.db").add(VRAX_OPR_LKP_TABLE, "T");
    ControlBlock cb{};
    int32_t h = 0;
    // Outside the fixture nothing has called VRAXLDSEnvInit, so the connect is refused and
    // VRAXLDSGetInfo gives -1.
    EXPECT_EQ(VRAXLDSConnect(&cb, &h, o.data(), o.count()), KEL_LDS_ERR_NOT_INITIALISED);
    EXPECT_EQ(VRAXLDSGetInfo(), -1);
}
