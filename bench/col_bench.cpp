// Masking throughput of the column transform provider: 1,000-row row sets
// through Provider_Service of a 20-character text, a free-text note of about
// 36 characters (lowercase words and spaces, as a notes column holds), a
// numeric text and a 64-bit integer in binary mode. Reports values per
// second (items_per_second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_host.h"

namespace {

constexpr int kRows = 1000;
constexpr int kNoteSets = 200;  // 200,000 different notes

enum class Kind { Text, Note, NumericText, Binary };

// Words drawn in a fixed pseudo-random order until the note has at least 30
// characters: 30 to 38, about 36 on average.
std::string Note(int i) {
    static const char *const kWords[] = {"no",      "refund",  "phone",   "after",   "calls",
                                         "late",    "changed", "contact", "call",    "back",
                                         "asked",   "address", "customer", "order",  "prefers",
                                         "shipped", "since",   "account", "new",     "card",
                                         "for",     "email",   "pending"};
    constexpr unsigned kCount = sizeof kWords / sizeof kWords[0];
    uint32_t x = 2654435761u * static_cast<uint32_t>(i + 1);
    std::string t;
    while (t.size() < 30) {
        x = x * 1103515245u + 12345u;
        if (!t.empty()) t += ' ';
        t += kWords[(x >> 16) % kCount];
    }
    return t;
}

kelhost::Value MakeValue(Kind kind, int i) {
    switch (kind) {
    case Kind::Text: {
        std::string t = "Ref " + std::to_string(100000 + i) + "-Ab, cd/Ef";  // 20 characters
        return kelhost::Value::charz(t.substr(0, 20));
    }
    case Kind::Note:
        return kelhost::Value::charz(Note(i));
    case Kind::NumericText:
        return kelhost::Value::charz(std::to_string(1000 + i * 37) + "." + std::to_string(i % 100));
    case Kind::Binary:
    default:
        return kelhost::Value::of<int64_t>(1234567890123LL + i * 7919LL);
    }
}

void MaskRowSets(benchmark::State &state, Kind kind) {
    kelhost::Framework framework;
    kelhost::Init init;
    const bool binary = kind == Kind::Binary;
    init.cols.add(binary ? KEL_DT_INT64 : KEL_DT_CHARZ, binary ? 8 : 40, "NOTE");
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0)
        .add(VRAX_OPR_SOURCE_COLINDEX, 0)
        .add(VRAX_OPR_COL_MASK, VRAX_COL_MASK_FREELEN)
        .add(VRAX_OPR_COL_SEED, "bench-seed");
    if (kind == Kind::NumericText) init.ops.add(VRAX_OPR_COL_NUMTEXT, 0);
    if (binary) init.ops.add(VRAX_OPR_COL_BINARY, 1);
    kelhost::Instance instance("COL", init);
    if (framework.rc() != 0 || instance.rc() != 0) {
        state.SkipWithError("the column transform provider could not be opened");
        return;
    }
    // Notes come in many row sets of different values: repeating one set of
    // free text would let the branch predictor learn its word lengths, as
    // it never can on a real column.
    const int sets = kind == Kind::Note ? kNoteSets : 1;
    std::vector<kelhost::RowSetBuilder> rowSets;
    for (int k = 0; k < sets; ++k) {
        rowSets.emplace_back(std::vector<kelhost::ColumnBuffers>{{0, 48}});
        for (int i = 0; i < kRows; ++i) rowSets.back().row({MakeValue(kind, k * kRows + i)});
    }
    int next = 0;
    for (auto _ : state) {
        kelhost::RowSetBuilder &rows = rowSets[next];
        next = next + 1 == sets ? 0 : next + 1;
        RowSet *set = rows.get();  // fresh RowDefines: every row unprocessed
        if (instance.service(set) != 0 || rows.value(0, 0).status != 0) {
            state.SkipWithError("masking failed");
            return;
        }
        benchmark::DoNotOptimize(rows.value(kRows - 1, 0).dstLength);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ColText20(benchmark::State &state) { MaskRowSets(state, Kind::Text); }
void BM_ColNote36(benchmark::State &state) { MaskRowSets(state, Kind::Note); }
void BM_ColNumericText(benchmark::State &state) { MaskRowSets(state, Kind::NumericText); }
void BM_ColBinaryInt64(benchmark::State &state) { MaskRowSets(state, Kind::Binary); }

BENCHMARK(BM_ColText20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColNote36)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColNumericText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColBinaryInt64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
