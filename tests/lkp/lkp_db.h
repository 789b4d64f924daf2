// Test databases of the lookup tests: SQLite files made in a folder of the
// test, and the PostgreSQL server named by KEL_PG_CONN (tests that need it
// are skipped without it). SQL runs through unixODBC, the way the data
// source reaches the tables.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lkptest {

inline std::vector<SQLWCHAR> SqlW(const std::string &s) {
    std::vector<SQLWCHAR> w(s.begin(), s.end());
    w.push_back(0);
    return w;
}

// Runs statements over one connection; "" or the first failure's text.
inline std::string Exec(const std::string &connection, const std::vector<std::string> &statements) {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT st = nullptr;
    std::string error;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    auto text = SqlW(connection);
    if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT))) {
        error = "cannot connect";
    } else {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        for (const std::string &sql : statements) {
            auto w = SqlW(sql);
            SQLRETURN rc = SQLExecDirectW(st, w.data(), SQL_NTS);
            if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
                SQLCHAR state[6] = {0}, msg[512] = {0};
                SQLINTEGER native = 0;
                SQLSMALLINT len = 0;
                SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, msg, sizeof msg, &len);
                error = sql + ": " + reinterpret_cast<char *>(msg);
                break;
            }
            SQLFreeStmt(st, SQL_CLOSE);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return error;
}

inline const char *PgConnection() {
    const char *c = std::getenv("KEL_PG_CONN");
    return c && *c ? c : nullptr;
}

// A folder of the test, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kel-lkp-test.XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        path = mkdtemp(buf.data()) ? buf.data() : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string sub(const std::string &name) const {
        std::string p = path + "/" + name;
        std::filesystem::create_directories(p);
        return p + "/";
    }
    static size_t Count(const std::string &folder) {
        size_t n = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(folder, ec);
             !ec && it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    }
};

// One database of a test: an SQLite file or PostgreSQL. `database` is what
// the lookup operand VRAX_OPR_LKP_DATABASE takes.
struct TestDatabase {
    std::string kind;        // "sqlite" or "pg"
    std::string connection;  // ODBC connection string
    std::string database;    // operand text
    std::string table;       // unique table name of the test

    bool Open(const std::string &backend, const TempDir &dir, const std::string &testName) {
        kind = backend;
        table = "lkp_t" + std::to_string(std::hash<std::string>{}(testName) % 1000000007u) + "_" +
                std::to_string(getpid());
        if (backend == "pg") {
            if (!PgConnection()) return false;
            connection = database = PgConnection();
        } else {
            database = dir.path + "/lookup.db";
            connection = "Driver=SQLite3;Database=" + database + ";";
        }
        return true;
    }
    std::string Run(const std::vector<std::string> &statements) const { return Exec(connection, statements); }
    void Drop() const {
        if (!connection.empty()) Exec(connection, {"DROP TABLE IF EXISTS " + table});
    }
};

}  // namespace lkptest
