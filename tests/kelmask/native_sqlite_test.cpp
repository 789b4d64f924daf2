// The native SQLite connector (libsqlite3), the job keys that name the
// database ends, and relative paths of a job file.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "endpoints.h"
#include "km_test_util.h"
#include "sql_text.h"
#include "sqlite_db.h"

using namespace kelmask;

namespace {

std::vector<ColumnInfo> Columns(std::initializer_list<std::pair<const char *, const char *>> list) {
    std::vector<ColumnInfo> columns;
    for (auto [name, type] : list) {
        ColumnInfo c;
        c.name = name;
        std::string error;
        EXPECT_TRUE(ParseColumnType(type, &c.type, &error)) << type << error;
        columns.push_back(c);
    }
    return columns;
}

const std::vector<ColumnInfo> kColumns = Columns({{"id", "bigint"}, {"Name \"q\"", "text(20)"}, {"amount", "decimal(10,2)"},
                                                  {"born", "date"}, {"seen", "timestamp"}, {"ratio", "double"}});
const TextRow kRow1 = {std::string("1"), std::string("Zoë\ttab\nline"), std::string("12.25"), std::string("1980-05-17"),
                       std::string("2024-01-02 03:04:05.250000"), std::string("0.1")};
const TextRow kRow2 = {std::string("2"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
const TextRow kRow3 = {std::string("-9223372036854775808"), std::string(""), std::string("-0.5"), std::string("2000-02-29"),
                       std::string("1999-12-31 23:59:59"), std::string("1e+300")};

class NativeSqlite : public ::testing::Test {
protected:
    Endpoint Db(const std::string &file, const std::string &table) {
        Endpoint e;
        e.kind = EndpointKind::Sqlite;
        e.path = dir_ / file;
        e.table = table;
        return e;
    }

    void Load(const Endpoint &e, const std::vector<ColumnInfo> &columns, const std::vector<TextRow> &rows) {
        auto target = OpenSqliteTarget(e);
        target->Begin(columns);
        for (const TextRow &row : rows) target->Write(row);
        target->Commit();
    }

    std::vector<TextRow> ReadAll(const Endpoint &e, std::vector<ColumnInfo> *columns = nullptr) {
        auto source = OpenSqliteSource(e);
        if (columns) *columns = source->Columns();
        std::vector<TextRow> rows;
        TextRow row;
        std::string rowError;
        while (source->Next(&row, &rowError)) rows.push_back(row);
        return rows;
    }

    void Sql(const std::string &file, const std::string &sql) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ / file).c_str(), &db), SQLITE_OK);
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    kmtest::TempDir dir_;
};

}  // namespace

TEST_F(NativeSqlite, CreatedTableKeepsTypesValuesAndNulls) {
    Endpoint e = Db("t.db", "masked \"copy\"; DROP TABLE x");  // quoted: one odd but harmless name
    Load(e, kColumns, {kRow1, kRow2, kRow3});
    std::vector<ColumnInfo> columns;
    auto rows = ReadAll(e, &columns);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], kRow1[1]);  // tabs and line breaks survive
    EXPECT_EQ(rows[0][3], kRow1[3]);
    EXPECT_EQ(rows[0][4], kRow1[4]);
    EXPECT_EQ(rows[0][5], kRow1[5]);  // a double reads back in its shortest exact form
    EXPECT_EQ(rows[1], kRow2);        // NULLs stay NULL
    EXPECT_EQ(rows[2][0], kRow3[0]);
    EXPECT_EQ(rows[2][1], std::string(""));  // an empty text is no NULL
    EXPECT_EQ(rows[2][5], kRow3[5]);
    ASSERT_EQ(columns.size(), kColumns.size());
    EXPECT_EQ(columns[1].name, "Name \"q\"");
    struct Expect {
        int16_t code;
        int32_t length, precision, scale;
    } expect[] = {{KEL_DT_INT64, 0, 0, 0},  {KEL_DT_CHARZ, 20, 0, 0},    {KEL_DT_DECIMAL, 0, 10, 2},
                  {KEL_DT_DATE, 0, 0, 0},   {KEL_DT_TIMESTAMP, 0, 0, 0}, {KEL_DT_DOUBLE, 0, 0, 0}};
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].type.code, expect[i].code) << i;
        EXPECT_EQ(columns[i].type.length, expect[i].length) << i;
        EXPECT_EQ(columns[i].type.precision, expect[i].precision) << i;
        EXPECT_EQ(columns[i].type.scale, expect[i].scale) << i;
    }
    // Numbers were stored as numbers.
    Sql("t.db", "CREATE TABLE check_types AS SELECT typeof(id) AS a, typeof(ratio) AS b FROM \"masked \"\"copy\"\"; DROP TABLE x\"");
    auto types = ReadAll(Db("t.db", "check_types"));
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types[0][0], std::string("integer"));
    EXPECT_EQ(types[0][1], std::string("real"));
}

