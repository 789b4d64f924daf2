// The native PostgreSQL connector (libpq, COPY). Tests that need a server
// run when KEL_PG_URI names one (scripts/test.sh starts it).
#include <gtest/gtest.h>
#include <unistd.h>

#include "endpoints.h"
#include "km_test_util.h"
#include "pg_conn.h"

using namespace kelmask;

TEST(CopyText, RowsRoundTripThroughTheCopyFormat) {
    const std::vector<TextRow> rows = {
        {std::string("plain"), std::nullopt, std::string("")},
        {std::string("tab\there"), std::string("line\nbreak\r"), std::string("back\\slash \\N")},
        {std::string("\\N"), std::string("Zoë ✓"), std::nullopt},
    };
    for (const TextRow &row : rows) {
        std::string line;
        AppendCopyLine(row, 3, &line);
        ASSERT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;  // one line per row
        TextRow back;
        ASSERT_TRUE(DecodeCopyLine(line.data(), line.size() - 1, 3, &back)) << line;
        EXPECT_EQ(back, row) << line;
    }
    // What the server may write besides: octal and hex escapes.
    TextRow row;
    std::string line = "\\101\\x42\\b\tx\\vy\t\\N";
    ASSERT_TRUE(DecodeCopyLine(line.data(), line.size(), 3, &row));
    EXPECT_EQ(row[0], std::string("AB\b"));
    EXPECT_EQ(row[1], std::string("x\vy"));
    EXPECT_FALSE(row[2].has_value());
    EXPECT_FALSE(DecodeCopyLine(line.data(), line.size(), 2, &row));  // wrong number of fields
    EXPECT_FALSE(DecodeCopyLine(line.data(), line.size(), 4, &row));
}

TEST(CopyText, PostgresTypesAsKelTypes) {
    struct Case {
        Oid oid;
        int modifier;
        int16_t code;
        int32_t length, precision, scale;
        PgTextForm form;
    } cases[] = {
        {16, -1, KEL_DT_UINT8, 0, 0, 0, PgTextForm::Boolean},
        {21, -1, KEL_DT_INT16, 0, 0, 0, PgTextForm::Plain},
        {23, -1, KEL_DT_INT32, 0, 0, 0, PgTextForm::Plain},
        {20, -1, KEL_DT_INT64, 0, 0, 0, PgTextForm::Plain},
        {700, -1, KEL_DT_FLOAT, 0, 0, 0, PgTextForm::Plain},
        {701, -1, KEL_DT_DOUBLE, 0, 0, 0, PgTextForm::Plain},
        {1700, ((12 << 16) | 3) + 4, KEL_DT_DECIMAL, 0, 12, 3, PgTextForm::Plain},
        {1700, -1, KEL_DT_DECIMAL, 0, 38, 0, PgTextForm::Plain},
        {1082, -1, KEL_DT_DATE, 0, 0, 0, PgTextForm::Plain},
        {1083, -1, KEL_DT_TIME, 0, 0, 0, PgTextForm::Plain},
        {1114, -1, KEL_DT_TIMESTAMP, 0, 0, 0, PgTextForm::Plain},
        {1184, -1, KEL_DT_TIMESTAMP, 0, 0, 0, PgTextForm::TimestampUtc},
        {1043, 19 + 4, KEL_DT_CHARZ, 19, 0, 0, PgTextForm::Plain},
        {1043, -1, KEL_DT_CHARZ, kMaxTextLength, 0, 0, PgTextForm::Plain},
        {25, -1, KEL_DT_CHARZ, kMaxTextLength, 0, 0, PgTextForm::Plain},
        {2950, -1, KEL_DT_CHARZ, kMaxTextLength, 0, 0, PgTextForm::Plain},  // uuid
    };
    for (const Case &c : cases) {
        PgTextForm form;
        ColumnType t = PgColumnType(c.oid, c.modifier, &form);
        EXPECT_EQ(t.code, c.code) << c.oid;
        EXPECT_EQ(t.length, c.length) << c.oid;
        if (c.code == KEL_DT_DECIMAL) {
            EXPECT_EQ(t.precision, c.precision) << c.oid;
            EXPECT_EQ(t.scale, c.scale) << c.oid;
        }
        EXPECT_EQ(form, c.form) << c.oid;
    }
}

