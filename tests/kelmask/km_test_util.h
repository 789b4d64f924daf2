// Helpers of the kelmask tests: temporary folders, files, running the
// program, card number checks, an ODBC configuration local to the test run.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "table_io.h"

namespace kmtest {

// A column "v" of a type code and length, as a source reports it.
inline kelmask::ColumnInfo Column(int16_t code, int32_t length) {
    kelmask::ColumnInfo column;
    column.name = "v";
    column.type.code = code;
    column.type.length = length;
    return column;
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelmask-test-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        path_ = mkdtemp(name.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

inline void WriteFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool Exists(const std::string &path) { return std::filesystem::exists(path); }

inline std::string Quote(const std::string &s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs kelmask in `dir` with `args` (already shell-quoted where needed),
// `input` on standard input and extra environment assignments.
inline Result RunKelmask(const TempDir &dir, const std::string &args, const std::string &input = "",
                         const std::string &env = "") {
    WriteFile(dir / ".stdin", input);
    std::string cmd = "cd " + Quote(dir.Path()) + " && " + env + " " + Quote(KELMASK_BIN) + " " + args +
                      " < .stdin > .stdout 2> .stderr";
    int status = std::system(cmd.c_str());
    Result r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(dir / ".stdout");
    r.err = ReadFile(dir / ".stderr");
    return r;
}

inline bool LuhnValid(const std::string &digits) {
    if (digits.size() < 12) return false;
    int sum = 0;
    bool twice = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it < '0' || *it > '9') return false;
        int d = *it - '0';
        if (twice) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

inline bool ProviderBuilt(const std::string &shortName) {
    return Exists(std::string(KEL_LIB_DIR) + "/libKEL" + shortName + "PrvLib.so");
}

// Path of the SQLite ODBC driver, or "" when it is not installed.
inline std::string SqliteDriver() {
    for (const char *p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so"})
        if (Exists(p)) return p;
    return "";
}

// Writes odbcinst.ini (driver "SQLite3") and odbc.ini (DSN `dsn` on `db`)
// into `dir` and returns the environment assignments that point unixODBC at
// them, so no test depends on the machine's own ODBC configuration.
inline std::string OdbcConfig(const TempDir &dir, const std::string &dsn = "", const std::string &db = "") {
    WriteFile(dir / "odbcinst.ini", "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" + SqliteDriver() + "\n");
    std::string ini;
    if (!dsn.empty()) ini = "[" + dsn + "]\nDriver=SQLite3\nDatabase=" + db + "\n";
    WriteFile(dir / "odbc.ini", ini);
    return "ODBCSYSINI=" + Quote(dir.Path()) + " ODBCINI=" + Quote(dir / "odbc.ini");
}

}  // namespace kmtest
