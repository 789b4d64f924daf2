// Masks the texts given as arguments with the column transform under the seed
// given first, and prints one result per line; used to compare masking
// across processes.
#include <cstdio>
#include <string>
#include <vector>

#include "col_test_util.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: col_mask_tool SEED TEXT...\n");
        return 2;
    }
    kelhost::Framework framework;
    if (framework.rc() != 0) {
        std::fprintf(stderr, "framework init failed: %d\n", framework.rc());
        return 1;
    }
    coltest::Rule rule;
    rule.mask().seed(argv[1]);
    if (rule.start() != 0) return 1;
    std::vector<std::string> texts(argv + 2, argv + argc);
    for (const std::string &r : coltest::MaskTexts(rule, texts)) std::printf("%s\n", r.c_str());
    coltest::Rule number(KEL_DT_INT64, 8, 8);
    number.mask().seed(argv[1]).op(VRAX_OPR_COL_BINARY, 1);
    if (number.start() != 0) return 1;
    for (const coltest::Outcome &o : number.run({kelhost::Value::of<int64_t>(1234567890123LL)}))
        for (uint8_t b : o.bytes) std::printf("%02x", b);
    std::printf("\n");
    return 0;
}
