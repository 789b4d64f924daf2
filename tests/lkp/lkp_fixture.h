// Fixture of the lookup tests: a names lookup table in the test's database
// and instances over a row of three narrow text columns SRC, FIRST_NAME and
// LAST_NAME. Parameterised by the database ("sqlite", "pg").
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kel_host.h"
#include "lkp_db.h"

class LkpTest : public FrameworkTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        if (!db.Open(GetParam(), dir, std::string(info->test_suite_name()) + "." + info->name())) {
            GTEST_SKIP() << "KEL_PG_CONN is not set";
        }
        cacheDir = dir.sub("cache");
        db.Drop();
    }
    void TearDown() override {
        db.Drop();
        // Nothing of an instance stays in its cache folder.
        if (!cacheDir.empty()) {
            EXPECT_EQ(lkptest::TempDir::Count(cacheDir), 0u);
        }
        FrameworkTest::TearDown();
    }

    void Sql(const std::vector<std::string> &statements) {
        std::string error = db.Run(statements);
        ASSERT_EQ(error, "") << error;
    }

    // seq 1..regular with src Si, first_name Firsti, last_name Lasti; with
    // fixedRows the rows -1 (null), -2 (blank), -3 (empty) as well.
    void MakeNames(int regular, bool fixedRows = true) {
        std::vector<std::string> sql{"CREATE TABLE " + db.table +
                                     " (seq INTEGER, src VARCHAR(40), first_name VARCHAR(40), "
                                     "last_name VARCHAR(40))"};
        for (int i = 1; i <= regular; ++i) sql.push_back(Row(i, "S" + std::to_string(i)));
        if (fixedRows) {
            sql.push_back(Row(-1, "NULLS"));
            sql.push_back(Row(-2, "BLANKS"));
            sql.push_back(Row(-3, "EMPTIES"));
        }
        Sql(sql);
    }
    std::string Row(int seq, const std::string &src) {
        std::string n = seq < 0 ? "Fixed" + std::to_string(-seq) : std::to_string(seq);
        return "INSERT INTO " + db.table + " VALUES (" + std::to_string(seq) + ", '" + src +
               "', 'First" + n + "', 'Last" + n + "')";
    }

    // Operands of an instance: method, options, and the data source.
    void Configure(kelhost::Init &init, int method, int flags,
                   const std::string &replace = "first_name,last_name") {
        init.cols.add(KEL_DT_CHARZ, 40, "SRC").add(KEL_DT_CHARZ, 40, "FIRST_NAME").add(KEL_DT_CHARZ, 40, "LAST_NAME");
        init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_METHOD, method);
        if (method != VRAX_METHOD_RANDOM) init.ops.add(VRAX_OPR_SOURCE_COLNAME, "SRC");
        init.ops.add(VRAX_OPR_LKP_LDS_LIBRARY, "libVRAXLDSTRXLib")
            .add(VRAX_OPR_LKP_DATABASE, db.database)
            .add(VRAX_OPR_LKP_TABLE, db.table)
            .add(VRAX_OPR_LKP_REPLACE_COLS, replace)
            .add(VRAX_OPR_LKP_TEMP_DIR, cacheDir);
        if (flags) init.ops.add(VRAX_OPR_LKP_FLAGS, flags);
    }

    // Rows whose SRC holds the given texts (nullopt: NULL).
    static kelhost::RowSetBuilder Rows(const std::vector<std::optional<std::string>> &sources) {
        kelhost::RowSetBuilder rows({{41, 41}, {41, 41}, {41, 41}});
        for (const auto &s : sources)
            rows.row({s ? kelhost::Value::charz(*s) : kelhost::Value::null(),
                      kelhost::Value::charz("origF"), kelhost::Value::charz("origL")});
        return rows;
    }

    static std::vector<int32_t> Codes(const std::vector<kelhost::Err> &errors) {
        std::vector<int32_t> codes;
        for (const auto &e : errors) codes.push_back(e.code);
        return codes;
    }

    lkptest::TempDir dir;
    lkptest::TestDatabase db;
    std::string cacheDir;
};

inline std::string BackendName(const ::testing::TestParamInfo<std::string> &info) { return info.param; }

#define LKP_BACKENDS(suite) \
    INSTANTIATE_TEST_SUITE_P(Db, suite, ::testing::Values(std::string("sqlite"), std::string("pg")), BackendName)
