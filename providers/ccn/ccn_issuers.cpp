// Issuer table, the random issuer choice and the provider's random
// generator.
#include <array>
#include <random>
#include <utility>

#include "ccn_state.h"

namespace kel::ccn {

constexpr IssuerPrefix kIssuerTable[kIssuerRows] = {
    {"1800", 0, 4, 15, 1}, {"2014", 0, 4, 15, 1}, {"2131", 0, 4, 15, 1},
    {"2149", 0, 4, 15, 1}, {"300", 0, 3, 14, 1},  {"301", 0, 3, 14, 1},
    {"302", 0, 3, 14, 1},  {"303", 0, 3, 14, 1},  {"304", 0, 3, 14, 1},
    {"305", 0, 3, 14, 1},  {"34", 0, 2, 15, 1},   {"36", 0, 2, 14, 1},
    {"37", 0, 2, 15, 1},   {"38", 0, 2, 14, 1},   {"3", 0, 1, 16, 1},
    {"4", 1, 1, 13, 1},    {"4", 0, 1, 16, 1},    {"51", 0, 2, 16, 1},
    {"52", 0, 2, 16, 1},   {"53", 0, 2, 16, 1},   {"54", 0, 2, 16, 1},
    {"55", 0, 2, 16, 1},   {"6011", 0, 4, 16, 1},
};

namespace {


// The rows whose prefix starts a number with these first four digits, in
// table order, as a scan of the table finds them.
struct Matches {
    int count = 0;
    int rows[kIssuerRows] = {};
};
constexpr Matches MatchingRows(int first4) {
    const char digits[4] = {static_cast<char>('0' + first4 / 1000),
                            static_cast<char>('0' + first4 / 100 % 10),
                            static_cast<char>('0' + first4 / 10 % 10),
                            static_cast<char>('0' + first4 % 10)};
    Matches m;
    for (int r = 0; r < kIssuerRows; ++r) {
        const IssuerPrefix &row = kIssuerTable[r];
        int k = 0;
        while (k < row.prefixLength && row.prefix[k] == digits[k]) ++k;
        if (k == row.prefixLength) m.rows[m.count++] = r;
    }
    return m;
}

// The first of them whose length rule admits a number of length digits.
constexpr int FirstRowByScan(const Matches &m, int length) {
    for (int c = 0; c < m.count; ++c) {
        const IssuerPrefix &row = kIssuerTable[m.rows[c]];
        if (row.exactLength == 0 || row.cardLength == length) return m.rows[c];
    }
    return kNoRow;
}

constexpr IssuerIndex BuildIssuerIndex() {
    IssuerIndex index{};
    for (int v = 0; v < 10000; ++v) index.first[v] = index.anyLength[v] = kNoRow;
    // Later rows first, so that earlier rows overwrite them.
    for (int r = kIssuerRows - 1; r >= 0; --r) {
        const IssuerPrefix &row = kIssuerTable[r];
        int from = 0;
        int span = 10000;
        for (int k = 0; k < row.prefixLength; ++k) {
            span /= 10;
            from += (row.prefix[k] - '0') * span;
        }
        for (int v = from; v < from + span; ++v) {
            index.first[v] = static_cast<uint8_t>(r);
            if (row.exactLength == 0) index.anyLength[v] = static_cast<uint8_t>(r);
        }
    }
    return index;
}
}  // namespace

constexpr IssuerIndex kIssuerIndex = BuildIssuerIndex();

constexpr std::array<uint8_t, 10000> kWordLengths = [] {
    std::array<uint8_t, 10000> lengths{};
    for (int v = 0; v < 10000; ++v) {
        for (int length = 13; length <= 16; ++length) {
            const int row = IssuerRowFor(v, length);
            if (row < 0 || kIssuerTable[row].cardLength == length) {
                lengths[v] = static_cast<uint8_t>(lengths[v] | 1u << (length - 13));
            }
        }
    }
    return lengths;
}();

namespace {

// The index gives the scan's row for every number of 13 to 19 digits
// (the table must not put a second row with a length rule in front of
// the first row without one for the same digits).
constexpr bool IndexMatchesScan(int from, int to) {
    for (int v = from; v < to; ++v) {
        const Matches m = MatchingRows(v);
        for (int length = 13; length <= 19; ++length) {
            const int scanned = FirstRowByScan(m, length);
            if (IssuerRowFor(v, length) != (scanned == kNoRow ? -1 : scanned)) return false;
        }
    }
    return true;
}
// Checked a thousand prefixes at a time, each slice a constant evaluation of
// its own: all of them in one would pass some compilers' step limits.
template <int From>
struct IndexSliceChecked {
    static_assert(IndexMatchesScan(From, From + 1000), "the issuer index differs from the table scan");
    static constexpr bool value = true;
};
template <int... K>
constexpr bool EverySliceChecked(std::integer_sequence<int, K...>) {
    return (IndexSliceChecked<K * 1000>::value && ...);
}
static_assert(EverySliceChecked(std::make_integer_sequence<int, 10>{}));

}  // namespace


const int kRandomIssuerChoice[kRandomChoices] = {10, 10, 12, 12, 16, 16, 16, 16, 16,
                                                 17, 18, 19, 20, 21, 22, 22, 22, 22};

// One generator per thread, seeded from the system's entropy source on first
// use: instances served on different threads never share generator state,
// and no other library's use of the C runtime's generator affects ours.
// std::mt19937 is trivially destructible, so the thread-local needs no exit
// handler that could outlive the unloaded plug-in.
int32_t Draw() {
    thread_local bool seeded = false;
    thread_local std::mt19937 generator;
    if (!seeded) {
        std::random_device entropy;
        std::seed_seq seq{entropy(), entropy(), entropy(), entropy()};
        generator.seed(seq);
        seeded = true;
    }
    return static_cast<int32_t>(generator() & 0x7FFF);
}

}  // namespace kel::ccn
