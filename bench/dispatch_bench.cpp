// The floor of every provider figure: Provider_Service on 1,000-row row
// sets through the framework's dispatch into the test plug-in, whose
// Service only marks each row processed. Reports rows per second
// (items_per_second); a provider's own cost per value is its figure less
// this one.
#include <benchmark/benchmark.h>

#include "bench_host.h"

namespace {

constexpr int kRows = 1000;

void BM_DispatchNoOp(benchmark::State &state) {
    kelhost::Framework framework;
    kelhost::Init init;
    init.cols.add(KEL_DT_CHARZ, 20, "VALUE");
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLINDEX, 0);
    kelhost::Instance instance("libKELTSTPrvLib", init);
    if (framework.rc() != 0 || instance.rc() != 0) {
        state.SkipWithError("the test plug-in could not be opened");
        return;
    }
    kelhost::RowSetBuilder rows({{32, 32}});
    for (int i = 0; i < kRows; ++i) rows.row({kelhost::Value::charz("value")});
    for (auto _ : state) {
        RowSet *set = rows.get();  // fresh RowDefines: every row unprocessed
        if (instance.service(set) != 0) {
            state.SkipWithError("service failed");
            return;
        }
        benchmark::DoNotOptimize(set->currentRow);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_DispatchNoOp)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