TEST_F(NativeSqlite, DeclaredTypesFollowSqliteAffinity) {
    struct Case {
        const char *declared;
        int16_t code;
        int32_t length;
    } cases[] = {
        {"INTEGER", KEL_DT_INT64, 0},       {"int", KEL_DT_INT64, 0},          {"SMALLINT", KEL_DT_INT16, 0},
        {"TINYINT", KEL_DT_INT8, 0},        {"UNSIGNED BIG INT", KEL_DT_INT64, 0},
        {"VARCHAR(19)", KEL_DT_CHARZ, 19},  {"NVARCHAR(5)", KEL_DT_CHARZ, 5},  {"TEXT", KEL_DT_CHARZ, kMaxTextLength},
        {"CLOB", KEL_DT_CHARZ, kMaxTextLength}, {"BLOB", KEL_DT_CHARZ, kMaxTextLength}, {"", KEL_DT_CHARZ, kMaxTextLength},
        {nullptr, KEL_DT_CHARZ, kMaxTextLength},  // an expression
        {"REAL", KEL_DT_DOUBLE, 0},         {"double precision", KEL_DT_DOUBLE, 0}, {"FLOAT", KEL_DT_DOUBLE, 0},
        {"DATE", KEL_DT_DATE, 0},           {"TIME", KEL_DT_TIME, 0},          {"DATETIME", KEL_DT_TIMESTAMP, 0},
        {"TIMESTAMP", KEL_DT_TIMESTAMP, 0}, {"NUMERIC(12,3)", KEL_DT_DECIMAL, 0}, {"BOOLEAN", KEL_DT_DECIMAL, 0},
    };
    for (const Case &c : cases) {
        ColumnType t = SqliteColumnType(c.declared);
        EXPECT_EQ(t.code, c.code) << (c.declared ? c.declared : "NULL");
        EXPECT_EQ(t.length, c.length) << (c.declared ? c.declared : "NULL");
    }
    ColumnType numeric = SqliteColumnType("numeric(12, 3)");
    EXPECT_EQ(numeric.precision, 12);
    EXPECT_EQ(numeric.scale, 3);
}

TEST_F(NativeSqlite, ExistingTableAppendReplaceOrFailAndRollback) {
    Endpoint e = Db("t.db", "t");
    for (IfExists mode : {IfExists::Append, IfExists::Append, IfExists::Replace}) {
        e.ifExists = mode;
        Load(e, kColumns, {kRow1, kRow2});
    }
    EXPECT_EQ(ReadAll(e).size(), 2u);
    {
        e.ifExists = IfExists::Replace;
        auto target = OpenSqliteTarget(e);
        target->Begin(kColumns);
        target->Write(kRow3);
    }  // no commit: the deleted rows come back
    EXPECT_EQ(ReadAll(e).size(), 2u);
    e.ifExists = IfExists::Fail;
    EXPECT_THROW(OpenSqliteTarget(e)->Begin(kColumns), IoError);
    // Columns are matched by name without case; a missing one is refused.
    e.ifExists = IfExists::Append;
    auto upper = kColumns;
    upper[0].name = "ID";
    Load(e, upper, {kRow1});
    EXPECT_EQ(ReadAll(e).size(), 3u);
    upper[0].name = "nope";
    EXPECT_THROW(OpenSqliteTarget(e)->Begin(upper), IoError);
    // A table created by a job that does not commit is gone again.
    Endpoint fresh = Db("t.db", "never");
    {
        auto target = OpenSqliteTarget(fresh);
        target->Begin(kColumns);
        target->Write(kRow1);
    }
    EXPECT_THROW(OpenSqliteSource(fresh), IoError);
}

TEST_F(NativeSqlite, NamesThatCannotBeQuotedAreRefused) {
    struct Case {
        std::string name;
        bool refused;
    } cases[] = {
        {"plain", false},
        {"x\"; DROP TABLE victim; --", false},  // quoted: a table of that name
        {"a]b'c`d", false},
        {std::string("nul\0byte", 8), true},
        {"line\nbreak", true},
        {"", true},
        {"\xff\xfe", true},
    };
    Load(Db("t.db", "victim"), kColumns, {kRow1});
    for (const Case &c : cases) {
        Endpoint e = Db("t.db", c.name);
        if (c.refused) {
            EXPECT_THROW(OpenSqliteTarget(e), IoError) << c.name;
            continue;
        }
        Load(e, kColumns, {kRow2});
        EXPECT_EQ(ReadAll(e).size(), 1u) << c.name;
    }
    EXPECT_EQ(ReadAll(Db("t.db", "victim")).size(), 1u);
    EXPECT_EQ(QuoteIdentifier("a\"b", "table"), "\"a\"\"b\"");
    EXPECT_THROW(QuoteIdentifier(std::string(64, 'x'), "table", 63), IoError);
}

