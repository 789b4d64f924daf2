// E-mail throughput: 1,000-row row sets through Provider_Service, masking
// existing addresses, building from name columns, and the random way.
// Reports values per second (items_per_second).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_host.h"

namespace {

constexpr int kRows = 1000;

enum class Way { Mask, MaskDomainKept, Names, Random };

void EmailRowSets(benchmark::State &state, Way way) {
    kelhost::Framework framework;
    kelhost::Init init;
    // Masking with the domain kept reads varchar(80) addresses as kelmask
    // hands them over; the others read a wider column.
    const int32_t width = way == Way::MaskDomainKept ? 80 : 120;
    init.cols.add(KEL_DT_CHARZ, width, "EMAIL").add(KEL_DT_CHARZ, 40, "FIRST").add(KEL_DT_CHARZ, 40, "LAST");
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLNAME, "EMAIL");
    if (way == Way::Mask)
        init.ops.add(VRAX_OPR_EML_FLAGS, VRAX_EML_FLAG_MASK)
            .add(VRAX_OPR_EML_DOMAIN_METHOD, VRAX_EML_DOMAIN_HASH);
    if (way == Way::MaskDomainKept) init.ops.add(VRAX_OPR_EML_FLAGS, VRAX_EML_FLAG_MASK);
    if (way == Way::Names)
        init.ops.add(VRAX_OPR_EML_DOMAIN, "corp.example").add(VRAX_OPR_EML_NAME1_COLINDEX, 1)
            .add(VRAX_OPR_EML_NAME2_COLINDEX, 2).add(VRAX_OPR_EML_SEP, VRAX_EML_SEP_DOT)
            .add(VRAX_OPR_EML_FLAGS, VRAX_EML_FLAG_LOWER);
    kelhost::Instance instance("EML", init);
    if (framework.rc() != 0 || instance.rc() != 0) {
        state.SkipWithError("the e-mail provider could not be opened");
        return;
    }
    kelhost::RowSetBuilder rows({{0, width + 1}, {0, 0}, {0, 0}});
    static const char *kFirst[] = {"david", "maria", "james", "linda", "robert", "susan", "michael"};
    static const char *kLast[] = {"martinez", "smith", "johnson", "garcia", "brown", "miller"};
    for (int i = 0; i < kRows; ++i)
        rows.row({kelhost::Value::charz(
                      way == Way::MaskDomainKept
                          ? std::string(kFirst[i % 7]) + "." + kLast[i % 6] + std::to_string(i % 97) +
                                "@example.com"
                          : "person." + std::to_string(i) + "@mail.example.com"),
                  kelhost::Value::charz("Given" + std::to_string(i)),
                  kelhost::Value::charz("Family" + std::to_string(i))});
    const uint16_t method = way == Way::Random ? VRAX_METHOD_RANDOM : VRAX_METHOD_MASK;
    for (auto _ : state) {
        RowSet *set = rows.get();  // fresh RowDefines: every row unprocessed
        for (int i = 0; i < kRows; ++i) rows.value(i, 0).dstLength = width + 1;  // capacity again
        if (instance.service(set, method) != 0 || rows.value(0, 0).status != 0) {
            state.SkipWithError("e-mail service failed");
            return;
        }
        benchmark::DoNotOptimize(rows.value(kRows - 1, 0).dstLength);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Masking with the domain kept over 8,000 addresses of the usual form
// (first.last and a number of one to three digits), 8 row sets served in
// turn: what varies from address to address (lengths, the at sign's place)
// varies as in a real column, beyond what a branch predictor learns from
// one row set served again and again, while the values stay in the caches.
void BM_EmlMaskDomainKeptVaried(benchmark::State &state) {
    constexpr int kSets = 8;
    kelhost::Framework framework;
    kelhost::Init init;
    init.cols.add(KEL_DT_CHARZ, 80, "EMAIL");
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0)
        .add(VRAX_OPR_SOURCE_COLNAME, "EMAIL")
        .add(VRAX_OPR_EML_FLAGS, VRAX_EML_FLAG_MASK);
    kelhost::Instance instance("EML", init);
    if (framework.rc() != 0 || instance.rc() != 0) {
        state.SkipWithError("the e-mail provider could not be opened");
        return;
    }
    static const char *kFirst[] = {"david", "maria", "james", "linda", "robert", "susan", "michael",
                                   "jennifer", "william", "elizabeth", "christopher", "amy"};
    static const char *kLast[] = {"martinez", "smith", "johnson", "garcia", "brown", "miller",
                                  "rodriguez", "wilson", "anderson", "lee", "thompson", "white"};
    std::vector<std::unique_ptr<kelhost::RowSetBuilder>> sets;
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int k = 0; k < kSets; ++k) {
        sets.push_back(std::make_unique<kelhost::RowSetBuilder>(std::vector<kelhost::ColumnBuffers>{{0, 81}}));
        for (int i = 0; i < kRows; ++i)
            sets.back()->row({kelhost::Value::charz(std::string(kFirst[next() % 12]) + "." +
                                                    kLast[next() % 12] +
                                                    std::to_string(1 + next() % 999) + "@example.com")});
    }
    int k = 0;
    for (auto _ : state) {
        kelhost::RowSetBuilder &rows = *sets[k++ % kSets];
        RowSet *set = rows.get();  // fresh RowDefines, destination capacities again
        if (instance.service(set, VRAX_METHOD_MASK) != 0 || rows.value(0, 0).status != 0) {
            state.SkipWithError("e-mail service failed");
            return;
        }
        benchmark::DoNotOptimize(rows.value(kRows - 1, 0).dstLength);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_EmlMask(benchmark::State &state) { EmailRowSets(state, Way::Mask); }
void BM_EmlMaskDomainKept(benchmark::State &state) { EmailRowSets(state, Way::MaskDomainKept); }
void BM_EmlBuildFromNames(benchmark::State &state) { EmailRowSets(state, Way::Names); }
void BM_EmlRandom(benchmark::State &state) { EmailRowSets(state, Way::Random); }

BENCHMARK(BM_EmlMask)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmlMaskDomainKept)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmlMaskDomainKeptVaried)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmlBuildFromNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmlRandom)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
