// Generation throughput of the credit card provider's random method:
// 1,000-row row sets of a text card column through Provider_Service.
// Reports values per second (items_per_second).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_host.h"

namespace {

constexpr int kRows = 1000;
constexpr int32_t kRoom = 32;

void BM_CcnRandomText(benchmark::State &state) {
    kelhost::Framework framework;
    kelhost::Init init;
    init.cols.add(KEL_DT_CHARZ, 20, "CARD");
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLINDEX, 0);
    kelhost::Instance instance("CCN", init);
    if (framework.rc() != 0 || instance.rc() != 0) {
        state.SkipWithError("the credit card provider could not be opened");
        return;
    }
    kelhost::RowSetBuilder rows({{kRoom, kRoom}});
    for (int i = 0; i < kRows; ++i) rows.row({kelhost::Value::charz("4111111111111111")});
    for (auto _ : state) {
        RowSet *set = rows.get();  // fresh RowDefines: every row unprocessed
        // Generated numbers differ in length: give every destination its
        // full room again (a store per row, next to nothing).
        for (int i = 0; i < kRows; ++i) rows.value(i, 0).dstLength = kRoom;
        if (instance.service(set, VRAX_METHOD_RANDOM) != 0 || rows.value(0, 0).status != 0) {
            state.SkipWithError(("generation failed: status " +
                                 std::to_string(rows.value(0, 0).status)).c_str());
            return;
        }
        benchmark::DoNotOptimize(rows.value(kRows - 1, 0).dstLength);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_CcnRandomText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
