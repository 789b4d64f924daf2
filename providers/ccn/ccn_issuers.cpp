// Issuer table, the random issuer choice and the provider's random
// generator.
#include <random>

#include "ccn_state.h"

namespace kel::ccn {

const IssuerPrefix kIssuerTable[kIssuerRows] = {
    {"1800", 0, 4, 15, 1}, {"2014", 0, 4, 15, 1}, {"2131", 0, 4, 15, 1},
    {"2149", 0, 4, 15, 1}, {"300", 0, 3, 14, 1},  {"301", 0, 3, 14, 1},
    {"302", 0, 3, 14, 1},  {"303", 0, 3, 14, 1},  {"304", 0, 3, 14, 1},
    {"305", 0, 3, 14, 1},  {"34", 0, 2, 15, 1},   {"36", 0, 2, 14, 1},
    {"37", 0, 2, 15, 1},   {"38", 0, 2, 14, 1},   {"3", 0, 1, 16, 1},
    {"4", 1, 1, 13, 1},    {"4", 0, 1, 16, 1},    {"51", 0, 2, 16, 1},
    {"52", 0, 2, 16, 1},   {"53", 0, 2, 16, 1},   {"54", 0, 2, 16, 1},
    {"55", 0, 2, 16, 1},   {"6011", 0, 4, 16, 1},
};

const IssuerRowList &IssuerRowsStartingWith(char first) {
    // Built once: a number is matched only against the few rows of its first
    // digit instead of every row.
    struct ByFirst {
        IssuerRowList lists[256] = {};
        ByFirst() {
            for (int r = 0; r < kIssuerRows; ++r) {
                IssuerRowList &list = lists[static_cast<unsigned char>(kIssuerTable[r].prefix[0])];
                list.rows[list.count++] = static_cast<uint8_t>(r);
            }
        }
    };
    static const ByFirst index;
    return index.lists[static_cast<unsigned char>(first)];
}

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
