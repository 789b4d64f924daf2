// Clear errors of the lookup provider: wrong table, column, login, library
// and operands; GetInfo and GetDetails.
#include <fstream>
#include <sstream>

#include "VRAXOS.h"
#include "lkp_fixture.h"

using kelhost::Instance;

class LkpErrorsTest : public LkpTest {};
LKP_BACKENDS(LkpErrorsTest);

TEST_P(LkpErrorsTest, WrongNamesAreRefusedWithTheName) {
    MakeNames(3);
    struct Case {
        const char *what;
        std::string table, replace, source;
        int32_t code;
        std::string token;
    };
    // Each case expects a code and, where a token is given, the column name that the error must
    // carry. For a missing table, the search column SRC is the name reported.
    const Case cases[] = {
        {"wrong table", "no_such_table", "first_name", "SRC", KEL_LDS_ERR_TABLE_NOT_FOUND, "SRC"},
        {"wrong replacement column", db.table, "first_name,nickname", "SRC", KEL_LDS_ERR_COLUMN_NOT_FOUND, "NICKNAME"},
        {"search column not in the table", db.table, "first_name", "NICKNAME", KEL_LDS_ERR_COLUMN_NOT_FOUND, "NICKNAME"},
        {"replacement column not in the row", db.table, "middle", "SRC", KEL_LKP_ERR_REPLACE_NOT_FOUND, "MIDDLE"},
        {"statement as table name", db.table + " x; DROP TABLE t", "first_name", "SRC", KEL_LDS_ERR_BAD_IDENTIFIER, ""},
    };
    for (const Case &c : cases) {
        kelhost::Init init;
        // NICKNAME is in the row but not in the table, so it fails at the data source. MIDDLE is
        // in neither, so the lookup provider refuses it with its own code.
        init.cols.add(KEL_DT_CHARZ, 40, "SRC").add(KEL_DT_CHARZ, 40, "FIRST_NAME").add(KEL_DT_CHARZ, 40, "LAST_NAME").add(KEL_DT_CHARZ, 40, "NICKNAME");
        init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_METHOD, VRAX_METHOD_MASK)
            .add(VRAX_OPR_SOURCE_COLNAME, c.source)
            .add(VRAX_OPR_LKP_LDS_LIBRARY, "libVRAXLDSTRXLib").add(VRAX_OPR_LKP_DATABASE, db.database)
            .add(VRAX_OPR_LKP_TABLE, c.table).add(VRAX_OPR_LKP_REPLACE_COLS, c.replace)
            .add(VRAX_OPR_LKP_TEMP_DIR, cacheDir);
        Instance inst("LKP", init);
        EXPECT_EQ(inst.rc(), c.code) << c.what;
        auto errors = inst.errors();
        // Each refusal leaves exactly one error, and its format step must itself succeed.
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0].formatRc, 0) << c.what;
        if (!c.token.empty()) {
            EXPECT_EQ(errors[0].token(VRAX_TOKID_COLNAME), c.token) << c.what;
            EXPECT_NE(errors[0].message.find(c.token), std::string::npos) << errors[0].message;
        }
        // The message must not contain the UNKNOWN placeholder, meaning its tokens were filled in.
        EXPECT_EQ(errors[0].message.find("UNKNOWN"), std::string::npos) << errors[0].message;
    }
}

TEST_P(LkpErrorsTest, WrongLoginNeverShowsThePassword) {
    MakeNames(3);
    // The fixture's framework is released before a second one that writes a trace file is made.
    fw_.reset();
    std::string trace = dir.path + "/trace.csv";
    kelhost::Framework fw(trace);
    ASSERT_EQ(fw.rc(), 0);
    const std::string secret = "Pw-Never-Shown-99";
    kelhost::Init init;
    Configure(init, VRAX_METHOD_MASK, 0);
    std::string source = db.database;
    if (db.kind == "pg") {
        // For PostgreSQL, Uid and Pwd are removed from the connection text, so the user and
        // password operands are what get used.
        for (const char *key : {"Uid=kel;", "Pwd=;"}) source.erase(source.find(key), std::strlen(key));
        init.ops.add(VRAX_OPR_LKP_USER, "nosuchuser");
    } else {
        // For SQLite, a data source name that does not exist makes the connect fail.
        source = "no_such_data_source";
    }
    init.ops.add(VRAX_OPR_LKP_DATABASE, source).add(VRAX_OPR_LKP_PASSWORD, secret)
        .add(VRAX_OPR_TRACE_FLAGS, 15);
    Instance inst("LKP", init);
    EXPECT_EQ(inst.rc(), KEL_LDS_ERR_CONNECT);
    // The password is checked against every error, in each of its tokens and in its message.
    for (const auto &e : inst.errors()) {
        EXPECT_EQ(e.code, KEL_LDS_ERR_CONNECT);
        for (const auto &t : e.tokens) EXPECT_EQ(t.text.find(secret), std::string::npos);
        EXPECT_EQ(e.message.find(secret), std::string::npos);
    }
    fw.term();
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    // The trace records the failed connect but never the password.
    EXPECT_NE(text.str().find("Error connecting LDS Library"), std::string::npos);
    EXPECT_EQ(text.str().find(secret), std::string::npos);
}

