// kelmask scan: detection per kind with real valid and invalid values, the
// draft job (it runs unchanged), preview, and the helpers of detection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "column_detect.h"
#include "job.h"
#include "km_test_util.h"
#include "text_util.h"

using kmtest::Quote;
using kmtest::RunKelmask;

namespace {

// Ten rows per column. The valid values are real: Luhn-valid card numbers of
// several issuers, SSNs of issued areas, Luhn-valid SINs, NINOs with allowed
// prefixes, INSEE numbers with their key, DNI/NIE with their letter, codici
// fiscali with their check character. Each "bad_" column holds the same
// values with the check broken (or forbidden prefixes and areas).
const std::vector<std::pair<std::string, std::vector<std::string>>> kColumns = {
    {"id", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    {"card", {"4526018159083012", "5166131860913906", "5599603082462810", "379482199351811", "6011909378657973",
              "4543231948758", "347491186252766", "5201895559797112", "4471049746507523", "6011917034236678"}},
    {"bad_card", {"4526018159083013", "5166131860913907", "5599603082462811", "379482199351812", "6011909378657974",
                  "4543231948759", "347491186252767", "5201895559797113", "4471049746507524", "6011917034236679"}},
    {"ssn", {"320-02-2362", "105-06-4338", "491-03-8460", "024-04-8655", "371-03-8900", "028-09-4884",
             "094-05-8494", "376-03-5828", "229-09-8874", "515-06-3655"}},
    {"bad_ssn", {"000-79-3198", "000-31-6565", "000-95-3715", "000-26-8481", "000-64-5826", "666-12-3456",
                 "900-12-3456", "123-00-4567", "123-45-0000", "987-65-4321"}},
    {"sin", {"227 684 263", "565 632 122", "333 079 242", "502 685 993", "628 907 867", "766 176 036",
             "237 215 900", "209 281 591", "113 962 450", "671 177 772"}},
    {"nino", {"AB766513A", "CE029294C", "JK495179C", "PR203051C", "SN468952C", "TW382348A", "WL231171A",
              "HE237865D", "MA206261C", "YZ214301D"}},
    {"bad_nino", {"QQ654381A", "BG944041A", "GB639906A", "NK881260A", "DA002001A", "FA502764A", "ZZ953364A",
                  "TN684697A", "AO360717A", "UV838487A"}},
    {"insee", {"192077505647507", "295026912374339", "121031305502943", "175083155582612", "178103306348605",
               "219095935056238", "102016748281946", "167124410995777", "155040608884673", "103053523821819"}},
    {"bad_insee", {"192077505647508", "295026912374340", "121031305502944", "175083155582613", "178103306348606",
                   "219095935056239", "102016748281947", "167124410995778", "155040608884674", "103053523821820"}},
    {"dni", {"4992383A", "3188131D", "7206817C", "8953298L", "2099391C", "1220922J", "8872412R", "X5351238N", "X4931421Z", "X4216932C"}},
    {"bad_dni", {"4992383G", "3188131X", "7206817K", "8953298C", "2099391K", "1220922Z", "8872412W", "X5351238J", "X4931421S", "X4216932K"}},
    {"cf", {"RSSMRA37P65H501K", "BNCLGU33P14F205G", "VRDGPP07T55L219G", "FRRLCU64C18A944W", "CLMCRS56C20G273K",
            "MNTGNN22C16D612G", "RCCLSS71A62F839E", "GLLFNC99B18L736X", "CSTMRC24E02H501Y", "DLCPLA64M18F205S"}},
    {"bad_cf", {"RSSMRA37P65H501L", "BNCLGU33P14F205H", "VRDGPP07T55L219H", "FRRLCU64C18A944X", "CLMCRS56C20G273L",
                "MNTGNN22C16D612H", "RCCLSS71A62F839F", "GLLFNC99B18L736Y", "CSTMRC24E02H501Z", "DLCPLA64M18F205T"}},
    {"email", {"ann.lee@example.com", "bo@mail.example.org", "c.d@example.net", "dan99@example.co.uk", "eve@x.example",
               "f.g@example.com", "gil@example.org", "h_i@example.com", "ivy@sub.example.net", "jo.k@example.com"}},
    {"birth", {"1980-05-17", "1975-01-02", "2001-12-31", "1964-02-29", "1999-07-04", "1950-10-10", "1988-03-15",
               "1970-11-30", "2004-06-01", "1966-08-21"}},
    {"eu_birth", {"17.05.1980", "02.01.1975", "31.12.2001", "29.02.1964", "04.07.1999", "10.10.1950", "15.03.1988",
                  "30.11.1970", "01.06.2004", "21.08.1966"}},
    {"bad_date", {"31.02.1980", "00.01.1975", "32.12.2001", "29.02.1965", "04.13.1999", "10.00.1950", "45.03.1988",
                  "30.02.1970", "99.06.2004", "21.18.1966"}},
    {"given", {"James", "Mary", "Robert", "Linda", "Karen", "Zoltan", "Michael", "Susan", "Brisa", "David"}},
    {"family", {"Smith", "Jones", "Garcia", "Nguyen", "Brown", "Oakhurst", "Wilson", "Taylor", "Quimby", "Lee"}},
    {"note", {"Prefers contact by e-mail.", "Called about a late delivery.", "VIP customer since 2015.",
              "Asked to update the billing address.", "Do not call before ten.", "Card replaced after a fraud alert.",
              "Requested a paper invoice today.", "Moved from Lyon last year.", "Pays by bank transfer only.",
              "Wants the newsletter in French."}},
    {"loyalty_no", {"63767751", "18019899", "70911396", "19568367", "42925480", "11111111", "23456789", "98765432",
                    "55555555", "12121212"}},
    // Named like an identifier, but the values are words: no rule.
    {"ssn_status", {"unknown", "pending", "n/a", "unknown", "pending", "refused", "n/a", "unknown", "pending", "n/a"}},
};

// Expected rule per column: provider and switch ("" for none).
const std::map<std::string, std::pair<std::string, std::string>> kExpected = {
    {"id", {"", ""}},           {"card", {"CCN", ""}},     {"bad_card", {"", ""}},   {"ssn", {"NID", "US"}},
    {"bad_ssn", {"", ""}},      {"sin", {"NID", "CA"}},    {"nino", {"NID", "UK"}},  {"bad_nino", {"", ""}},
    {"insee", {"NID", "FR"}},   {"bad_insee", {"", ""}},   {"dni", {"NID", "ES"}},   {"bad_dni", {"", ""}},
    {"cf", {"NID", "IT"}},      {"bad_cf", {"", ""}},      {"email", {"EML", ""}},   {"birth", {"AGE", ""}},
    {"eu_birth", {"AGE", ""}},  {"bad_date", {"", ""}},    {"given", {"COL", ""}},   {"family", {"COL", ""}},
    {"note", {"COL", ""}},      {"loyalty_no", {"HASH", ""}}, {"ssn_status", {"", ""}},
};

// Builds the CSV: a header of kColumns' names, then ten rows joined with commas and no quoting.
// None of the values contains a comma or a line break. The fixed count of 10 assumes every column
// lists exactly ten values.
std::string Csv() {
    std::string text;
    for (size_t c = 0; c < kColumns.size(); ++c) text += (c ? "," : "") + kColumns[c].first;
    text += "\n";
    for (size_t r = 0; r < 10; ++r) {
        for (size_t c = 0; c < kColumns.size(); ++c) text += (c ? "," : "") + kColumns[c].second[r];
        text += "\n";
    }
    return text;
}

// Returns the text of the first operand named VRAX_OPR_SWITCH_LITERAL, or "" when the rule has
// none. That "" is what kExpected gives for providers without a switch.
std::string SwitchOf(const kelmask::Rule &rule) {
    for (const kelmask::OperandSetting &o : rule.operands)
        if (o.name == "VRAX_OPR_SWITCH_LITERAL") return o.text;
    return "";
}

// False as soon as any one of the six providers the expectations use is not built.
bool AllProvidersBuilt() {
    for (const char *p : {"CCN", "NID", "EML", "HASH", "COL", "AGE"})
        if (!kmtest::ProviderBuilt(p)) return false;
    return true;
}

// Fixture: every test is skipped unless all six providers are built, and each gets its own
// temporary folder.
class Scan : public ::testing::Test {
protected:
    void SetUp() override {
        if (!AllProvidersBuilt()) GTEST_SKIP() << "not every provider is built";
    }
    kmtest::TempDir dir_;
};

}  // namespace

// Scans the CSV into job.yaml, then checks each column's rule (provider and switch) against
// kExpected. Columns expected to get nothing must have no rule at all.
TEST_F(Scan, ProposesTheRightRuleForEveryKindAndNoneForInvalidValues) {
    kmtest::WriteFile(dir_ / "people.csv", Csv());
    // RunKelmask runs the command in dir_, so the relative file names resolve there.
    auto scan = RunKelmask(dir_, "scan people.csv -o job.yaml");
    ASSERT_EQ(scan.exitCode, 0) << scan.err << scan.out;
    kelmask::Job job = kelmask::LoadJob(dir_ / "job.yaml");
    std::map<std::string, const kelmask::Rule *> byColumn;
    // Keyed by each rule's first column; a later rule on the same column would replace an earlier
    // one in this map.
    for (const kelmask::Rule &r : job.rules) byColumn[r.columns.at(0)] = &r;
    for (const auto &[column, expected] : kExpected) {
        auto it = byColumn.find(column);
        if (expected.first.empty()) {
            // The streamed message is evaluated only when the check fails, that is when it points
            // at a rule, so it->second is dereferenced only then.
            EXPECT_EQ(it, byColumn.end()) << column << " got a " << it->second->provider << " rule\n" << scan.out;
            continue;
        }
        // ASSERT ends the test at the first column missing its rule, before it->second is used.
        ASSERT_NE(it, byColumn.end()) << column << ": no rule\n" << scan.out;
        EXPECT_EQ(it->second->provider, expected.first) << column << "\n" << scan.out;
        EXPECT_EQ(SwitchOf(*it->second), expected.second) << column << "\n" << scan.out;
    }
    // Sampled source values never appear on the screen, only masked ones.
    for (const auto &[column, values] : kColumns)
        if (column != "id")
            for (const std::string &v : values) {
                // Short values, such as the family name Lee or the status word pending, are
                // skipped.
                if (v.size() < 8) continue;
                EXPECT_EQ(scan.out.find(v), std::string::npos) << column << ": " << v;
            }
    // The dotted dates are read with their format.
    EXPECT_NE(kmtest::ReadFile(dir_ / "job.yaml").find("%DD.%MM.%YYYY"), std::string::npos);
    // The scan's output must state the detection threshold as 80%.
    EXPECT_NE(scan.out.find("80%"), std::string::npos) << "the threshold is stated";
}

TEST_F(Scan, TheDraftJobRunsUnchangedAndPreviewShowsBeforeAndAfter) {
    kmtest::WriteFile(dir_ / "people.csv", Csv());
    // Without -o, the job is written to people_job.yaml, named after the source file.
    ASSERT_EQ(RunKelmask(dir_, "scan people.csv").exitCode, 0);
    ASSERT_TRUE(kmtest::Exists(dir_ / "people_job.yaml"));
    // The default job file is never overwritten.
    EXPECT_EQ(RunKelmask(dir_, "scan people.csv").exitCode, 2);

    // The draft job is run exactly as scan wrote it, and its target is people_masked.csv.
    auto run = RunKelmask(dir_, "run --quiet people_job.yaml");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string masked = kmtest::ReadFile(dir_ / "people_masked.csv");
    ASSERT_FALSE(masked.empty());
    for (const char *original : {"4526018159083012", "320-02-2362", "ann.lee@example.com", "RSSMRA37P65H501K"})
        EXPECT_EQ(masked.find(original), std::string::npos) << original;
    // ssn_status has no rule, so its values reach the output unchanged.
    EXPECT_NE(masked.find("unknown"), std::string::npos) << "columns without a rule are copied";

    // Preview of the first three rows; stdout is a pipe here, so the output is CSV.
    auto preview = RunKelmask(dir_, "preview people_job.yaml -n 3");
    EXPECT_EQ(preview.exitCode, 0) << preview.err;
    // Not a terminal: CSV, one header and three rows, before and after.
    std::vector<std::string> lines;
    // Empty pieces, such as the one after the final newline, are dropped before counting.
    for (std::string_view line : kelmask::Split(preview.out, '\n'))
        if (!line.empty()) lines.emplace_back(line);
    // One header line plus the three rows requested with -n 3.
    ASSERT_EQ(lines.size(), 4u) << preview.out;
    // Each masked column appears twice in the header: its source value, then a "(masked)" copy.
    EXPECT_NE(lines[0].find("card,card (masked)"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("ssn_status"), std::string::npos) << "unmasked columns are left out";
    // The source side is masked as in every message, unless asked for.
    EXPECT_EQ(lines[1].find("4526018159083012"), std::string::npos) << lines[1];
    // The source card is shown as its first and last digit around 14 stars: 16 characters, the
    // card's own length.
    EXPECT_NE(lines[1].find("4**************2,"), std::string::npos) << lines[1];
    auto shown = RunKelmask(dir_, "preview --show-values people_job.yaml -n 1");
    // --show-values prints the source as read: the first row starts with id 1 and the raw card
    // number.
    EXPECT_NE(shown.out.find("\n1,4526018159083012,"), std::string::npos) << shown.out;
    // No temporary file is left beside the masked output.
    EXPECT_FALSE(kmtest::Exists(dir_ / "people_masked.csv.tmp"));
}

TEST_F(Scan, FindsTheSensitiveColumnsOfTheDemoDatabase) {
    // The demo database is read over ODBC, so this test needs the same driver as the ODBC tests.
    if (kmtest::SqliteDriver().empty()) GTEST_SKIP() << "SQLite ODBC driver not installed";
    std::filesystem::copy_file(std::string(KEL_EXAMPLES_DIR) + "/customers.db", dir_ / "customers.db");
    // OdbcConfig writes the configuration into dir_ and returns the environment that each
    // RunKelmask call below is given.
    std::string env = kmtest::OdbcConfig(dir_);
    auto noTable = RunKelmask(dir_, "scan customers.db", "", env);
    // Without --table, scan exits with 2 and lists the database's tables in its error.
    EXPECT_EQ(noTable.exitCode, 2);
    EXPECT_NE(noTable.err.find("customers, replacement_names"), std::string::npos) << noTable.err;

    auto scan = RunKelmask(dir_, "scan customers.db --table customers -o demo.yaml", "", env);
    ASSERT_EQ(scan.exitCode, 0) << scan.err << scan.out;
    kelmask::Job job = kelmask::LoadJob(dir_ / "demo.yaml");
    std::map<std::string, std::string> provider;
    // Provider and switch are joined, so an NID rule with switch US becomes "NIDUS" and a rule
    // without a switch is just its provider.
    for (const kelmask::Rule &r : job.rules) provider[r.columns.at(0)] = r.provider + SwitchOf(r);
    const std::map<std::string, std::string> expected = {
        {"first_name", "LKP"}, {"last_name", "LKP"}, {"email", "EML"},     {"card_number", "CCN"},
        {"ssn", "NIDUS"},      {"birth_date", "AGE"}, {"loyalty_no", "HASH"}, {"note", "COL"}};
    // Comparing whole maps also fails when a column outside the list gets a rule.
    EXPECT_EQ(provider, expected) << scan.out;

    auto run = RunKelmask(dir_, "run --quiet demo.yaml", "", env);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(kmtest::Exists(dir_ / "customers_masked.db"));
}

// ShortenValue keeps values of up to four characters as they are. A longer value keeps its first
// four characters, then the shown marker and its character count: the 16-digit card becomes its
// first four digits and "(16 characters)".
TEST(ScanHelpers, ShortenValueKeepsFourCharactersAndTheLength) {
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"", ""},
        {"abcd", "abcd"},
        {"4111111111111111", "4111\xE2\x80\xA6 (16 characters)"},
        {"J\xC3\xBCrgen M\xC3\xBCller", "J\xC3\xBCrg\xE2\x80\xA6 (13 characters)"},  // never cut inside a character
    };
    // The input is streamed so that a failing case names its value.
    for (const Case &c : cases) EXPECT_EQ(kelmask::ShortenValue(c.in), c.out) << c.in;
}

