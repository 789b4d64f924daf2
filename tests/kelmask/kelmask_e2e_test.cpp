// End-to-end runs of the kelmask program on CSV files and SQLite databases.
#include <gtest/gtest.h>

#include <regex>

#include "csv_io.h"
#include "km_test_util.h"

using kmtest::Quote;
using kmtest::RunKelmask;

namespace {

// Five records over six lines, because the last note holds a quoted line break. Three cards are
// filled and Bob's is empty, which gives the "3 masked" and "1 NULL kept" counts the tests expect.
// Bob's note is a quoted empty text, not NULL, and Carl's birth is unquoted empty, so NULL.
const char *kCustomers =
    "id,name,card,birth,note\n"
    "1,Alice,4111111111111111,1980-05-17,\"hello, world\"\n"
    "2,Bob,,1975-01-02,\"\"\n"
    "3,\"Carl \"\"C\"\" Doe\",5500000000000004,,multi\n"
    "4,Dana,378282246310005,2001-12-31,\"two\nlines\"\n";

std::string CsvJob(const std::string &source, const std::string &target, const std::string &extra = "") {
    return "source:\n  csv: " + source + "\n  columns:\n    id: integer\n    birth: date\ntarget:\n  csv: " + target +
           "\n" + extra +
           "rules:\n  - name: cards\n    provider: CCN\n    column: card\n    operands:\n"
           "      VRAX_OPR_CCN_FLAGS: VRAX_FLAG_CCN_ISSUER6\n";
}

// Row 0 is the header, so data row r of the input is rows[r]. The reader's error text is collected
// but never checked here; reading stops once Next returns false.
std::vector<kelmask::TextRow> ParseCsv(const kmtest::TempDir &dir, const std::string &text) {
    kmtest::WriteFile(dir / ".parse.csv", text);
    std::FILE *f = std::fopen((dir / ".parse.csv").c_str(), "rb");
    kelmask::CsvReader reader(f, ',');
    std::vector<kelmask::TextRow> rows;
    kelmask::TextRow row;
    std::string error;
    while (reader.Next(&row, &error)) rows.push_back(row);
    std::fclose(f);
    return rows;
}

// Every test in this fixture needs the CCN provider and is skipped without it. Each test gets a
// fresh dir_, so files from one test never reach another.
class KelmaskRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kmtest::ProviderBuilt("CCN")) GTEST_SKIP() << "credit card provider not built";
    }
    kmtest::TempDir dir_;
};

}  // namespace

