#include "sqlite_db.h"

#include <sys/stat.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "text_util.h"

namespace kelmask {

namespace {

// The same file under any spelling: its device and inode when it exists.
std::string FileKey(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return "path:" + path;
}

// Waits this long for another process's lock before a statement fails.
constexpr int kBusyTimeoutMs = 10000;

}  // namespace

std::shared_ptr<SqliteDb> SqliteDb::Open(const std::string &path, bool create) {
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<SqliteDb>> open;
    std::lock_guard<std::mutex> guard(lock);
    // A connection is shared by the endpoints one thread opens (a job's
    // source and target in one file), and a job's workers take turns on it
    // (they say so through Connection()), so it needs no mutex of its own
    // (with one, every call on it is an atomic lock once a job has worker
    // threads: a fifth of a SQLite copy's time).
    std::ostringstream thread;
    thread << std::this_thread::get_id();
    const std::string owner = "@" + thread.str();
    // Entries of connections gone (and of threads gone) do not pile up.
    std::erase_if(open, [](const auto &entry) { return entry.second.expired(); });
    if (std::shared_ptr<SqliteDb> shared = open[FileKey(path) + owner].lock()) return shared;
    sqlite3 *db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw IoError(path + ": cannot open the SQLite database: " + message);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    std::shared_ptr<SqliteDb> shared(new SqliteDb(db, path));
    // A file made just now has a device and inode only from now on.
    open[FileKey(path) + owner] = shared;
    return shared;
}

SqliteDb::~SqliteDb() { sqlite3_close_v2(db_); }

std::string SqliteDb::Error(const std::string &what) const { return what + ": " + sqlite3_errmsg(db_); }

void SqliteDb::Exec(const std::string &sql, const std::string &what) {
    char *message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw IoError(what + ": " + text);
    }
}

SqliteStatement::SqliteStatement(const SqliteDb &db, const std::string &sql, const std::string &what) : db_(db) {
    if (sql.size() > static_cast<size_t>(INT_MAX)) throw IoError(what + ": the statement is too long");
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail) != SQLITE_OK)
        throw IoError(db.Error(what));
    if (!stmt_) throw IoError(what + ": there is no statement");
    // Only blanks and comments may follow: one statement, never several.
    sqlite3_stmt *next = nullptr;
    const char *end = sql.c_str() + sql.size();
    int rc = sqlite3_prepare_v2(db.Handle(), tail, static_cast<int>(end - tail), &next, nullptr);
    sqlite3_finalize(next);
    if (rc != SQLITE_OK || next) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw IoError(what + ": give one statement only");
    }
}

int SqliteStatement::Step(std::string_view what, std::string_view doing) {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
    std::string error = db_.Error(std::string(what) + (doing.empty() ? "" : ": ") + std::string(doing));
    sqlite3_reset(stmt_);
    throw IoError(error);
}

}  // namespace kelmask

namespace kelmask {

namespace {

// "(N)" or "(P,S)" after a type name: the numbers, or none.
std::vector<int> TypeArguments(const std::string &declared) {
    std::vector<int> numbers;
    size_t open = declared.find('('), close = declared.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return numbers;
    for (std::string_view part : Split(std::string_view(declared).substr(open + 1, close - open - 1), ',')) {
        part = Trim(part);
        int n = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
        if (ec != std::errc() || end != part.data() + part.size()) return {};
        numbers.push_back(n);
    }
    return numbers;
}

}  // namespace

ColumnType SqliteColumnType(const char *declared) {
    ColumnType t;
    t.code = KEL_DT_CHARZ;
    t.length = kMaxTextLength;
    if (!declared) return t;
    std::string d = ToUpperAscii(declared);
    std::string base = std::string(Trim(d.substr(0, d.find('('))));
    std::vector<int> args = TypeArguments(d);
    auto has = [&](const char *part) { return base.find(part) != std::string::npos; };
    if (has("INT")) {
        t.length = 0;
        t.code = base == "TINYINT" ? KEL_DT_INT8 : base == "SMALLINT" || base == "INT2" ? KEL_DT_INT16 : KEL_DT_INT64;
    } else if (has("CHAR") || has("CLOB") || has("TEXT") || has("BLOB") || base.empty()) {
        if (args.size() == 1 && args[0] >= 1 && args[0] < kMaxTextLength) t.length = args[0];
    } else if (has("REAL") || has("FLOA") || has("DOUB")) {
        t.code = KEL_DT_DOUBLE;
        t.length = 0;
    } else if (base == "DATE" || base == "TIME" || base == "DATETIME" || base == "TIMESTAMP") {
        t.code = base == "DATE" ? KEL_DT_DATE : base == "TIME" ? KEL_DT_TIME : KEL_DT_TIMESTAMP;
        t.length = 0;
    } else {
        t.code = KEL_DT_DECIMAL;
        t.length = 0;
        t.precision = 38;
        t.scale = 0;
        if ((base == "DECIMAL" || base == "NUMERIC") && !args.empty() && args[0] >= 1 && args[0] <= 38) {
            t.precision = args[0];
            if (args.size() == 2 && args[1] >= 0 && args[1] <= args[0]) t.scale = static_cast<int16_t>(args[1]);
        }
    }
    return t;
}

}  // namespace kelmask
