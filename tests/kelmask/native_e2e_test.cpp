// End-to-end runs of the kelmask program through the native SQLite and
// PostgreSQL connectors.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include "csv_io.h"
#include "km_test_util.h"

using kmtest::RunKelmask;

namespace {

const char *kCustomers =
    "id,name,card,birth,note\n"
    "1,Alice,4111111111111111,1980-05-17,\"hello, world\"\n"
    "2,Bob,,1975-01-02,\"\"\n"
    "3,\"Carl \"\"C\"\" Doe\",5500000000000004,,multi\n"
    "4,Dana,378282246310005,2001-12-31,\"two\nlines\"\n";

const char *kCardRule = "rules:\n  - provider: CCN\n    column: card\n    operands: {VRAX_OPR_CCN_FLAGS: VRAX_FLAG_CCN_ISSUER6}\n";

std::vector<kelmask::TextRow> ParseCsv(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    kelmask::CsvReader reader(f, ',');
    std::vector<kelmask::TextRow> rows;
    kelmask::TextRow row;
    std::string error;
    while (reader.Next(&row, &error)) rows.push_back(row);
    std::fclose(f);
    return rows;
}

// The masked dump against the input: only the card column changed, cards
// stay valid with their issuer, NULLs stay NULL.
void ExpectMaskedCards(const std::vector<kelmask::TextRow> &in, const std::vector<kelmask::TextRow> &out) {
    ASSERT_EQ(out.size(), in.size());
    for (size_t r = 1; r < in.size(); ++r) {
        for (size_t c = 0; c < in[r].size(); ++c) {
            if (c == 2) continue;
            EXPECT_EQ(out[r][c], in[r][c]) << "row " << r << " column " << c;
        }
        ASSERT_EQ(out[r][2].has_value(), in[r][2].has_value()) << r;
        if (!in[r][2]) continue;
        EXPECT_NE(*out[r][2], *in[r][2]);
        EXPECT_TRUE(kmtest::LuhnValid(*out[r][2])) << *out[r][2];
        EXPECT_EQ(out[r][2]->substr(0, 6), in[r][2]->substr(0, 6));
    }
}

class NativeRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kmtest::ProviderBuilt("CCN")) GTEST_SKIP() << "credit card provider not built";
        kmtest::WriteFile(dir_ / "in.csv", kCustomers);
    }
    kmtest::TempDir dir_;
};

}  // namespace

TEST_F(NativeRun, SqliteToSqliteWithPathsFromTheJobFolder) {
    // The job files sit in jobs/ and kelmask runs in the folder above: the
    // paths in them are relative to jobs/, not to the current folder.
    std::filesystem::create_directory(dir_ / "jobs");
    kmtest::WriteFile(dir_ / "jobs/load.yaml", "source:\n  csv: ../in.csv\n  columns: {id: integer, birth: date, card: varchar(19)}\n"
                                               "target: {sqlite: ../src.db, table: customers}\nrules: []\n");
    kmtest::WriteFile(dir_ / "jobs/job.yaml", std::string("source: {sqlite: ../src.db, table: customers}\n"
                                                          "target: {sqlite: 'sqlite:../out.db', table: masked, if_exists: replace}\n") +
                                                  kCardRule);
    kmtest::WriteFile(dir_ / "jobs/dump.yaml", "source: {sqlite: ../out.db, query: SELECT * FROM masked ORDER BY id}\n"
                                               "target: {csv: ../dump.csv}\nrules: []\n");
    ASSERT_EQ(RunKelmask(dir_, "run -q jobs/load.yaml").exitCode, 0);
    std::string dumps[2];
    for (std::string &dump : dumps) {
        auto run = RunKelmask(dir_, "run jobs/job.yaml");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("3 masked, 0 passed on unchanged, 1 NULL kept, 0 failed"), std::string::npos) << run.err;
        ASSERT_EQ(RunKelmask(dir_, "run -q jobs/dump.yaml").exitCode, 0);
        dump = kmtest::ReadFile(dir_ / "dump.csv");
    }
    EXPECT_EQ(dumps[0], dumps[1]);  // replace, and repeatable
    ExpectMaskedCards(ParseCsv(dir_ / "in.csv"), ParseCsv(dir_ / "dump.csv"));

    // A failing job leaves the masked table as it was: stopped on a row
    // (exit 6), or refused by the database (exit 5: a NOT NULL column).
    kmtest::WriteFile(dir_ / "jobs/abort.yaml", "source: {csv: ../in.csv}\ntarget: {sqlite: ../out.db, table: masked, "
                                                "if_exists: replace}\non_error: abort\nrules:\n  - provider: CCN\n    column: name\n");
    EXPECT_EQ(RunKelmask(dir_, "run -q jobs/abort.yaml").exitCode, 6);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "out.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE strict (id, name, card NOT NULL, birth, note); "
                               "INSERT INTO strict VALUES (0, 'kept', '4111111111111111', NULL, NULL)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    kmtest::WriteFile(dir_ / "jobs/strict.yaml", "source: {csv: ../in.csv}\ntarget: {sqlite: ../out.db, table: strict, "
                                                 "if_exists: replace}\nrules: []\n");
    auto refused = RunKelmask(dir_, "run -q jobs/strict.yaml");
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_NE(refused.err.find("table \"strict\""), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("NOT NULL constraint failed"), std::string::npos) << refused.err;
    kmtest::WriteFile(dir_ / "jobs/strict_dump.yaml", "source: {sqlite: ../out.db, table: strict}\ntarget: {csv: ../strict.csv}\nrules: []\n");
    ASSERT_EQ(RunKelmask(dir_, "run -q jobs/strict_dump.yaml").exitCode, 0);
    EXPECT_EQ(kmtest::ReadFile(dir_ / "strict.csv"), "id,name,card,birth,note\n0,kept,4111111111111111,,\n");
    ASSERT_EQ(RunKelmask(dir_, "run -q jobs/dump.yaml").exitCode, 0);
    EXPECT_EQ(kmtest::ReadFile(dir_ / "dump.csv"), dumps[0]);
}