TEST_F(NativeSqlite, QueriesOnlyReadAndAreOneStatement) {
    Load(Db("t.db", "people"), kColumns, {kRow1, kRow2, kRow3});
    Endpoint q = Db("t.db", "");
    q.query = "SELECT id, born, id * 2 AS twice FROM people WHERE id > 0 ORDER BY id; -- a comment";
    std::vector<ColumnInfo> columns;
    auto rows = ReadAll(q, &columns);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows[1][2], "4");
    EXPECT_EQ(columns[1].type.code, KEL_DT_DATE);
    EXPECT_EQ(columns[2].type.code, KEL_DT_CHARZ);  // an expression has no declared type
    for (const char *bad : {"DELETE FROM people", "SELECT 1; DROP TABLE people", "INSERT INTO people (id) VALUES (9) RETURNING id"}) {
        q.query = bad;
        EXPECT_THROW(OpenSqliteSource(q), IoError) << bad;
    }
    EXPECT_EQ(ReadAll(Db("t.db", "people")).size(), 3u);
    EXPECT_THROW(OpenSqliteSource(Db("missing.db", "people")), IoError);
    EXPECT_FALSE(kmtest::Exists(dir_ / "missing.db"));  // a source never makes a file
}

TEST_F(NativeSqlite, SourceAndTargetInOneFileShareTheTransaction) {
    Load(Db("one.db", "customers"), kColumns, {kRow1, kRow2, kRow3});
    auto source = OpenSqliteSource(Db("one.db", "customers"));
    auto target = OpenSqliteTarget(Db("one.db", "copy"));
    target->Begin(source->Columns());
    TextRow row;
    std::string rowError;
    int n = 0;
    while (source->Next(&row, &rowError)) {
        target->Write(row);
        ++n;
    }
    target->Commit();
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ReadAll(Db("one.db", "copy")).size(), 3u);
}

TEST(NativeJobFile, DatabaseEndsAndTheirKeys) {
    setenv("KELMASK_TEST_PW", "pw from env", 1);
    Job job = ParseJob("source: {sqlite: 'sqlite:///data/in.db', table: t}\n"
                       "target: {postgresql: 'postgresql://u@h/db', password: '${KELMASK_TEST_PW}', schema: s, table: t}\n"
                       "rules: []\n",
                       "job.yaml");
    EXPECT_EQ(job.source.kind, EndpointKind::Sqlite);
    EXPECT_EQ(job.source.path, "/data/in.db");
    EXPECT_EQ(job.target.kind, EndpointKind::Postgres);
    EXPECT_EQ(job.target.connection, "postgresql://u@h/db");
    EXPECT_EQ(job.target.password, "pw from env");
    EXPECT_EQ(ParseJob("source: {sqlite: 'sqlite:rel/in.db', table: t}\ntarget: {csv: o.csv}\nrules: []\n", "j").source.path,
              "rel/in.db");
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"source: {sqlite: a.db, odbc: x, table: t}\ntarget: {csv: o.csv}\nrules: []\n", "give exactly one of csv:"},
        {"source: {sqlite: a.db, schema: s, table: t}\ntarget: {csv: o.csv}\nrules: []\n", "a SQLite file has no schemas"},
        {"source: {sqlite: 'sqlite://host/a.db', table: t}\ntarget: {csv: o.csv}\nrules: []\n", "names no host"},
        {"source: {csv: a.csv, password: x}\ntarget: {csv: o.csv}\nrules: []\n", "applies to postgresql: only"},
        {"source: {csv: a.csv}\ntarget: {postgresql: 'host=h'}\nrules: []\n", "key 'target.table': is missing"},
        {"source: {csv: a.csv, table: t}\ntarget: {csv: o.csv}\nrules: []\n", "applies to database tables only"},
    };
    for (const Case &c : cases) {
        try {
            ParseJob(c.text, "job.yaml");
            ADD_FAILURE() << c.text << ": no error";
        } catch (const JobError &e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

TEST(NativeJobFile, RelativePathsAreTakenFromTheJobFolder) {
    kmtest::TempDir dir;
    std::filesystem::create_directory(dir / "jobs");
    kmtest::WriteFile(dir / "jobs/job.yaml",
                      "source: {sqlite: data/in.db, table: t}\ntarget: {csv: ../out.csv}\nrules:\n"
                      "  - provider: LKP\n    column: c\n    operands:\n"
                      "      VRAX_OPR_LKP_DATABASE: ./names.db\n  - provider: LKP\n    column: d\n    operands:\n"
                      "      VRAX_OPR_LKP_DATABASE: MyDsn\n");
    Job job = LoadJob(dir / "jobs/job.yaml");
    EXPECT_EQ(job.source.path, dir / "jobs/data/in.db");
    EXPECT_EQ(job.target.path, dir / "out.csv");
    EXPECT_EQ(job.rules[0].operands[0].text, dir / "jobs/names.db");  // a file for the lookup data source
    EXPECT_EQ(job.rules[1].operands[0].text, "MyDsn");                // a data source name stays
    kmtest::WriteFile(dir / "jobs/pipe.yaml", "source: {csv: '-'}\ntarget: {sqlite: '/abs/out.db', table: t}\nrules: []\n");
    Job pipe = LoadJob(dir / "jobs/pipe.yaml");
    EXPECT_EQ(pipe.source.path, "-");
    EXPECT_EQ(pipe.target.path, "/abs/out.db");
}