namespace {

class NativePg : public ::testing::Test {
protected:
    void SetUp() override {
        const char *uri = std::getenv("KEL_PG_URI");
        if (!uri || !*uri) GTEST_SKIP() << "KEL_PG_URI not set";
        uri_ = uri;
        admin_ = PQconnectdb(uri_.c_str());
        ASSERT_EQ(PQstatus(admin_), CONNECTION_OK) << PQerrorMessage(admin_);
        PQsetNoticeProcessor(admin_, [](void *, const char *) {}, nullptr);
        suffix_ = "_" + std::to_string(getpid());
    }
    void TearDown() override {
        for (const std::string &t : tables_) Sql("DROP TABLE IF EXISTS " + Quoted(t));
        if (admin_) PQfinish(admin_);
    }

    static std::string Quoted(const std::string &name) {
        std::string out = "\"";
        for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    }

    std::string Table(const std::string &base) {
        tables_.push_back(base + suffix_);
        return tables_.back();
    }

    PgResult Sql(const std::string &sql) {
        PgResult r(PQexec(admin_, sql.c_str()));
        ExecStatusType s = PQresultStatus(r.get());
        EXPECT_TRUE(s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) << sql << ": " << PQresultErrorMessage(r.get());
        return r;
    }
    std::string Value(const std::string &sql) {
        PgResult r = Sql(sql);
        return PQntuples(r.get()) > 0 && !PQgetisnull(r.get(), 0, 0) ? PQgetvalue(r.get(), 0, 0) : "<none>";
    }

    Endpoint Db(const std::string &table) {
        Endpoint e;
        e.kind = EndpointKind::Postgres;
        e.connection = uri_;
        e.table = table;
        return e;
    }

    std::vector<TextRow> ReadAll(const Endpoint &e, std::vector<ColumnInfo> *columns = nullptr) {
        auto source = OpenPostgresSource(e);
        if (columns) *columns = source->Columns();
        std::vector<TextRow> rows;
        TextRow row;
        std::string rowError;
        while (source->Next(&row, &rowError)) rows.push_back(row);
        return rows;
    }

    std::string uri_, suffix_;
    PGconn *admin_ = nullptr;
    std::vector<std::string> tables_;
};

}  // namespace

