// Masks the values given as arguments with the national identifier provider
// (first argument: the country code) and prints one result per line; used
// to compare masking across processes.
#include <cstdio>
#include <string>
#include <vector>

#include "nid_test_util.h"

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    kelhost::Framework framework;
    if (framework.rc() != 0) {
        std::fprintf(stderr, "framework init failed: %d\n", framework.rc());
        return 1;
    }
    nidtest::NidSetup setup;
    setup.country = argv[1];
    std::vector<std::string> values(argv + 2, argv + argc);
    for (const std::string &result : nidtest::MaskAll(values, setup)) {
        std::printf("%s\n", result.c_str());
    }
    return 0;
}
