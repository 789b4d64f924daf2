// Masking throughput of the credit card provider: 1,000-row row sets of
// 16-digit card numbers through Provider_Service, as text and as 64-bit
// unsigned integers. Reports values per second (items_per_second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_host.h"

namespace {

constexpr int kRows = 1000;

// Builds a 16-digit number: "4", a 14-digit counter, then the one check digit that makes the Luhn
// sum a multiple of 10. Such a digit always exists because the check digit is added undoubled, so
// the loop returns. For i = 0 the body 410000000000000 sums to 9, giving 4100000000000001.
std::string Card(int i) {
    std::string body = "4" + std::to_string(10000000000000LL + i * 7919LL);  // 15 digits
    for (char c = '0'; c <= '9'; ++c) {
        int sum = 0;
        std::string card = body + c;
        // n counts positions from the right: every second digit is doubled, less 9 when the double
        // is above 9.
        for (size_t k = card.size(), n = 0; k-- > 0; ++n) {
            int d = card[k] - '0';
            if (n % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
            sum += d;
        }
        if (sum % 10 == 0) return card;
    }
    return body;
}

void MaskRowSets(benchmark::State &state, int16_t type) {
    kelhost::Framework framework;
    kelhost::Init init;
    // Width 8 holds the binary integer and 20 the text; a 16-digit number fits either.
    init.cols.add(type, type == KEL_DT_UINT64 ? 8 : 20, "CARD");
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLINDEX, 0);
    kelhost::Instance instance("CCN", init);
    if (framework.rc() != 0 || instance.rc() != 0) {
        state.SkipWithError("the credit card provider could not be opened");
        return;
    }
    kelhost::RowSetBuilder rows({{32, 32}});
    for (int i = 0; i < kRows; ++i) {
        std::string card = Card(i);
        // stoull takes the 16-digit text into 64 bits, so both runs mask the same numbers.
        rows.row({type == KEL_DT_UINT64 ? kelhost::Value::of(std::stoull(card))
                                        : kelhost::Value::charz(card)});
    }
    for (auto _ : state) {
        RowSet *set = rows.get();  // fresh RowDefines: every row unprocessed
        // Only the first row's status is checked.
        if (instance.service(set) != 0 || rows.value(0, 0).status != 0) {
            state.SkipWithError("masking failed");
            return;
        }
        benchmark::DoNotOptimize(rows.value(kRows - 1, 0).dstLength);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_CcnMaskText(benchmark::State &state) { MaskRowSets(state, KEL_DT_CHARZ); }
void BM_CcnMaskUInt64(benchmark::State &state) { MaskRowSets(state, KEL_DT_UINT64); }

BENCHMARK(BM_CcnMaskText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CcnMaskUInt64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
