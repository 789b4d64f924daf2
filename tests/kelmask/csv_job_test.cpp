// CSV reading and writing; job file parsing and its error messages.
#include <gtest/gtest.h>

#include <cstdio>

#include "csv_io.h"
#include "job.h"
#include "km_test_util.h"

using namespace kelmask;

namespace {

// Reads rows until Next returns false, stopping after the first row that sets an error; that row
// is still kept, and `error` holds the message.
std::vector<TextRow> ReadAll(const std::string &text, std::string *error, char delimiter = ',') {
    kmtest::TempDir dir;  // the reader works on file descriptors
    kmtest::WriteFile(dir / "in.csv", text);
    std::FILE *f = std::fopen((dir / "in.csv").c_str(), "rb");
    CsvReader reader(f, delimiter);
    std::vector<TextRow> rows;
    TextRow row;
    while (reader.Next(&row, error)) {
        rows.push_back(row);
        if (!error->empty()) break;
    }
    std::fclose(f);
    return rows;
}

}  // namespace

TEST(Csv, ReadsRfc4180Records) {
    std::string error;
    // Covers a byte order mark, CRLF line ends, doubled quotes inside a quoted field, a line break
    // inside quotes, a quoted empty field and a last record with no line end. Row 1, `1,"x,
    // ""y""",`, gives "1", `x, "y"` and a NULL third field.
    auto rows = ReadAll("\xEF\xBB\xBF" "a,b,c\r\n1,\"x, \"\"y\"\"\",\r\n2,\"line\nbreak\",\"\"\n3,,z", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(*rows[0][0], "a");  // byte order mark dropped
    EXPECT_EQ(*rows[1][1], "x, \"y\"");
    EXPECT_FALSE(rows[1][2].has_value());  // empty unquoted: NULL
    EXPECT_EQ(*rows[2][1], "line\nbreak");
    ASSERT_TRUE(rows[2][2].has_value());  // quoted empty: empty text
    EXPECT_EQ(*rows[2][2], "");
    EXPECT_FALSE(rows[3][1].has_value());
    EXPECT_EQ(*rows[3][2], "z");  // last record without a line end
}

TEST(Csv, UnclosedQuoteIsAnError) {
    std::string error;
    // The quote opened on the second line is never closed, so it takes in the rest of the file and
    // reading ends with a "not closed" error.
    ReadAll("a,b\n1,\"open\n2,3\n", &error);
    EXPECT_NE(error.find("not closed"), std::string::npos);
}

TEST(Csv, WriterQuotesOnlyWhenNeededAndRoundTrips) {
    kmtest::TempDir dir;
    std::FILE *f = std::fopen((dir / "out.csv").c_str(), "wb");
    CsvWriter writer(f, ';');
    TextRow row = {std::string("plain"), std::nullopt, std::string(""), std::string("a;b"), std::string("q\"x"),
                   std::string("two\nlines"), std::string(" pad")};
    ASSERT_TRUE(writer.Write(row));
    std::fclose(f);
    // NULL is written as nothing and the empty text as "", which keeps the two apart; a field with
    // the delimiter, a quote, a line break or a leading space is quoted, and a quote inside it is
    // doubled.
    EXPECT_EQ(kmtest::ReadFile(dir / "out.csv"), "plain;;\"\";\"a;b\";\"q\"\"x\";\"two\nlines\";\" pad\"\n");
    std::string error;
    // Reading back with the same ';' delimiter must give the exact row, so NULL and empty survive
    // the round trip.
    auto back = ReadAll(kmtest::ReadFile(dir / "out.csv"), &error, ';');
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], row);
}

namespace {

// The second rule has no name and two columns, leaves a text operand empty, and gives a flag
// operand as a list whose items are ORed together.
const char *kGoodJob = R"(source:
  csv: in.csv
  columns:
    id: integer
    birth: date
target:
  odbc: "Driver=SQLite3;Database=out.db"
  table: masked
  if_exists: replace
batch_size: 50
on_error: abort
rules:
  - name: cards
    provider: CCN
    column: card
    flags: VRAX_FLAG_IGNORE_INVALID
    error_limit: 10
    trace_flags: VRAX_TRACE_ERROR | VRAX_TRACE_WARNING
    operands:
      VRAX_OPR_CCN_FLAGS: VRAX_FLAG_CCN_ISSUER6
  - provider: NID
    columns: [ssn, country]
    method: random
    operands:
      VRAX_OPR_SWITCH_LITERAL: US
      VRAX_OPR_SWITCH_EMPTY:
      VRAX_OPR_NID_US_FLAGS: [VRAX_FLAG_US_REISSUE, 4]
)";

}  // namespace

