// Date aging throughput: 1,000-row row sets through Provider_Service, native
// timestamps and dates held as text in the default format
// ("%DD/%MM/%YYYY %HH24:%MI:%SS:%FFFFFF"), each aged by one year, one month
// and ten days; native dates moved 30 days back. Reports values per second (items_per_second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_host.h"

namespace {

// Rows per row set; the items count multiplies iterations by it, so items_per_second counts
// values, not calls.
constexpr int kRows = 1000;

using Timestamp = KELTimestamp;

// Shared by the timestamp run and the text run: text picks a 26-character date column and adds the
// format operation, while the ages, row count and checks stay the same, so the two figures differ
// only in how a value is read and written.
void AgeRowSets(benchmark::State &state, bool text) {
    kelhost::Framework framework;
    kelhost::Init init;
    init.cols.add(text ? KEL_DT_DATE_CHARZ : KEL_DT_TIMESTAMP, text ? 26 : 0, "D");
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0)
        .add(VRAX_OPR_SOURCE_COLINDEX, 0)
        .add(VRAX_OPR_AGE_YEARS, 1)
        .add(VRAX_OPR_AGE_MONTHS, 1)
        .add(VRAX_OPR_AGE_DAYS, 10);
    if (text) init.ops.add(VRAX_OPR_SOURCE_FORMAT, "");  // the default format
    kelhost::Instance instance("AGE", init);
    if (framework.rc() != 0 || instance.rc() != 0) {
        state.SkipWithError("the date aging provider could not be opened");
        return;
    }
    // 27 bytes hold the 26 characters that the snprintf format below prints, plus the terminator.
    kelhost::RowSetBuilder rows({{0, text ? 27 : 16}});
    for (int i = 0; i < kRows; ++i) {
        // Days stop at 28, so every month has them, February included; years run from 1950 to
        // 2019. For i = 999 the text is 20/04/1969 15:39:33:996003.
        const int day = 1 + i % 28, month = 1 + i % 12, year = 1950 + i % 70;
        if (text) {
            char value[40];
            std::snprintf(value, sizeof value, "%02d/%02d/%04d %02d:%02d:%02d:%06d", day, month,
                          year, i % 24, i % 60, (i * 7) % 60, i * 997 % 1000000);
            rows.row({kelhost::Value::charz(value)});
        } else {
            // These are the same fields as the text rows; i * 997 tops out at 996003 for i = 999,
            // so the fraction fits six digits without the text run's modulo.
            Timestamp t{static_cast<int16_t>(year), static_cast<uint16_t>(month),
                        static_cast<uint16_t>(day), static_cast<uint16_t>(i % 24),
                        static_cast<uint16_t>(i % 60), static_cast<uint16_t>((i * 7) % 60),
                        static_cast<uint32_t>(i) * 997u};
            rows.row({kelhost::Value::of(t)});
        }
    }
    for (auto _ : state) {
        RowSet *set = rows.get();  // fresh RowDefines: every row unprocessed
        // Only the first and last rows' status is read; a nonzero service return or either status
        // stops the run with an error.
        if (instance.service(set) != 0 || rows.value(0, 0).status != 0 ||
            rows.value(kRows - 1, 0).status != 0) {
            state.SkipWithError("aging failed");
            return;
        }
        // Keeps the read of the last result's length from being dropped as unused.
        benchmark::DoNotOptimize(rows.value(kRows - 1, 0).dstLength);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Native dates moved 30 days back, as a birth date column is aged.
void BM_AgeNativeDateDays(benchmark::State &state) {
    kelhost::Framework framework;
    kelhost::Init init;
    init.cols.add(KEL_DT_DATE, 0, "D");
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0)
        .add(VRAX_OPR_SOURCE_COLINDEX, 0)
        .add(VRAX_OPR_AGE_DAYS, -30);
    kelhost::Instance instance("AGE", init);
    if (framework.rc() != 0 || instance.rc() != 0) {
        state.SkipWithError("the date aging provider could not be opened");
        return;
    }
    kelhost::RowSetBuilder rows({{0, 12}});
    for (int i = 0; i < kRows; ++i) {
        // Years run from 1940 to 2009 and days are at most 28, so every month holds them; i = 3
        // gives year 1961, month 4, day 12.
        const KELDate d{static_cast<int16_t>(1940 + i * 7 % 70), static_cast<uint16_t>(1 + i * 5 % 12),
                        static_cast<uint16_t>(1 + i * 13 % 28)};
        rows.row({kelhost::Value::of(d)});
    }
    for (auto _ : state) {
        RowSet *set = rows.get();
        // Only the last row's status is read here.
        if (instance.service(set) != 0 || rows.value(kRows - 1, 0).status != 0) {
            state.SkipWithError("aging failed");
            return;
        }
        benchmark::DoNotOptimize(rows.value(kRows - 1, 0).dstLength);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_AgeNativeTimestamp(benchmark::State &state) { AgeRowSets(state, false); }
void BM_AgeTextDefaultFormat(benchmark::State &state) { AgeRowSets(state, true); }

// Results are shown in microseconds per call of 1,000 rows.
BENCHMARK(BM_AgeNativeDateDays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgeNativeTimestamp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgeTextDefaultFormat)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
