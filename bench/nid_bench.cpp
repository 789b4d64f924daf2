// Throughput of the national identifier provider: 1,000-row row sets through
// Provider_Service, masking and random generation of United States, Canadian,
// United Kingdom, French, Spanish and Italian numbers. Reports values per
// second (items_per_second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_host.h"

namespace {

constexpr int kRows = 1000;
// Each value gets 32 bytes of room, more than the 20-character column.
constexpr int32_t kRoom = 32;

// Three zero-padded groups ranging over 1-665, 1-98 and 1-9998; i = 700 gives 036-15-0701.
std::string UsNumber(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d-%02d-%04d", 1 + i % 665, 1 + i % 98, 1 + i % 9998);
    return buf;
}

// Eight body digits are followed by the Luhn check digit, counted from the left with odd positions
// doubled, which on nine digits leaves the last one undoubled; the result is printed as three
// groups of three. For i = 0 the body 10010000 sums to 3, giving 100-100-007.
std::string CaNumber(int i) {
    char body[16];
    std::snprintf(body, sizeof body, "%03d%05d", 100 + i % 700, 10000 + i * 37 % 89999);
    for (char c = '0'; c <= '9'; ++c) {
        std::string n = std::string(body) + c;
        int sum = 0;
        for (size_t k = 0; k < n.size(); ++k) {
            int d = n[k] - '0';
            if (k % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
            sum += d;
        }
        if (sum % 10 == 0) return n.substr(0, 3) + "-" + n.substr(3, 3) + "-" + n.substr(6);
    }
    return body;
}

// A prefix from five, six digits from 1 to 999998, and a trailing letter from four; i = 1 gives
// JC000614B.
std::string UkNumber(int i) {
    static const char *kPrefixes[] = {"AB", "JC", "NW", "SR", "ZY"};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%06d%c", kPrefixes[i % 5], 1 + i * 613 % 999998,
                  "ABCD"[i % 4]);
    return buf;
}

// Thirteen characters: one digit 1-2, i % 100, a month 1-12, a two-character department, then two
// three-digit groups. The key is 97 less the number mod 97, printed as two digits (1 to 97).
std::string FrNumber(int i) {
    static const char *kDepartments[] = {"01", "13", "2A", "2B", "59", "75", "97"};
    char first13[16];
    std::snprintf(first13, sizeof first13, "%d%02d%02d%s%03d%03d", 1 + i % 2, i % 100, 1 + i % 12,
                  kDepartments[i % 7], 1 + i * 7 % 300, i * 13 % 1000);
    std::string digits = first13;
    // Positions 5-6 hold the department; 2A and 2B become 19 and 18 only in the copy the key is
    // computed from, so stoull sees digits while the returned number keeps the letters.
    if (digits.substr(5, 2) == "2A") digits.replace(5, 2, "19");
    if (digits.substr(5, 2) == "2B") digits.replace(5, 2, "18");
    char key[4];
    std::snprintf(key, sizeof key, "%02d", static_cast<int>(97 - std::stoull(digits) % 97));
    return std::string(first13) + key;
}

// Seven digits come from i * 7919, with an X in front on every third row and a letter picked by n
// % 23; i = 1 gives 0007919 and index 7.
std::string EsNumber(int i) {
    const int n = i * 7919 % 10000000;
    char buf[16];
    std::snprintf(buf, sizeof buf, i % 3 == 0 ? "X%07d%c" : "%07d%c", n,
                  "TRWAGMYFPDXBNJZSQVHLCKE"[n % 23]);
    return buf;
}

// Sixteen characters: the fixed RSSMRA, i % 100, a letter picked by i % 12, a day 1-28 with 40
// added on odd rows, a place code and X; i = 1 gives RSSMRA01B42A001X.
std::string ItNumber(int i) {
    static const char *kPlaces[] = {"H501", "A001", "F205", "Z100", "L219"};
    char buf[20];
    std::snprintf(buf, sizeof buf, "RSSMRA%02d%c%02d%sX", i % 100, "ABCDEHLMPRST"[i % 12],
                  1 + i % 28 + (i % 2) * 40, kPlaces[i % 5]);
    return buf;
}

// The country goes in as the switch literal, and number fills the 1,000 rows once; method picks
// masking or random generation on the same rows.
void RunRowSets(benchmark::State &state, const char *country, uint16_t method,
                std::string (*number)(int)) {
    kelhost::Framework framework;
    kelhost::Init init;
    init.cols.add(KEL_DT_CHARZ, 20, "NID");
    init.ops.add(VRAX_OPR_SWITCH_LITERAL, country).add(VRAX_OPR_SOURCE_COLINDEX, 0);
    kelhost::Instance instance("NID", init);
    if (framework.rc() != 0 || instance.rc() != 0) {
        state.SkipWithError("the national identifier provider could not be opened");
        return;
    }
    kelhost::RowSetBuilder rows({{kRoom, kRoom}});
    for (int i = 0; i < kRows; ++i) rows.row({kelhost::Value::charz(number(i))});
    for (auto _ : state) {
        RowSet *set = rows.get();  // fresh RowDefines: every row unprocessed
        // Results vary in length: give every destination its full room again.
        for (int i = 0; i < kRows; ++i) rows.value(i, 0).dstLength = kRoom;
        // Only the first row's status is checked, and its value goes into the error text.
        if (instance.service(set, method) != 0 || rows.value(0, 0).status != 0) {
            state.SkipWithError(("masking failed with status " +
                                 std::to_string(rows.value(0, 0).status)).c_str());
            return;
        }
        benchmark::DoNotOptimize(rows.value(kRows - 1, 0).dstLength);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Six countries, each one both masked and generated.
void BM_NidMaskUS(benchmark::State &s) { RunRowSets(s, "US", VRAX_METHOD_MASK, UsNumber); }
void BM_NidMaskCA(benchmark::State &s) { RunRowSets(s, "CA", VRAX_METHOD_MASK, CaNumber); }
void BM_NidMaskUK(benchmark::State &s) { RunRowSets(s, "UK", VRAX_METHOD_MASK, UkNumber); }
void BM_NidRandomUS(benchmark::State &s) { RunRowSets(s, "US", VRAX_METHOD_RANDOM, UsNumber); }
void BM_NidRandomCA(benchmark::State &s) { RunRowSets(s, "CA", VRAX_METHOD_RANDOM, CaNumber); }
void BM_NidRandomUK(benchmark::State &s) { RunRowSets(s, "UK", VRAX_METHOD_RANDOM, UkNumber); }

void BM_NidMaskFR(benchmark::State &s) { RunRowSets(s, "FR", VRAX_METHOD_MASK, FrNumber); }
void BM_NidMaskES(benchmark::State &s) { RunRowSets(s, "ES", VRAX_METHOD_MASK, EsNumber); }
void BM_NidMaskIT(benchmark::State &s) { RunRowSets(s, "IT", VRAX_METHOD_MASK, ItNumber); }
void BM_NidRandomFR(benchmark::State &s) { RunRowSets(s, "FR", VRAX_METHOD_RANDOM, FrNumber); }
void BM_NidRandomES(benchmark::State &s) { RunRowSets(s, "ES", VRAX_METHOD_RANDOM, EsNumber); }
void BM_NidRandomIT(benchmark::State &s) { RunRowSets(s, "IT", VRAX_METHOD_RANDOM, ItNumber); }

BENCHMARK(BM_NidMaskUS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NidMaskCA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NidMaskUK)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NidRandomUS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NidRandomCA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NidRandomUK)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NidMaskFR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NidMaskES)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NidMaskIT)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NidRandomFR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NidRandomES)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NidRandomIT)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