TEST_F(KelmaskRun, MasksCsvCardsRepeatablyAndLeavesOtherColumns) {
    kmtest::WriteFile(dir_ / "in.csv", kCustomers);
    kmtest::WriteFile(dir_ / "job.yaml", CsvJob("in.csv", "out.csv"));
    // The first run is not quiet, so its stderr holds the summary counts checked below. The second
    // run masks the same input again, which allows the byte-for-byte comparison.
    auto first = RunKelmask(dir_, "run job.yaml");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    std::string out1 = kmtest::ReadFile(dir_ / "out.csv");
    auto second = RunKelmask(dir_, "run --quiet job.yaml");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(kmtest::ReadFile(dir_ / "out.csv"), out1);  // deterministic
    EXPECT_TRUE(second.err.empty()) << second.err;        // --quiet
    EXPECT_NE(first.err.find("3 masked"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("1 NULL kept"), std::string::npos) << first.err;

    auto in = ParseCsv(dir_, kCustomers);
    auto out = ParseCsv(dir_, out1);
    ASSERT_EQ(out.size(), in.size());
    // Starts at 1 to skip the header. Column 2 is card, the only column a rule touches.
    for (size_t r = 1; r < in.size(); ++r) {
        for (size_t c = 0; c < in[r].size(); ++c) {
            if (c == 2) continue;
            EXPECT_EQ(out[r][c], in[r][c]) << "row " << r << " column " << c;  // untouched, NULLs and "" kept
        }
        // A missing optional means an empty unquoted field was read as NULL. Only Bob's card takes
        // this path.
        if (!in[r][2]) {
            EXPECT_FALSE(out[r][2].has_value());  // NULL stays NULL
            continue;
        }
        ASSERT_TRUE(out[r][2].has_value());
        EXPECT_NE(*out[r][2], *in[r][2]);
        EXPECT_TRUE(kmtest::LuhnValid(*out[r][2])) << *out[r][2];
        // With the ISSUER6 operand the first six digits must survive, while the whole number still
        // differs from the input and passes the Luhn check.
        EXPECT_EQ(out[r][2]->substr(0, 6), in[r][2]->substr(0, 6));  // issuer kept
        EXPECT_EQ(out[r][2]->size(), in[r][2]->size());
    }
}

TEST_F(KelmaskRun, StreamsStandardInputToStandardOutput) {
    // The "-" is quoted inside the YAML so it stays a plain string. Both ends then mean standard
    // input and standard output.
    kmtest::WriteFile(dir_ / "job.yaml", CsvJob("\"-\"", "\"-\""));
    auto r = RunKelmask(dir_, "run job.yaml", kCustomers);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    kmtest::WriteFile(dir_ / "in.csv", kCustomers);
    kmtest::WriteFile(dir_ / "file.yaml", CsvJob("in.csv", "out.csv"));
    // The same job run on files must give exactly the bytes the streamed run wrote to stdout.
    ASSERT_EQ(RunKelmask(dir_, "run -q file.yaml").exitCode, 0);
    EXPECT_EQ(r.out, kmtest::ReadFile(dir_ / "out.csv"));
}

TEST_F(KelmaskRun, BadRowsAreReportedWithRowAndColumn) {
    kmtest::WriteFile(dir_ / "in.csv",
                      "id,name,card,birth,note\n1,A,4111111111111111,1980-05-17,x\nzwei,B,4111111111111111,1980-13-01,y\n"
                      "3,C,12,1980-01-01,z\n4,D\n");
    kmtest::WriteFile(dir_ / "job.yaml", CsvJob("in.csv", "out.csv"));
    // --show-values puts the offending values ('zwei', '1980-13-01') into the messages.
    auto r = RunKelmask(dir_, "run --show-values job.yaml");
    EXPECT_EQ(r.exitCode, 1) << r.err;  // completed, some rows failed
    EXPECT_NE(r.err.find("row 2, column id: 'zwei' is not an integer"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("row 2, column birth: '1980-13-01' is not a date"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("row 3, column card"), std::string::npos) << r.err;  // the provider's refusal
    EXPECT_NE(r.err.find("row 4: line 5 has 2 fields"), std::string::npos) << r.err;
    auto out = ParseCsv(dir_, kmtest::ReadFile(dir_ / "out.csv"));
    // Rows that fail still get written, with their bad values as NULL. Only the row with the wrong
    // field count is dropped.
    ASSERT_EQ(out.size(), 4u);                 // header and rows 1 to 3; row 4 is not written
    EXPECT_FALSE(out[2][0].has_value());       // invalid value written as NULL
    EXPECT_FALSE(out[3][2].has_value());       // failed card never written unmasked
}

// A batch counts each rule's outcomes and statuses as they come (masked,
// NULL kept, failed, mixed within a batch): whatever the batch size, the
// counts, the messages and the rows written are the same.
TEST_F(KelmaskRun, RuleCountsDoNotDependOnTheBatchSize) {
    // The second rule uses NID, so the test is skipped unless both providers are built.
    if (!kmtest::ProviderBuilt("NID")) GTEST_SKIP() << "identifier provider not built";
    kmtest::WriteFile(dir_ / "in.csv",
                      "id,card,ssn\n1,5132322183406295,015-36-2404\n2,,\n3,abc,12\n4,5265159478927786,181-38-3320\n"
                      "5,4111111111111112,000-00-0000\n6,,181-38-3320\n7,5265159478927786,xx\n");
    std::string firstOut;
    // Seven rows give seven batches of one, batches of 3, 3 and 1, or one batch, so counts must be
    // summed correctly across batch boundaries.
    for (const char *batch : {"1", "3", "1000"}) {
        kmtest::WriteFile(dir_ / "job.yaml",
                          std::string("source:\n  csv: in.csv\n  columns: {id: integer, card: varchar(19), ssn: "
                                      "varchar(11)}\ntarget:\n  csv: out.csv\nbatch_size: ") +
                              batch +
                              "\nrules:\n  - provider: CCN\n    column: card\n  - provider: NID\n    column: ssn\n"
                              "    operands: {VRAX_OPR_SWITCH_LITERAL: US}\n");
        auto r = RunKelmask(dir_, "run job.yaml");
        SCOPED_TRACE(std::string("batch_size ") + batch);
        EXPECT_EQ(r.exitCode, 1) << r.err;  // completed, some rows failed
        // Card column: rows 1, 4 and 7 mask, rows 2 and 6 are empty (2 NULL kept), rows 3 and 5
        // fail, for a total of 7. Ssn column: rows 1, 4 and 6 mask, row 2 is NULL, rows 3, 5 and 7
        // fail. The failing rows are 3, 5 and 7, hence "3 failed". The rules have no name, so they
        // are reported as 'rule 1' and 'rule 2' by position.
        for (const char *line :
             {"rule 'rule 1' (CCN, column card): 3 masked, 0 passed on unchanged, 2 NULL kept, 2 failed; status 0: 3, "
              "status 4137: 1, status 4138: 1, status 4144: 2",
              "rule 'rule 2' (NID, column ssn): 3 masked, 0 passed on unchanged, 1 NULL kept, 3 failed; status 0: 3, "
              "status 4405: 2, status 4408: 1, status 4554: 1",
              "rule 'rule 1' (CCN, column card): row 5, column card: KEL4138E",
              "rule 'rule 2' (NID, column ssn): row 7, column ssn: KEL4405E", "7 rows read, 7 written, 3 failed"})
            EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
        const std::string out = kmtest::ReadFile(dir_ / "out.csv");
        // The output from batch size 1 becomes the reference that the later batch sizes must match
        // byte for byte.
        if (firstOut.empty()) firstOut = out;
        EXPECT_EQ(out, firstOut);
    }
    auto out = ParseCsv(dir_, firstOut);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_FALSE(out[2][1].has_value());  // NULL kept NULL
    EXPECT_FALSE(out[3][1].has_value());  // failed: NULL, never the source
    EXPECT_FALSE(out[7][2].has_value());
    // Rows 4 and 7 hold the same card number, so they must mask to the same value even when they
    // fall in different batches.
    EXPECT_EQ(out[4][1], out[7][1]);      // the same card masks alike in any batch
}

// Declared columns no rule touches are written as their type writes them:
// text already in that form as it was read, any other text rewritten.
TEST_F(KelmaskRun, UntouchedDeclaredColumnsAreWrittenInTheirTypesForm) {
    // Each case pairs an input id and birth with the form the integer and date types must write.
    // For example, "+7" and "007" both become "7", "-0" becomes "0", and spaces around a date are
    // dropped.
    struct Case {
        const char *id, *birth;
        const char *idOut, *birthOut;
    } cases[] = {
        {"8", "1980-05-17", "8", "1980-05-17"},      {"+7", " 1980-05-17", "7", "1980-05-17"},
        {"007", "1980-05-17 ", "7", "1980-05-17"},   {"-0", "0001-01-01", "0", "0001-01-01"},
        {" -12 ", "2000-02-29", "-12", "2000-02-29"},
    };
    std::string csv = "id,name,card,birth,note\n";
    // Every id and birth is written inside quotes. All cards are valid, so only the declared
    // column types can change these fields.
    for (const Case &c : cases) csv += "\"" + std::string(c.id) + "\",A,4111111111111111,\"" + c.birth + "\",x\n";
    kmtest::WriteFile(dir_ / "in.csv", csv);
    kmtest::WriteFile(dir_ / "job.yaml", CsvJob("in.csv", "out.csv"));
    auto r = RunKelmask(dir_, "run job.yaml");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = ParseCsv(dir_, kmtest::ReadFile(dir_ / "out.csv"));
    // One header plus one row per case.
    ASSERT_EQ(out.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(out[i + 1][0], std::optional<std::string>(cases[i].idOut)) << cases[i].id;
        EXPECT_EQ(out[i + 1][3], std::optional<std::string>(cases[i].birthOut)) << cases[i].birth;
    }
}

// Wide text reaches the providers as UTF-16 and its results come back from
// it: the same values mask to the same text whatever the declared width.
TEST_F(KelmaskRun, WideTextColumnsMaskLikeNarrowOnes) {
    // Both providers are needed, because one rule masks email and the other masks note.
    if (!kmtest::ProviderBuilt("EML") || !kmtest::ProviderBuilt("COL")) GTEST_SKIP() << "EML or COL not built";
    // Row 2 has NULL email and note. Row 3 holds non-ASCII UTF-8 bytes in both columns, so the
    // width conversion has more to do than widen ASCII.
    kmtest::WriteFile(dir_ / "in.csv", "id,email,note\n1,ann.lee@example.com,call back\n2,,\n"
                                       "3,zo\xc3\xab@example.org,\xc3\xa9t\xc3\xa9 late\n");
    std::string narrow;
    // The first type's output is kept as the reference. The two wide declarations must give
    // exactly the same file.
    for (const char *type : {"varchar(80)", "nvarchar(80)", "wtext"}) {
        kmtest::WriteFile(dir_ / "job.yaml", std::string("source:\n  csv: in.csv\n  columns:\n    email: ") + type +
                                                 "\n    note: " + type + "\ntarget: {csv: out.csv}\nrules:\n"
                                                 "  - provider: EML\n    column: email\n    operands:\n"
                                                 "      VRAX_OPR_EML_FLAGS: VRAX_EML_FLAG_MASK\n"
                                                 "  - provider: COL\n    column: note\n    operands:\n"
                                                 "      VRAX_OPR_COL_MASK: VRAX_COL_MASK_FREELEN\n");
        auto r = RunKelmask(dir_, "run --quiet job.yaml");
        ASSERT_EQ(r.exitCode, 0) << type << "\n" << r.err;
        const std::string out = kmtest::ReadFile(dir_ / "out.csv");
        if (narrow.empty()) narrow = out;
        EXPECT_EQ(out, narrow) << type;
    }
    // The local part of the first address must not survive masking.
    EXPECT_EQ(narrow.find("ann.lee"), std::string::npos) << narrow;
    EXPECT_NE(narrow.find("\n2,,\n"), std::string::npos) << narrow;  // NULLs stay NULL
}

// Card "12" fails and on_error is abort. The run must exit 6 and keep the old out.csv content,
// which shows the output goes to a separate file that is dropped on abort.
TEST_F(KelmaskRun, AbortLeavesTargetUntouched) {
    kmtest::WriteFile(dir_ / "in.csv", "id,name,card,birth,note\n1,A,12,1980-05-17,x\n");
    kmtest::WriteFile(dir_ / "out.csv", "previous\n");
    kmtest::WriteFile(dir_ / "job.yaml", CsvJob("in.csv", "out.csv", "on_error: abort\n"));
    auto r = RunKelmask(dir_, "run job.yaml");
    EXPECT_EQ(r.exitCode, 6) << r.err;
    EXPECT_EQ(kmtest::ReadFile(dir_ / "out.csv"), "previous\n");
    for (const auto &entry : std::filesystem::directory_iterator(dir_.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".kelmask-"), std::string::npos);  // no temporary left
}

TEST_F(KelmaskRun, JobFileErrorsBeforeAnyRowIsRead) {
    kmtest::WriteFile(dir_ / "in.csv", kCustomers);
    // Each case is a job text, the exit code it must give (3 for job-file keys, 5 for an
    // unopenable source, 4 for a provider that does not start), and a part of the message.
    struct Case {
        std::string job;
        int exitCode;
        std::string message;
    } cases[] = {
        {CsvJob("in.csv", "out.csv") + "      VRAX_OPR_CCN_MODE: 1\n", 3,
         "job.yaml:14: key 'rules[0].operands.VRAX_OPR_CCN_MODE': unknown operand"},
        {"source: {csv: in.csv}\ntarget: {csv: out.csv}\nrules:\n  - provider: CCN\n    column: cardnumber\n", 3,
         "job.yaml:5: key 'rules[0].column': rule 'rule 1': the source has no column 'cardnumber'"},
        {"source:\n  csv: in.csv\n  columns: {nope: integer}\ntarget: {csv: out.csv}\nrules:\n  - provider: CCN\n"
         "    column: card\n",
         3, "job.yaml:3: key 'source.columns.nope': the source has no such column"},
        {"source: {csv: missing.csv}\ntarget: {csv: out.csv}\nrules:\n  - provider: CCN\n    column: card\n", 5,
         "missing.csv: cannot open"},
        // The provider refuses its options: formatted through the catalogue.
        {CsvJob("in.csv", "out.csv") + "      VRAX_OPR_FLAGS: VRAX_FLAG_IGNORE_INVALID\n    method: random\n", 4,
         "job.yaml:10: rule 'cards' (CCN, column card): the provider did not start"},
        {"source: {csv: in.csv}\ntarget: {csv: out.csv}\nrules:\n  - provider: NOSUCH\n    column: card\n", 4,
         "the provider did not start"},
    };
    // Every case must fail before out.csv exists, and the check command must give the same exit
    // code as run does.
    for (const Case &c : cases) {
        kmtest::WriteFile(dir_ / "job.yaml", c.job);
        auto r = RunKelmask(dir_, "run job.yaml");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.job << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.job << r.err;
        EXPECT_FALSE(kmtest::Exists(dir_ / "out.csv"));
        auto check = RunKelmask(dir_, "check job.yaml");
        EXPECT_EQ(check.exitCode, c.exitCode) << check.err;
    }
}

// check starts the rules and reports which column each one writes, but it must not create the
// target file.
TEST_F(KelmaskRun, CheckStartsRulesWithoutTouchingData) {
    kmtest::WriteFile(dir_ / "in.csv", kCustomers);
    kmtest::WriteFile(dir_ / "job.yaml", CsvJob("in.csv", "out.csv"));
    auto r = RunKelmask(dir_, "check job.yaml");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("ready, writes column card"), std::string::npos) << r.err;
    EXPECT_FALSE(kmtest::Exists(dir_ / "out.csv"));
}

TEST_F(KelmaskRun, SqliteSourceToSqliteTarget) {
    if (kmtest::SqliteDriver().empty()) GTEST_SKIP() << "SQLite ODBC driver not installed";
    // The returned string is passed as the environment of every run that uses the kmsrc name.
    std::string env = kmtest::OdbcConfig(dir_, "kmsrc", dir_ / "src.db");
    // Load the CSV into SQLite (no rules: a plain copy), mask SQLite into
    // SQLite twice, and dump the masked table back to CSV.
    kmtest::WriteFile(dir_ / "in.csv", kCustomers);
    // This load job has no rules, so it only copies the CSV into the customers table with the
    // declared types.
    kmtest::WriteFile(dir_ / "load.yaml",
                      "source:\n  csv: in.csv\n  columns: {id: integer, birth: date, card: varchar(19)}\n"
                      "target:\n  odbc: kmsrc\n  table: customers\nrules: []\n");
    auto load = RunKelmask(dir_, "run -q load.yaml", "", env);
    ASSERT_EQ(load.exitCode, 0) << load.err;
    // out.db is reached through a connection string in the job, not through a named source. It
    // goes into the YAML inside double quotes.
    std::string out = "Driver=SQLite3;Database=" + (dir_ / "out.db");
    kmtest::WriteFile(dir_ / "job.yaml", "source:\n  odbc: kmsrc\n  table: customers\ntarget:\n  odbc: \"" + out +
                                             "\"\n  table: masked\n  if_exists: replace\nrules:\n  - provider: CCN\n"
                                             "    column: CARD\n    operands: {VRAX_OPR_CCN_FLAGS: VRAX_FLAG_CCN_ISSUER6}\n");
    kmtest::WriteFile(dir_ / "dump.yaml", "source:\n  odbc: \"" + out +
                                              "\"\n  query: SELECT * FROM masked ORDER BY id\ntarget:\n  csv: dump.csv\nrules: []\n");
    // The masking job runs twice. With if_exists: replace the second run rebuilds the table, and
    // because masking is deterministic both dumps must match.
    std::string dumps[2];
    for (std::string &dump : dumps) {
        auto run = RunKelmask(dir_, "run job.yaml", "", env);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("3 masked, 0 passed on unchanged, 1 NULL kept, 0 failed"), std::string::npos) << run.err;
        ASSERT_EQ(RunKelmask(dir_, "run -q dump.yaml", "", env).exitCode, 0);
        dump = kmtest::ReadFile(dir_ / "dump.csv");
    }
    EXPECT_EQ(dumps[0], dumps[1]);  // replace, and repeatable
    auto in = ParseCsv(dir_, kCustomers);
    auto masked = ParseCsv(dir_, dumps[0]);
    ASSERT_EQ(masked.size(), in.size());
    for (size_t r = 1; r < in.size(); ++r) {
        // Columns 1, 3 and 4 are name, birth and note, which must come back unchanged after the
        // SQLite round trip.
        EXPECT_EQ(masked[r][1], in[r][1]);
        EXPECT_EQ(masked[r][3], in[r][3]);  // dates and NULL dates survive the round trip
        EXPECT_EQ(masked[r][4], in[r][4]);
        EXPECT_EQ(masked[r][2].has_value(), in[r][2].has_value());
        if (masked[r][2]) {
            EXPECT_TRUE(kmtest::LuhnValid(*masked[r][2]) && *masked[r][2] != *in[r][2]);
        }
    }
    // A failing job rolls back: the masked table keeps its rows.
    kmtest::WriteFile(dir_ / "bad.yaml", "source:\n  csv: in.csv\ntarget:\n  odbc: \"" + out +
                                             "\"\n  table: masked\n  if_exists: replace\non_error: abort\nrules:\n"
                                             "  - provider: CCN\n    column: name\n");
    // Masking the name column with CCN fails on the names, and on_error: abort gives exit 6. The
    // dump that follows must still show the earlier masked table.
    EXPECT_EQ(RunKelmask(dir_, "run -q bad.yaml", "", env).exitCode, 6);
    ASSERT_EQ(RunKelmask(dir_, "run -q dump.yaml", "", env).exitCode, 0);
    EXPECT_EQ(kmtest::ReadFile(dir_ / "dump.csv"), dumps[0]);
}

TEST_F(KelmaskRun, MaskCommandMasksArgumentsAndStandardInput) {
    // Two values are given on the command line, and each is written to stdout on its own line.
    auto r = RunKelmask(dir_, "mask CCN --opt VRAX_OPR_CCN_FLAGS=VRAX_FLAG_CCN_ISSUER6 4111111111111111 378282246310005");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string a, b;
    std::getline(lines, a);
    std::getline(lines, b);
    // The first output keeps the 411111 prefix. The second keeps the 15-digit length of its input.
    EXPECT_TRUE(kmtest::LuhnValid(a) && a.substr(0, 6) == "411111") << a;
    EXPECT_TRUE(kmtest::LuhnValid(b) && b.size() == 15) << b;
    // The first piped line ends in CRLF, yet it must mask exactly like the argument did, so the CR
    // does not reach the provider.
    auto piped = RunKelmask(dir_, "mask CCN --opt VRAX_OPR_CCN_FLAGS=VRAX_FLAG_CCN_ISSUER6", "4111111111111111\r\n12\n");
    EXPECT_EQ(piped.exitCode, 1);
    // The line for the failed "12" is empty, so output lines stay aligned with input lines. The
    // failure makes the exit code 1.
    EXPECT_EQ(piped.out, a + "\n\n");  // same result as above; the failed value gives an empty line
    EXPECT_NE(piped.err.find("row 2, column VALUE"), std::string::npos) << piped.err;
    // An unknown constant name in --opt or an unknown --type is a usage error, exit 2, and no
    // value is masked.
    auto badOpt = RunKelmask(dir_, "mask CCN --opt VRAX_OPR_CCN_FLAGS=ISSUER 1");
    EXPECT_EQ(badOpt.exitCode, 2);
    EXPECT_NE(badOpt.err.find("unknown constant name 'ISSUER'"), std::string::npos) << badOpt.err;
    auto badType = RunKelmask(dir_, "mask CCN --type blob 1");
    EXPECT_EQ(badType.exitCode, 2);
}

TEST_F(KelmaskRun, ProvidersAreListedThroughTheFramework) {
    auto r = RunKelmask(dir_, "providers");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Credit Card"), std::string::npos) << r.out;
}

TEST_F(KelmaskRun, TraceOptionWritesTheFrameworkTrace) {
    kmtest::WriteFile(dir_ / "in.csv", kCustomers);
    kmtest::WriteFile(dir_ / "job.yaml", CsvJob("in.csv", "out.csv"));
    auto r = RunKelmask(dir_, "run -q --trace trace.txt job.yaml");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(kmtest::ReadFile(dir_ / "trace.txt").empty());
}

// PostgreSQL through psqlODBC; runs when the test harness provides a server
// (KEL_PG_CONN, set by scripts/test.sh).
TEST_F(KelmaskRun, PostgresTargetAndSource) {
    // The test is skipped when the variable is unset or empty.
    const char *conn = std::getenv("KEL_PG_CONN");
    if (!conn || !*conn) GTEST_SKIP() << "KEL_PG_CONN not set";
    kmtest::WriteFile(dir_ / "in.csv", kCustomers);
    // The table name has a space and double quotes, so it must be quoted in SQL. Adding the pid
    // keeps runs from separate processes on different tables.
    std::string table = "Masked \"Cust\" " + std::to_string(getpid());  // needs quoting, stays apart
    // The YAML single quotes keep the double quotes in the table name as literal characters.
    std::string target = "target:\n  odbc: \"${KEL_PG_CONN}\"\n  table: '" + table + "'\n  if_exists: replace\n";
    kmtest::WriteFile(dir_ / "job.yaml",
                      "source:\n  csv: in.csv\n  columns: {id: integer, birth: date, card: varchar(19)}\n" + target +
                          "rules:\n  - provider: CCN\n    column: card\n    operands: {VRAX_OPR_CCN_FLAGS: "
                          "VRAX_FLAG_CCN_ISSUER6}\n");
    auto run = RunKelmask(dir_, "run job.yaml");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("3 masked"), std::string::npos) << run.err;
    kmtest::WriteFile(dir_ / "dump.yaml", "source:\n  odbc: \"${KEL_PG_CONN}\"\n  table: '" + table +
                                              "'\ntarget:\n  csv: dump.csv\nrules: []\n");
    auto dump = RunKelmask(dir_, "run -q dump.yaml");
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    auto in = ParseCsv(dir_, kCustomers);
    auto out = ParseCsv(dir_, kmtest::ReadFile(dir_ / "dump.csv"));
    ASSERT_EQ(out.size(), in.size());
    for (size_t r = 1; r < in.size(); ++r) {
        EXPECT_EQ(out[r][1], in[r][1]);
        EXPECT_EQ(out[r][3], in[r][3]);
        EXPECT_EQ(out[r][2].has_value(), in[r][2].has_value());
        if (out[r][2]) {
            EXPECT_TRUE(kmtest::LuhnValid(*out[r][2]));
        }
    }
    // A failing job rolls back.
    kmtest::WriteFile(dir_ / "bad.yaml", "source:\n  csv: in.csv\n" + target +
                                             "on_error: abort\nrules:\n  - provider: CCN\n    column: name\n");
    // This job uses the same target with replace but aborts. The second dump must equal the first
    // one, so the replace was rolled back.
    EXPECT_EQ(RunKelmask(dir_, "run -q bad.yaml").exitCode, 6);
    std::string before = kmtest::ReadFile(dir_ / "dump.csv");
    ASSERT_EQ(RunKelmask(dir_, "run -q dump.yaml").exitCode, 0);
    EXPECT_EQ(kmtest::ReadFile(dir_ / "dump.csv"), before);
}