// LooksLikeKeyName accepts id, seq and their forms in any case or separator. It rejects words that
// merely contain those letters, such as idea, paid or valid. Each Share function returns the
// fraction of its values it recognises.
TEST(ScanHelpers, KeyColumnsAndNameShares) {
    for (const char *key : {"id", "ID", "customer_id", "CustomerId", "seq", "row-id"})
        EXPECT_TRUE(kelmask::LooksLikeKeyName(key)) << key;
    for (const char *other : {"idea", "ssn", "paid", "identity_no", "valid"})
        EXPECT_FALSE(kelmask::LooksLikeKeyName(other)) << other;

    // Three of the four values count as names: 3 / 4 = 0.75.
    EXPECT_DOUBLE_EQ(kelmask::FirstNameShare({"james", "MARY", "Zorblax", "Brisa"}), 0.75);
    EXPECT_DOUBLE_EQ(kelmask::SurnameShare({"Smith", "xyz", "OAKHURST", "jones"}), 0.75);
    // Two of the four values count as full names: 2 / 4 = 0.5.
    EXPECT_DOUBLE_EQ(kelmask::FullNameShare({"John Smith", "Smith, Mary", "John", "Table Chair"}), 0.5);
    // Two of the four values count as free text: 2 / 4 = 0.5.
    EXPECT_DOUBLE_EQ(kelmask::FreeTextShare({"Called about a delivery.", "ok", "12 34 56 78", "Asked to call back"}), 0.5);
}

