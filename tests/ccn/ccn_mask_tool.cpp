// Masks the card numbers given as arguments with the credit card provider
// and prints one result per line; used to compare masking across processes.
#include <cstdio>
#include <string>
#include <vector>

#include "../ccn/ccn_test_util.h"

int main(int argc, char **argv) {
    kelhost::Framework framework;
    if (framework.rc() != 0) {
        std::fprintf(stderr, "framework init failed: %d\n", framework.rc());
        return 1;
    }
    std::vector<std::string> cards(argv + 1, argv + argc);
    for (const std::string &result : ccntest::MaskAll(cards)) std::printf("%s\n", result.c_str());
    return 0;
}