TEST_P(LkpErrorsTest, LibraryAndOperandRefusals) {
    MakeNames(3);
    struct Case {
        const char *what;
        std::string library;
        bool withReplace;
        int32_t code;
    };
    // The cases cover a missing library operand, a missing replacement list, a library that loads
    // but is not a data source (refused at resolving), and a library that cannot be found (refused
    // at loading).
    const Case cases[] = {
        {"no library", "", true, KEL_LKP_ERR_NO_LIBNAME},
        {"no replacement list", "libVRAXLDSTRXLib", false, KEL_LKP_ERR_NO_REPLACE},
        {"library that is no data source", "libVRAXOSLib", true, VRAXOS_ERR_RESOLVE},
        {"library not found", "libNoSuchLds", true, VRAXOS_ERR_LOAD},
    };
    for (const Case &c : cases) {
        kelhost::Init init;
        init.cols.add(KEL_DT_CHARZ, 40, "SRC").add(KEL_DT_CHARZ, 40, "FIRST_NAME");
        init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_METHOD, VRAX_METHOD_MASK)
            .add(VRAX_OPR_SOURCE_COLNAME, "SRC").add(VRAX_OPR_LKP_DATABASE, db.database)
            .add(VRAX_OPR_LKP_TABLE, db.table).add(VRAX_OPR_LKP_TEMP_DIR, cacheDir);
        if (!c.library.empty()) init.ops.add(VRAX_OPR_LKP_LDS_LIBRARY, c.library);
        if (c.withReplace) init.ops.add(VRAX_OPR_LKP_REPLACE_COLS, "first_name");
        Instance inst("LKP", init);
        EXPECT_EQ(inst.rc(), c.code) << c.what;
    }
}

TEST_P(LkpErrorsTest, InfoAndServiceRefusals) {
    MakeNames(3);
    kelhost::Init init;
    Configure(init, VRAX_METHOD_MASK, 0);
    Instance inst("LKP", init);
    ASSERT_EQ(inst.rc(), 0);
    uint32_t size = 0;
    // A null buffer asks for the size only: two target columns of int16 take 4 bytes.
    EXPECT_EQ(Provider_GetInfo(inst.token(), VRAX_INFO_TARGET_COL, nullptr, &size), 0);
    EXPECT_EQ(size, 4u);
    int16_t indexes[2] = {0, 0};
    size = 2;
    // A 2-byte buffer holds only one index, so it is refused as too small.
    EXPECT_EQ(Provider_GetInfo(inst.token(), VRAX_INFO_TARGET_COL, indexes, &size), KEL_ERR_INFO_BUFFER_SMALL);
    size = sizeof indexes;
    EXPECT_EQ(Provider_GetInfo(inst.token(), VRAX_INFO_TARGET_COL, indexes, &size), 0);
    // The targets are FIRST_NAME and LAST_NAME, at zero-based row positions 1 and 2.
    EXPECT_EQ(indexes[0], 1);
    EXPECT_EQ(indexes[1], 2);
    size = sizeof indexes;
    EXPECT_EQ(Provider_GetInfo(inst.token(), VRAX_INFO_SOURCE_COLS, indexes, &size), 0);
    // The single source column SRC takes 2 bytes and sits at index 0.
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(indexes[0], 0);
    // An info id the provider does not know is refused.
    EXPECT_EQ(Provider_GetInfo(inst.token(), 0xE77, indexes, &size), KEL_ERR_INFO_UNSUPPORTED);
    auto rows = Rows({"S1"});
    // At service time, any method other than the configured mask is refused, whether it is a known
    // method or an unknown value.
    EXPECT_EQ(inst.service(rows.get(), VRAX_METHOD_RANDOM), KEL_LKP_ERR_METHOD);
    EXPECT_EQ(inst.service(rows.get(), 0x1234), KEL_LKP_ERR_METHOD);
    RowSet empty{};
    // A row set with no rows is refused with its own code.
    EXPECT_EQ(inst.service(&empty), KEL_LKP_ERR_NO_ROWS);
}