// The first rule gives no method, so the default mask method is expected; the unnamed second rule
// is named from its position, "rule 2". The columns map keeps its order, so types[1] is birth.
TEST(JobFile, ReadsEverySetting) {
    Job job = ParseJob(kGoodJob, "job.yaml");
    EXPECT_EQ(job.source.kind, EndpointKind::Csv);
    EXPECT_EQ(job.source.path, "in.csv");
    ASSERT_EQ(job.source.types.size(), 2u);
    EXPECT_EQ(job.source.types[1].type.code, KEL_DT_DATE);
    EXPECT_EQ(job.target.kind, EndpointKind::Odbc);
    EXPECT_EQ(job.target.table, "masked");
    EXPECT_EQ(job.target.ifExists, IfExists::Replace);
    EXPECT_EQ(job.batchSize, 50);
    EXPECT_EQ(job.onError, OnError::Abort);
    ASSERT_EQ(job.rules.size(), 2u);
    const Rule &cards = job.rules[0];
    EXPECT_EQ(cards.name, "cards");
    EXPECT_EQ(cards.columns, std::vector<std::string>{"card"});
    EXPECT_EQ(cards.method, VRAX_METHOD_MASK);
    EXPECT_EQ(cards.flags, VRAX_FLAG_IGNORE_INVALID);
    EXPECT_EQ(cards.errorLimit, 10);
    EXPECT_EQ(cards.traceFlags, VRAX_TRACE_ERROR | VRAX_TRACE_WARNING);
    ASSERT_EQ(cards.operands.size(), 1u);
    EXPECT_EQ(cards.operands[0].id, VRAX_OPR_CCN_FLAGS);
    EXPECT_EQ(cards.operands[0].value, VRAX_FLAG_CCN_ISSUER6);
    const Rule &ids = job.rules[1];
    EXPECT_EQ(ids.name, "rule 2");
    EXPECT_EQ(ids.method, VRAX_METHOD_RANDOM);
    EXPECT_EQ(ids.columns.size(), 2u);
    ASSERT_EQ(ids.operands.size(), 3u);
    EXPECT_TRUE(ids.operands[0].hasText);
    EXPECT_EQ(ids.operands[0].text, "US");
    EXPECT_EQ(ids.operands[1].id, VRAX_OPR_SWITCH_EMPTY);
    // The list [VRAX_FLAG_US_REISSUE, 4] becomes a single value, the OR of a constant name and a
    // plain number.
    EXPECT_EQ(ids.operands[2].value, VRAX_FLAG_US_REISSUE | 4);
}

// Each expected text only has to appear inside the message; full forms begin with "file:line: key
// 'path':", where the line is 1-based and the path uses rules[i] indexes and dotted keys.
TEST(JobFile, ErrorsNameFileLineAndKey) {
    struct Case {
        const char *name;
        std::string text;
        const char *expected;
    } cases[] = {
        {"unknown operand",
         "source: {csv: a.csv}\ntarget: {csv: b.csv}\nrules:\n  - provider: CCN\n    column: c\n    operands:\n"
         "      VRAX_OPR_CCN_FLAG: 2\n",
         "job.yaml:7: key 'rules[0].operands.VRAX_OPR_CCN_FLAG': unknown operand 'VRAX_OPR_CCN_FLAG' (did you mean "
         "VRAX_OPR_CCN_FLAGS?)"},
        {"unknown constant",
         "source: {csv: a.csv}\ntarget: {csv: b.csv}\nrules:\n  - provider: CCN\n    column: c\n    operands:\n"
         "      VRAX_OPR_CCN_FLAGS: ISSUER6\n",
         "job.yaml:7: key 'rules[0].operands.VRAX_OPR_CCN_FLAGS': unknown constant name 'ISSUER6'"},
        {"text for a none operand",
         "source: {csv: a.csv}\ntarget: {csv: b.csv}\nrules:\n  - provider: CCN\n    column: c\n    operands:\n"
         "      VRAX_OPR_SWITCH_EMPTY: yes please\n",
         "takes no value"},
        {"list for a text operand",
         "source: {csv: a.csv}\ntarget: {csv: b.csv}\nrules:\n  - provider: NID\n    column: c\n    operands:\n"
         "      VRAX_OPR_SWITCH_LITERAL: [US]\n",
         "expects a single value ("},
        {"missing text",
         "source: {csv: a.csv}\ntarget: {csv: b.csv}\nrules:\n  - provider: NID\n    column: c\n    operands:\n"
         "      VRAX_OPR_SWITCH_LITERAL:\n",
         "needs a text"},
        {"unknown key", "source: {csv: a.csv}\ntarget: {csv: b.csv}\nrules:\n  - provider: CCN\n    colum: c\n",
         "job.yaml:5: key 'rules[0].colum': unknown key"},
        {"no rules", "source: {csv: a.csv}\ntarget: {csv: b.csv}\n", "key 'rules': is missing"},
        {"two sources", "source: {csv: a.csv, odbc: x}\ntarget: {csv: b.csv}\nrules: []\n",
         "job.yaml:1: key 'source': give exactly one of csv:"},
        {"bad type", "source:\n  csv: a.csv\n  columns:\n    id: int(4)\ntarget: {csv: b.csv}\nrules: []\n",
         "job.yaml:4: key 'source.columns.id': type int takes no length"},
        {"bad batch size", "source: {csv: a.csv}\ntarget: {csv: b.csv}\nbatch_size: 0\nrules: []\n",
         "job.yaml:3: key 'batch_size'"},
        {"no column", "source: {csv: a.csv}\ntarget: {csv: b.csv}\nrules:\n  - provider: CCN\n",
         "key 'rules[0].column': give the source column"},
        {"bad yaml", "source: [\n", "job.yaml:2: not valid YAML"},
        {"unset variable", "source: {csv: '${KELMASK_SURELY_UNSET}/a.csv'}\ntarget: {csv: b.csv}\nrules: []\n",
         "KELMASK_SURELY_UNSET is not set"},
        {"query with table", "source: {odbc: x, table: t, query: 'select 1'}\ntarget: {csv: b.csv}\nrules: []\n",
         "give exactly one of table: and query:"},
    };
    // ParseJob has to throw JobError for every case. A return without an error is recorded as a
    // failure, and any other exception type leaves the test.
    for (const Case &c : cases) {
        try {
            ParseJob(c.text, "job.yaml");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const JobError &e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}
