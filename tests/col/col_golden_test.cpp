// Golden vectors: exact results of fixed inputs. They pin the fixed tables,
// the fixed seed and the transforms; a change here changes the masked data
// of every user and must never happen.
#include <gtest/gtest.h>

#include "col_test_util.h"

namespace {

using coltest::MaskBinary;
using coltest::MaskWith;
using coltest::Rule;

class ColGolden : public FrameworkTest {};

struct Golden {
    const char *in;
    const char *fixedSeed;  // without a seed operand
    const char *seeded;     // seed text "Golden-1"
};

TEST_F(ColGolden, Text) {
    const Golden cases[] = {
        {"Hello World", "Uwykn Trxvx", "Nbxtd Ilsno"},
        {"Call Ann at 555-0172", "Vwbk Ndk ea 809-5859", "Gbxk Jfa eq 568-1168"},
        {"ABCD abcd 1234 5678", "NHOJ orko 5427 3858", "LEBP jmoy 3124 1766"},
        {"Ref AB12cd/34", "Iyt VD85jb/90", "Wfn XU61yx/85"},
    };
    for (const Golden &g : cases) {
        EXPECT_EQ(coltest::Mask(g.in), g.fixedSeed) << g.in;
        EXPECT_EQ(MaskWith(g.in, [](Rule &r) { r.seed("Golden-1"); }), g.seeded) << g.in;
    }
}

TEST_F(ColGolden, NumericText) {
    const std::pair<const char *, const char *> cases[] = {
        {"1234", "5423"}, {"-0.0567", "-0.0853"}, {"98765.4321", "71369.9540"}, {"1.5E+10", "5.0E+59"}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(MaskWith(in, [](Rule &r) { r.op(VRAX_OPR_COL_NUMTEXT, 0); }), out) << in;
}

TEST_F(ColGolden, Binary) {
    EXPECT_EQ(MaskBinary<int64_t>(KEL_DT_INT64, {0, 1234567890123LL, -42}),
              (std::vector<int64_t>{4662733064401254355LL, -349483808936744857LL,
                                    -1402644355705335144LL}));
    EXPECT_EQ(MaskBinary<int64_t>(KEL_DT_INT64, {1234567890123LL, -42}, true),
              (std::vector<int64_t>{5277152280740LL, -17}));
    EXPECT_EQ(MaskBinary<int32_t>(KEL_DT_INT32, {123456, -7}),
              (std::vector<int32_t>{140619044, 1416718338}));
    EXPECT_EQ(MaskBinary<double>(KEL_DT_DOUBLE, {3.25, -1e10}),
              (std::vector<double>{-9.008096843996817e-14, -1.6299199308305144e+213}));
    EXPECT_EQ(MaskBinary<float>(KEL_DT_FLOAT, {3.25f}), (std::vector<float>{-2.35844205e-28f}));
}

}  // namespace