TEST_F(NativeRun, SqliteTableNamesCannotChangeTheStatements) {
    kmtest::WriteFile(dir_ / "load.yaml", "source: {csv: in.csv}\ntarget: {sqlite: one.db, table: customers}\nrules: []\n");
    ASSERT_EQ(RunKelmask(dir_, "run -q load.yaml").exitCode, 0);
    struct Case {
        std::string table;
        int exitCode;
        std::string message;
    } cases[] = {
        // Quoted: a table of that odd name, and the customers stay.
        {"'x\"; DROP TABLE customers; --'", 0, ""},
        {"'masked\" (id) VALUES (1); --'", 0, ""},
        // Names SQL cannot carry are refused before anything is written.
        {"\"line\\nbreak\"", 5, "contains a control character"},
        // Writing into the table being read, under another spelling, is refused.
        {"CUSTOMERS", 3, "the target is the source table"},
    };
    for (const Case &c : cases) {
        kmtest::WriteFile(dir_ / "job.yaml", "source: {sqlite: one.db, table: customers}\ntarget:\n  sqlite: ./one.db\n  table: " +
                                                 c.table + "\n  if_exists: replace\n" + kCardRule);
        auto run = RunKelmask(dir_, "run -q job.yaml");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.table << run.err;
        if (!c.message.empty()) {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
    }
    kmtest::WriteFile(dir_ / "count.yaml", "source: {sqlite: one.db, query: SELECT count(*) AS n FROM customers}\ntarget: {csv: '-'}\nrules: []\n");
    auto count = RunKelmask(dir_, "run -q count.yaml");
    EXPECT_EQ(count.out, "n\n4\n") << count.err;
}

TEST_F(NativeRun, SqliteValuesInvalidForTheirColumnAreReportedAndWrittenAsNull) {
    // SQLite keeps any value in any column; the declared type decides.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "loose.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (id INTEGER, born DATE, card VARCHAR(19)); "
                               "INSERT INTO t VALUES (1, '1980-05-17', '4111111111111111'), ('two', '1980-13-01', NULL), "
                               "(3, 20240101, '5500000000000004')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    kmtest::WriteFile(dir_ / "job.yaml", std::string("source: {sqlite: loose.db, table: t}\ntarget: {csv: out.csv}\n") + kCardRule);
    auto run = RunKelmask(dir_, "run job.yaml");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("row 2, column id: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("row 2, column born"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("row 3, column born"), std::string::npos) << run.err;
    auto out = ParseCsv(dir_ / "out.csv");
    ASSERT_EQ(out.size(), 4u);
    EXPECT_FALSE(out[2][0].has_value());
    EXPECT_FALSE(out[3][1].has_value());
    EXPECT_EQ(out[1][1], std::string("1980-05-17"));
}

// Dates and times the databases hold but the native layouts do not: copied
// as read in the columns no rule touches (tm, d, ts); in the column a rule
// reads (tm2) a fraction of a second is reported for its row and written as
// NULL. Values no database holds are NULL everywhere (SQLite keeps them).
TEST_F(NativeRun, DatesAndTimesBeyondTheNativeLayoutsSurviveInUntouchedColumns) {
    if (!kmtest::ProviderBuilt("HASH")) GTEST_SKIP() << "hash provider not built";
    using Row = std::vector<std::optional<std::string>>;  // id, h, tm, d, ts, tm2
    const std::vector<Row> held = {
        {"1", std::nullopt, "12:34:56.789", "infinity", "0044-03-15 10:00:00 BC", "12:34:56.5"},
        {"2", std::nullopt, "24:00:00", "0044-03-15 BC", "-infinity", "01:02:03"},
        {"3", std::nullopt, "23:59:59.999999", "10000-01-01", "2020-01-02 03:04:05.123456", "23:00:00"},
    };
    const Row invalid = {"4", std::nullopt, "25:00:00", "not a date", "2020-13-01 00:00:00", "02:00:00"};
    const std::string rule = "rules:\n  - provider: HASH\n    column: tm2\n"
                             "    operands: {VRAX_OPR_HASH_DEST_COLNAME: h, VRAX_OPR_HASH_MAXVALUE: 99999}\n";
    auto insert = [](const std::string &table, const Row &r) {
        return "INSERT INTO " + table + " VALUES (" + *r[0] + ", NULL, '" + *r[2] + "', '" + *r[3] + "', '" + *r[4] +
               "', '" + *r[5] + "');";
    };
    auto check = [&](const std::string &where, const kmtest::Result &run, const std::vector<Row> &out, bool withInvalid) {
        EXPECT_EQ(run.exitCode, 1) << where << run.err;
        EXPECT_NE(run.err.find("row 1, column tm2: '1********5' is a time with a fraction of a second, which cannot be "
                               "masked as a time (HH:MM:SS); written as NULL"),
                  std::string::npos)
            << where << run.err;
        ASSERT_EQ(out.size(), held.size() + (withInvalid ? 1 : 0)) << where;
        for (size_t r = 0; r < held.size(); ++r) {
            for (size_t c : {2, 3, 4}) {
                EXPECT_EQ(out[r][c], held[r][c]) << where << " row " << r + 1 << " column " << c;
                const char *name[] = {"id", "h", "tm", "d", "ts"};
                EXPECT_EQ(run.err.find("row " + std::to_string(r + 1) + ", column " + name[c] + ":"), std::string::npos)
                    << where << run.err;
            }
            EXPECT_EQ(out[r][5], r == 0 ? std::nullopt : held[r][5]) << where << " row " << r + 1;
            if (r > 0) {
                EXPECT_TRUE(out[r][1].has_value()) << where << " row " << r + 1;  // the hash of tm2
            }
        }
        if (!withInvalid) return;
        for (size_t c : {2, 3, 4}) EXPECT_FALSE(out[3][c].has_value()) << where << " column " << c;
        for (const char *column : {"tm", "d", "ts"})
            EXPECT_NE(run.err.find(std::string("row 4, column ") + column + ": "), std::string::npos) << where << run.err;
    };

    // SQLite, into a table the job creates.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "held.db").c_str(), &db), SQLITE_OK);
    std::string load = "CREATE TABLE t (id INTEGER, h INTEGER, tm TIME, d DATE, ts TIMESTAMP, tm2 TIME);";
    for (const Row &r : held) load += insert("t", r);
    ASSERT_EQ(sqlite3_exec(db, (load + insert("t", invalid)).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    kmtest::WriteFile(dir_ / "held.yaml", "source: {sqlite: held.db, table: t}\ntarget: {sqlite: held_out.db, table: t}\n" + rule);
    auto run = RunKelmask(dir_, "run held.yaml");
    std::vector<Row> out;
    ASSERT_EQ(sqlite3_open((dir_ / "held_out.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt *select = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM t ORDER BY id", -1, &select, nullptr), SQLITE_OK);
    while (sqlite3_step(select) == SQLITE_ROW) {
        out.emplace_back();
        for (int c = 0; c < 6; ++c) {
            const unsigned char *v = sqlite3_column_text(select, c);
            out.back().push_back(v ? std::optional<std::string>(reinterpret_cast<const char *>(v)) : std::nullopt);
        }
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    check("sqlite: ", run, out, true);

    // PostgreSQL, from a timestamptz (read in UTC) into a created table
    // whose types take what is written.
    const char *uri = std::getenv("KEL_PG_URI");
    if (!uri || !*uri) return;
    PGconn *pg = PQconnectdb(uri);
    ASSERT_EQ(PQstatus(pg), CONNECTION_OK);
    const std::string src = "held_src_" + std::to_string(getpid()), dst = "held_dst_" + std::to_string(getpid());
    load = "SET TimeZone = 'UTC'; CREATE TABLE " + src + " (id integer, h integer, tm time, d date, ts timestamptz, tm2 time);";
    for (const Row &r : held) load += insert(src, r);
    PGresult *loaded = PQexec(pg, load.c_str());
    EXPECT_EQ(PQresultStatus(loaded), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    PQclear(loaded);
    kmtest::WriteFile(dir_ / "held_pg.yaml", std::string("source: {postgresql: '") + uri + "', table: " + src +
                                                 "}\ntarget: {postgresql: '" + uri + "', table: " + dst + "}\n" + rule);
    run = RunKelmask(dir_, "run held_pg.yaml");
    PGresult *rows = PQexec(pg, ("SELECT id, h, tm::text, d::text, ts::text, tm2::text, pg_typeof(ts)::text FROM " + dst +
                                 " ORDER BY id").c_str());
    out.clear();
    for (int r = 0; r < PQntuples(rows); ++r) {
        out.emplace_back();
        for (int c = 0; c < 6; ++c)
            out.back().push_back(PQgetisnull(rows, r, c) ? std::nullopt : std::optional<std::string>(PQgetvalue(rows, r, c)));
        EXPECT_STREQ(PQgetvalue(rows, r, 6), "timestamp without time zone");
    }
    PQclear(rows);
    check("postgresql: ", run, out, false);
    PQclear(PQexec(pg, ("DROP TABLE IF EXISTS " + src + "; DROP TABLE IF EXISTS " + dst).c_str()));
    PQfinish(pg);
}

TEST_F(NativeRun, DemoJobRunsFromAnotherFolderWithoutEnvironment) {
    for (const char *p : {"NID", "EML", "HASH", "COL", "AGE", "LKP"})
        if (!kmtest::ProviderBuilt(p)) GTEST_SKIP() << p << " provider not built";
    if (kmtest::SqliteDriver().empty()) GTEST_SKIP() << "SQLite ODBC driver not installed (lookup rules)";
    // The demo job and its database, moved together into another folder.
    std::filesystem::create_directory(dir_ / "demo");
    std::filesystem::copy_file(std::string(KEL_SOURCE_DIR) + "/examples/customers_job.yaml", dir_ / "demo/customers_job.yaml");
    std::filesystem::copy_file(std::string(KEL_SOURCE_DIR) + "/examples/customers.db", dir_ / "demo/customers.db");
    std::string before = kmtest::ReadFile(dir_ / "demo/customers.db");
    auto run = RunKelmask(dir_, "run demo/customers_job.yaml", "", kmtest::OdbcConfig(dir_));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("3000 rows read, 3000 written, 0 failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("rule 'first names' (LKP, column first_name): 3000 masked"), std::string::npos) << run.err;
    EXPECT_TRUE(kmtest::Exists(dir_ / "demo/customers_masked.db"));
    EXPECT_EQ(kmtest::ReadFile(dir_ / "demo/customers.db"), before);  // only read
}

// PostgreSQL through libpq; runs when the test harness provides a server
// (KEL_PG_URI, set by scripts/test.sh).
TEST_F(NativeRun, PostgresToPostgresWithAHiddenPassword) {
    const char *uri = std::getenv("KEL_PG_URI");
    if (!uri || !*uri) GTEST_SKIP() << "KEL_PG_URI not set";
    // The password comes from the environment into the URI; trust
    // authentication takes it and ignores it, and it must show nowhere.
    std::string withPassword = uri;
    withPassword.insert(withPassword.find('@'), ":${KELMASK_E2E_PW}");
    std::string env = "KELMASK_E2E_PW=Hidden-Pw-77";
    std::string suffix = std::to_string(getpid());
    std::string src = "src " + suffix, dst = "Masked \"Cust\" " + suffix;
    auto end = [&](const std::string &table) {
        return "  postgresql: \"" + withPassword + "\"\n  table: '" + table + "'\n";
    };
    kmtest::WriteFile(dir_ / "load.yaml", "source:\n  csv: in.csv\n  columns: {id: integer, birth: date, card: varchar(19)}\n"
                                          "target:\n" + end(src) + "  if_exists: replace\nrules: []\n");
    kmtest::WriteFile(dir_ / "job.yaml", "source:\n" + end(src) + "target:\n" + end(dst) + "  if_exists: replace\n" + kCardRule);
    kmtest::WriteFile(dir_ / "dump.yaml", "source:\n  postgresql: \"" + withPassword + "\"\n  query: SELECT * FROM \"" +
                                              "Masked \"\"Cust\"\" " + suffix + "\" ORDER BY id\ntarget: {csv: dump.csv}\nrules: []\n");
    std::vector<kmtest::Result> results;
    results.push_back(RunKelmask(dir_, "run load.yaml", "", env));
    ASSERT_EQ(results.back().exitCode, 0) << results.back().err;
    results.push_back(RunKelmask(dir_, "check job.yaml", "", env));
    EXPECT_EQ(results.back().exitCode, 0) << results.back().err;
    results.push_back(RunKelmask(dir_, "run job.yaml", "", env));
    ASSERT_EQ(results.back().exitCode, 0) << results.back().err;
    EXPECT_NE(results.back().err.find("3 masked, 0 passed on unchanged, 1 NULL kept"), std::string::npos) << results.back().err;
    EXPECT_NE(results.back().err.find("keltest table \"Masked \"\"Cust\"\" " + suffix + "\""), std::string::npos)
        << results.back().err;
    results.push_back(RunKelmask(dir_, "run dump.yaml", "", env));
    ASSERT_EQ(results.back().exitCode, 0) << results.back().err;
    ExpectMaskedCards(ParseCsv(dir_ / "in.csv"), ParseCsv(dir_ / "dump.csv"));
    std::string before = kmtest::ReadFile(dir_ / "dump.csv");

    // The server refuses the rows (a check the NULL card fails; the rows
    // already there are not checked): exit 5, the table as it was, the
    // server's text shown.
    PGconn *admin = PQconnectdb(uri);
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
    std::string quoted = "\"Masked \"\"Cust\"\" " + suffix + "\"";
    PQclear(PQexec(admin, ("ALTER TABLE " + quoted + " ADD CONSTRAINT card_needed CHECK (card IS NOT NULL) NOT VALID").c_str()));
    results.push_back(RunKelmask(dir_, "run job.yaml", "", env));
    EXPECT_EQ(results.back().exitCode, 5) << results.back().err;
    EXPECT_NE(results.back().err.find("Masked \"\"Cust\"\" " + suffix), std::string::npos) << results.back().err;
    EXPECT_NE(results.back().err.find("violates check constraint \"card_needed\""), std::string::npos) << results.back().err;
    results.push_back(RunKelmask(dir_, "run -q dump.yaml", "", env));
    EXPECT_EQ(kmtest::ReadFile(dir_ / "dump.csv"), before);
    // A server that is not there: exit 5, the password still hidden.
    kmtest::WriteFile(dir_ / "gone.yaml", "source:\n  postgresql: 'postgresql://kel:${KELMASK_E2E_PW}@127.0.0.1:1/keltest'\n"
                                          "  table: t\ntarget: {csv: out.csv}\nrules: []\n");
    results.push_back(RunKelmask(dir_, "run gone.yaml", "", env));
    EXPECT_EQ(results.back().exitCode, 5) << results.back().err;
    for (const kmtest::Result &r : results) {
        EXPECT_EQ(r.err.find("Hidden-Pw-77"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Hidden-Pw-77"), std::string::npos) << r.out;
    }
    for (const std::string &t : {quoted, "\"src " + suffix + "\""}) PQclear(PQexec(admin, ("DROP TABLE IF EXISTS " + t).c_str()));
    PQfinish(admin);
}
