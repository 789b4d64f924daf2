// Hash throughput: 1,000-row row sets through Provider_Service, one text
// source and two text sources with separator and remove set, into a 32-bit
// destination. Reports values per second (items_per_second).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_host.h"

namespace {

constexpr int kRows = 1000;

// twoSources hashes FIRST and LAST with the separator and remove set; otherwise FIRST is hashed
// alone, so the gap between the two figures is the cost of the second source and those options.
void HashRowSets(benchmark::State &state, bool twoSources) {
    kelhost::Framework framework;
    kelhost::Init init;
    init.cols.add(KEL_DT_CHARZ, 40, "FIRST").add(KEL_DT_CHARZ, 40, "LAST").add(KEL_DT_INT32, 4, "H");
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0)
        .add(VRAX_OPR_SOURCE_COLS, twoSources ? "FIRST,LAST" : "FIRST")
        .add(VRAX_OPR_HASH_DEST_COLNAME, "H")
        .add(VRAX_OPR_HASH_SEED, 12345);
    // Every source value holds both '-' and '.'; for example, i = 3 gives Given-Name.3 and
    // Family-Name.21.
    if (twoSources) init.ops.add(VRAX_OPR_HASH_TRIMCHAR, "-.").add(VRAX_OPR_HASH_SEP, "|");
    kelhost::Instance instance("HASH", init);
    if (framework.rc() != 0 || instance.rc() != 0) {
        state.SkipWithError("the hash provider could not be opened");
        return;
    }
    // Only H, the 32-bit destination, gets room: 4 bytes.
    kelhost::RowSetBuilder rows({{0, 0}, {0, 0}, {0, 4}});
    for (int i = 0; i < kRows; ++i)
        rows.row({kelhost::Value::charz("Given-Name." + std::to_string(i)),
                  kelhost::Value::charz("Family-Name." + std::to_string(i * 7)),
                  kelhost::Value::of<int32_t>(0)});
    for (auto _ : state) {
        RowSet *set = rows.get();  // fresh RowDefines: every row unprocessed
        // Success is read from column 2 (the destination) of the first row.
        if (instance.service(set) != 0 || rows.value(0, 2).status != 0) {
            state.SkipWithError("hashing failed");
            return;
        }
        // Reads the last row's destination length so the result is not discarded.
        benchmark::DoNotOptimize(rows.value(kRows - 1, 2).dstLength);
    }
    // Items count rows, whether one or two sources feed each hash.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_HashOneSource(benchmark::State &state) { HashRowSets(state, false); }
void BM_HashTwoSourcesRemoveSet(benchmark::State &state) { HashRowSets(state, true); }

BENCHMARK(BM_HashOneSource)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashTwoSourcesRemoveSet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