// PostgreSQL through the native connector (KEL_PG_URI names a test server;
// scripts/test.sh starts one).
TEST_F(Scan, ScansAPostgresTableByUriAndTheDraftJobRuns) {
    const char *uri = std::getenv("KEL_PG_URI");
    // Skipped when the variable is unset or empty.
    if (!uri || !*uri) GTEST_SKIP() << "KEL_PG_URI not set";
    kmtest::WriteFile(dir_ / "people.csv", Csv());
    // A job with no rules copies the CSV into kel_scan_people. if_exists: replace makes each run
    // start from the same table.
    kmtest::WriteFile(dir_ / "load.yaml", std::string("source:\n  csv: people.csv\ntarget:\n  postgresql: \"") + uri +
                                              "\"\n  table: kel_scan_people\n  if_exists: replace\nrules: []\n");
    auto load = RunKelmask(dir_, "run -q load.yaml");
    ASSERT_EQ(load.exitCode, 0) << load.err;

    // The URI is quoted because it passes through the command line as one argument.
    auto scan = RunKelmask(dir_, "scan " + Quote(uri) + " --table kel_scan_people -o pg.yaml");
    ASSERT_EQ(scan.exitCode, 0) << scan.err << scan.out;
    kelmask::Job job = kelmask::LoadJob(dir_ / "pg.yaml");
    // A URI source is read as PostgreSQL.
    EXPECT_EQ(job.source.kind, kelmask::EndpointKind::Postgres);
    std::map<std::string, std::string> provider;
    for (const kelmask::Rule &r : job.rules) provider[r.columns.at(0)] = r.provider + SwitchOf(r);
    for (const auto &[column, expected] : kExpected)
        EXPECT_EQ(provider.count(column) ? provider[column] : "", expected.first + expected.second) << column << scan.out;
    // The draft job must run as written against the server.
    auto run = RunKelmask(dir_, "run -q pg.yaml");
    EXPECT_EQ(run.exitCode, 0) << run.err;
}