TEST_F(KelmaskRun, SqliteSourceAndTargetInOneDatabase) {
    if (kmtest::SqliteDriver().empty()) GTEST_SKIP() << "SQLite ODBC driver not installed";
    // No named source is set up, so both jobs below reach one.db through a connection string.
    std::string env = kmtest::OdbcConfig(dir_);
    kmtest::WriteFile(dir_ / "in.csv", kCustomers);
    std::string db = "  odbc: \"Driver=SQLite3;Database=" + (dir_ / "one.db") + "\"\n";
    kmtest::WriteFile(dir_ / "load.yaml", "source:\n  csv: in.csv\ntarget:\n" + db + "  table: customers\nrules: []\n");
    ASSERT_EQ(RunKelmask(dir_, "run -q load.yaml", "", env).exitCode, 0);
    // Reader and writer share one connection, so SQLite's lock does not block the commit.
    kmtest::WriteFile(dir_ / "job.yaml", "source:\n" + db + "  table: customers\ntarget:\n" + db +
                                             "  table: masked\nrules:\n  - provider: CCN\n    column: card\n");
    auto run = RunKelmask(dir_, "run job.yaml", "", env);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("4 rows read, 4 written"), std::string::npos) << run.err;
    // Writing into the table being read is refused before anything happens.
    kmtest::WriteFile(dir_ / "self.yaml", "source:\n" + db + "  table: customers\ntarget:\n" + db +
                                              "  table: CUSTOMERS\n  if_exists: replace\nrules: []\n");
    auto self = RunKelmask(dir_, "run self.yaml", "", env);
    EXPECT_EQ(self.exitCode, 3);
    EXPECT_NE(self.err.find("self.yaml:6: key 'target.table': the target is the source table"), std::string::npos)
        << self.err;
}