TEST_F(NativePg, TypesValuesAndNullsRoundTrip) {
    std::string src = Table("types"), dst = Table("types_copy");
    Sql("CREATE TABLE \"" + src + "\" (i2 int2, i4 int4, i8 int8, n numeric(10,2), nu numeric, f4 float4, f8 float8, "
        "b bool, d date, t time, ts timestamp, tz timestamptz, vc varchar(5), tx text, u uuid)");
    Sql("SET TimeZone = 'Europe/Paris'");  // the reader works in UTC whatever the server's zone
    Sql("INSERT INTO \"" + src + "\" VALUES (-32768, 2147483647, -9223372036854775808, 12.50, 1.000000000000000000001, "
        "0.5, 0.1, true, '2000-02-29', '23:59:59', '2024-01-02 03:04:05.25', '2024-07-01 12:00:00+02', 'ab\tc', "
        "E'line\\nbreak \\\\ back', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'), "
        "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, false, NULL, NULL, NULL, NULL, '', NULL, NULL)");
    std::vector<ColumnInfo> columns;
    auto rows = ReadAll(Db(src), &columns);
    ASSERT_EQ(rows.size(), 2u);
    const char *expected[] = {"-32768", "2147483647", "-9223372036854775808", "12.50", "1.000000000000000000001", "0.5", "0.1",
                              "1", "2000-02-29", "23:59:59", "2024-01-02 03:04:05.25", "2024-07-01 10:00:00", "ab\tc",
                              "line\nbreak \\ back", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"};
    ASSERT_EQ(columns.size(), std::size(expected));
    for (size_t i = 0; i < columns.size(); ++i) {
        ASSERT_TRUE(rows[0][i].has_value()) << columns[i].name;
        EXPECT_EQ(*rows[0][i], expected[i]) << columns[i].name;
    }
    EXPECT_EQ(rows[1][7], std::string("0"));
    EXPECT_EQ(rows[1][12], std::string(""));  // empty text, not NULL
    EXPECT_FALSE(rows[1][0].has_value());
    EXPECT_FALSE(rows[1][13].has_value());

    // Written into a table the target creates from those types.
    {
        auto target = OpenPostgresTarget(Db(dst));
        target->Begin(columns);
        for (const TextRow &row : rows) target->Write(row);
        target->Commit();
    }
    EXPECT_EQ(ReadAll(Db(dst)), rows);
    EXPECT_EQ(Value("SELECT string_agg(format_type(atttypid, atttypmod), ', ' ORDER BY attnum) FROM pg_attribute "
                    "WHERE attrelid = '\"" + dst + "\"'::regclass AND attnum > 0"),
              "smallint, integer, bigint, numeric(10,2), numeric, real, double precision, smallint, date, "
              "time without time zone, timestamp without time zone, timestamp without time zone, character varying(5), "
              "text, text");
    // Appending the same rows into the source's own types works too (bool, timestamptz from text).
    {
        Endpoint e = Db(src);
        auto target = OpenPostgresTarget(e);
        target->Begin(columns);
        for (const TextRow &row : rows) target->Write(row);
        target->Commit();
    }
    EXPECT_EQ(Value("SELECT count(*) FROM \"" + src + "\" WHERE tz = '2024-07-01 10:00:00+00' AND b"), "2");
}

TEST_F(NativePg, ReplaceFailAndRollbackLeaveTheTableAsItWas) {
    std::string t = Table("modes");
    std::vector<ColumnInfo> columns(2);
    columns[0].name = "id";
    columns[0].type.code = KEL_DT_INT32;
    columns[1].name = "Name";
    columns[1].type.length = 10;
    auto load = [&](IfExists mode, bool commit, std::vector<TextRow> rows) {
        Endpoint e = Db(t);
        e.ifExists = mode;
        auto target = OpenPostgresTarget(e);
        target->Begin(columns);
        for (const TextRow &row : rows) target->Write(row);
        if (commit) target->Commit();
    };
    load(IfExists::Append, true, {{std::string("1"), std::string("a")}});
    load(IfExists::Append, true, {{std::string("2"), std::nullopt}});
    EXPECT_EQ(Value("SELECT count(*) FROM \"" + t + "\""), "2");
    load(IfExists::Replace, false, {{std::string("3"), std::string("c")}});  // no commit: rolled back
    EXPECT_EQ(Value("SELECT string_agg(id::text, ',' ORDER BY id) FROM \"" + t + "\""), "1,2");
    load(IfExists::Replace, true, {{std::string("3"), std::string("c")}});
    EXPECT_EQ(Value("SELECT string_agg(id::text, ',' ORDER BY id) FROM \"" + t + "\""), "3");
    EXPECT_THROW(load(IfExists::Fail, true, {}), IoError);
    std::string fresh = Table("never");
    {
        auto target = OpenPostgresTarget(Db(fresh));
        target->Begin(columns);
        target->Write({std::string("1"), std::string("x")});
    }
    EXPECT_EQ(Value("SELECT to_regclass('\"" + fresh + "\"')"), "<none>");  // the created table went with the rollback
}

TEST_F(NativePg, RefusedCopyAndLostConnectionRollBackAndNameTheTable) {
    std::string t = Table("checked");
    Sql("CREATE TABLE \"" + t + "\" (id int CHECK (id < 100), name text)");
    Sql("INSERT INTO \"" + t + "\" VALUES (1, 'kept')");
    std::vector<ColumnInfo> columns(2);
    columns[0].name = "id";
    columns[0].type.code = KEL_DT_INT32;
    columns[1].name = "name";
    Endpoint e = Db(t);
    e.ifExists = IfExists::Replace;
    e.password = "Secret-Pw-123";  // trust authentication takes it and ignores it
    try {
        auto target = OpenPostgresTarget(e);
        target->Begin(columns);
        for (int i = 0; i < 200; ++i) target->Write({std::to_string(i), std::string("row")});
        target->Commit();
        ADD_FAILURE() << "the refused COPY was committed";
    } catch (const IoError &error) {
        std::string text = error.what();
        EXPECT_NE(text.find(t), std::string::npos) << text;
        EXPECT_NE(text.find("check constraint"), std::string::npos) << text;  // the server's text
        EXPECT_EQ(text.find("Secret-Pw-123"), std::string::npos) << text;
    }
    EXPECT_EQ(Value("SELECT string_agg(name, ',') FROM \"" + t + "\""), "kept");

    // The server ends the writer's session in the middle of COPY.
    std::string lost = Table("lost");
    try {
        auto target = OpenPostgresTarget(Db(lost));
        target->Begin(columns);
        for (int i = 0; i < 10; ++i) target->Write({std::to_string(i), std::string("row")});
        // pg_terminate_backend waits (up to its timeout) until the session is gone.
        EXPECT_EQ(Value("SELECT bool_and(pg_terminate_backend(pid, 10000)) FROM pg_stat_activity WHERE query LIKE "
                        "'COPY \"" + lost + "\"%' AND pid <> pg_backend_pid()"),
                  "t");
        for (int i = 0; i < 100000; ++i) target->Write({std::to_string(i), std::string(100, 'x')});
        target->Commit();
        ADD_FAILURE() << "a lost connection was committed";
    } catch (const IoError &error) {
        std::string text = error.what();
        EXPECT_NE(text.find(lost), std::string::npos) << text;
        EXPECT_NE(text.find("terminat"), std::string::npos) << text;
    }
    EXPECT_EQ(Value("SELECT to_regclass('\"" + lost + "\"')"), "<none>");
}

TEST_F(NativePg, PasswordsAreNeverShown) {
    // Every way a password reaches the connector, against a port nobody listens on.
    struct Case {
        std::string connection, password;
    } cases[] = {
        {"postgresql://kel:Pw%40Uri-1@127.0.0.1:1/keltest", ""},
        {"postgresql://kel@127.0.0.1:1/keltest?password=Pw-Query-2", ""},
        {"host=127.0.0.1 port=1 dbname=keltest user=kel password='Pw Kw-3'", ""},
        {"host=127.0.0.1 port=1 dbname=keltest", "Pw-Key-4"},
        {"host=127.0.0.1 port=1 password=Pw-Bad-5 nonsense", ""},  // not even valid
    };
    for (const Case &c : cases) {
        Endpoint e;
        e.kind = EndpointKind::Postgres;
        e.connection = c.connection;
        e.password = c.password;
        e.table = "t";
        try {
            OpenPostgresSource(e);
            ADD_FAILURE() << c.connection << ": connected";
        } catch (const IoError &error) {
            std::string text = error.what();
            for (const char *secret : {"Pw@Uri-1", "Pw%40Uri-1", "Pw-Query-2", "Pw Kw-3", "Pw-Key-4", "Pw-Bad-5"})
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
            EXPECT_NE(text.find("ostgre"), std::string::npos) << text;
        }
    }
    // Describe() of a working connection with a password in its URI.
    std::string withPassword = uri_;
    withPassword.insert(withPassword.find("@"), ":Pw-Live-6");
    Endpoint e = Db(Table("described"));
    e.connection = withPassword;
    auto target = OpenPostgresTarget(e);
    EXPECT_EQ(target->Describe().find("Pw-Live-6"), std::string::npos) << target->Describe();
    EXPECT_NE(target->Describe().find("keltest"), std::string::npos) << target->Describe();
}

TEST_F(NativePg, NamesAreQuotedOrRefusedAndQueriesOnlyRead) {
    std::string victim = Table("victim");
    Sql("CREATE TABLE \"" + victim + "\" (id int)");
    Sql("INSERT INTO \"" + victim + "\" VALUES (1)");
    std::vector<ColumnInfo> columns(1);
    columns[0].name = "id";
    columns[0].type.code = KEL_DT_INT32;
    std::string odd = Table("x\"; DROP TABLE \"" + victim + "\"; --");
    odd.resize(std::min<size_t>(odd.size(), 63));
    tables_.back() = odd;
    {
        auto target = OpenPostgresTarget(Db(odd));
        target->Begin(columns);
        target->Write({std::string("7")});
        target->Commit();
    }
    EXPECT_EQ(Value("SELECT count(*) FROM \"" + victim + "\""), "1");
    EXPECT_EQ(ReadAll(Db(odd)).size(), 1u);
    for (std::string bad : {std::string(64, 'n'), std::string("a\nb"), std::string("nul\0x", 5)})
        EXPECT_THROW(OpenPostgresTarget(Db(bad)), IoError) << bad;
    Endpoint q = Db("");
    q.query = "SELECT id, id * 2 AS twice FROM \"" + victim + "\" ;\n";
    auto rows = ReadAll(q);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], std::string("2"));
    for (std::string bad : {"DELETE FROM \"" + victim + "\" RETURNING id", "SELECT 1; DROP TABLE \"" + victim + "\"",
                            "SELECT 1) TO STDOUT; DROP TABLE \"" + victim + "\"; COPY (SELECT 1"}) {
        q.query = bad;
        EXPECT_THROW(ReadAll(q), IoError) << bad;
    }
    EXPECT_EQ(Value("SELECT count(*) FROM \"" + victim + "\""), "1");
}
