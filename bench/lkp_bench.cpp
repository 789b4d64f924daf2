// Lookup throughput on an SQLite lookup table of 1,000 names (made with the
// sqlite3 tool in a folder of its own): a value the cache answers, a value
// that queries SQLite every time (it has no lookup row, kept on miss), and a
// random lookup. 100-row row sets (built once, as a host reuses its
// buffers); reports values per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_host.h"

namespace {

constexpr int kRows = 100;

// The lookup database, made once per process and removed at exit.
struct LookupDb {
    std::string folder, file;
    bool ok = false;
    LookupDb() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kel-lkp-bench.XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) return;
        folder = buf.data();
        file = folder + "/names.db";
        std::ofstream sql(folder + "/make.sql");
        sql << "CREATE TABLE names (seq INTEGER, src VARCHAR(40), first_name VARCHAR(40));\nBEGIN;\n";
        for (int i = 1; i <= 1000; ++i)
            sql << "INSERT INTO names VALUES (" << i << ",'S" << i << "','First" << i << "');\n";
        sql << "COMMIT;\nCREATE INDEX names_src ON names (src);\n";
        sql.close();
        std::string cmd = "sqlite3 '" + file + "' < '" + folder + "/make.sql'";
        ok = std::system(cmd.c_str()) == 0;
    }
    ~LookupDb() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};

LookupDb &Db() {
    static LookupDb db;
    return db;
}

void Run(benchmark::State &state, int method, const std::string &source) {
    if (!Db().ok) {
        state.SkipWithError("the SQLite lookup table could not be made (sqlite3 tool)");
        return;
    }
    kelhost::Framework framework;
    kelhost::Init init;
    init.cols.add(KEL_DT_CHARZ, 40, "SRC").add(KEL_DT_CHARZ, 40, "FIRST_NAME");
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_METHOD, method)
        .add(VRAX_OPR_LKP_LDS_LIBRARY, "libVRAXLDSTRXLib").add(VRAX_OPR_LKP_DATABASE, Db().file)
        .add(VRAX_OPR_LKP_TABLE, "names").add(VRAX_OPR_LKP_REPLACE_COLS, "first_name")
        .add(VRAX_OPR_LKP_TEMP_DIR, Db().folder).add(VRAX_OPR_LKP_KEEP_ON_MISS, 0);
    if (method == VRAX_METHOD_MASK) init.ops.add(VRAX_OPR_SOURCE_COLNAME, "SRC");
    kelhost::Instance instance("LKP", init);
    if (framework.rc() != 0 || instance.rc() != 0) {
        state.SkipWithError("the lookup provider could not be opened");
        return;
    }
    // Built once, as a host reuses its row buffers; get() hands out fresh
    // RowDefines (every row unprocessed) for each call.
    kelhost::RowSetBuilder rows({{41, 41}, {41, 41}});
    for (int i = 0; i < kRows; ++i)
        rows.row({kelhost::Value::charz(source), kelhost::Value::charz("x")});
    for (auto _ : state) {
        RowSet *set = rows.get();
        if (instance.service(set) != 0) {
            state.SkipWithError("lookup service failed");
            return;
        }
        benchmark::DoNotOptimize(rows.value(kRows - 1, 1).dstLength);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_LookupCachedHit(benchmark::State &state) { Run(state, VRAX_METHOD_MASK, "S500"); }
void BM_LookupMissQueriesSqlite(benchmark::State &state) { Run(state, VRAX_METHOD_MASK, "NOT-THERE"); }
void BM_LookupRandom(benchmark::State &state) { Run(state, VRAX_METHOD_RANDOM, "x"); }

}  // namespace

BENCHMARK(BM_LookupCachedHit);
BENCHMARK(BM_LookupMissQueriesSqlite);
BENCHMARK(BM_LookupRandom);
BENCHMARK_MAIN();
