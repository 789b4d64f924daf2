// Instance set-up of the credit card provider, its details and information
// answers.
#include <gtest/gtest.h>

#include "ccn_test_util.h"

using namespace ccntest;

namespace {

class CcnInit : public FrameworkTest {};

// One refused set-up: a label for failure messages, the set-up to build from, and the code the
// instance must fail with.
struct InitCase {
    const char *name;
    CcnSetup setup;
    int32_t rc;
};

// Starts from a default CcnSetup and applies one lambda, so each case differs from the defaults
// only in the fields that lambda sets.
CcnSetup With(void (*change)(CcnSetup &)) {
    CcnSetup s;
    change(s);
    return s;
}

TEST_F(CcnInit, RefusedInstances) {
    const InitCase cases[] = {
        {"flags operand 3", With([](CcnSetup &s) { s.ccnFlags = 3; }), CCN_ERR_FLAGS},
        {"flags operand 0", With([](CcnSetup &s) { s.ccnFlags = 0; }), CCN_ERR_FLAGS},
        {"32-bit integer column", With([](CcnSetup &s) { s.type = KEL_DT_INT32; }),
         CCN_ERR_COLUMN_TYPE},
        {"date column", With([](CcnSetup &s) { s.type = KEL_DT_DATE; }), CCN_ERR_COLUMN_TYPE},
        {"decimal of precision 12",
         With([](CcnSetup &s) { s.type = KEL_DT_DECIMAL; s.precision = 12; }), CCN_ERR_PRECISION},
        {"decimal of precision 255",
         With([](CcnSetup &s) { s.type = KEL_DT_DECIMAL; s.precision = 255; }), CCN_ERR_PRECISION},
        {"random method without source column",
         With([](CcnSetup &s) { s.method = VRAX_METHOD_RANDOM; s.withSource = false; }),
         CCN_ERR_NO_SOURCE_COLUMN},
    };
    for (const InitCase &c : cases) {
        auto init = MakeInit(c.setup);
        kelhost::Instance inst("CCN", *init);
        EXPECT_EQ(inst.rc(), c.rc) << c.name;
        // The failing code must also be the last error logged, and its catalogue message must
        // format (formatRc 0).
        std::vector<kelhost::Err> errors = inst.errors();
        ASSERT_FALSE(errors.empty()) << c.name;
        EXPECT_EQ(errors.back().code, c.rc) << c.name;
        EXPECT_EQ(errors.back().formatRc, 0) << c.name << ": catalogue entry";
        if (c.rc == CCN_ERR_COLUMN_TYPE) {
            // A column type refusal must carry the column name, CARD, as a token.
            EXPECT_EQ(errors.back().token(VRAX_TOKID_COLNAME), "CARD");
        }
        if (c.rc == CCN_ERR_FLAGS) {
            // A flags refusal must carry the refused flags value as a token.
            EXPECT_TRUE(errors.back().hasToken(VRAX_TOKID_FLAG));
        }
    }
}

// Loaded under its own file name the library is a caller-named one, whose
// columns come without conversion blocks.
TEST_F(CcnInit, ColumnWithoutConversionBlock) {
    auto init = MakeInit({});
    kelhost::Instance inst("libKELCCNPrvLib", *init);
    // The same default set-up opened under another library name must fail here, which shows the
    // outcome depends on that name.
    EXPECT_EQ(inst.rc(), KEL_ERR_NO_CONVERT_BLOCK);
    std::vector<kelhost::Err> errors = inst.errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().code, KEL_ERR_NO_CONVERT_BLOCK);
}

TEST_F(CcnInit, AcceptedFlags) {
    for (int32_t flags : {VRAX_FLAG_CCN_RANDOM, VRAX_FLAG_CCN_ISSUER6,
                          0x10000 | VRAX_FLAG_CCN_ISSUER6 /* low 16 bits count */}) {
        CcnSetup s;
        s.ccnFlags = flags;
        auto init = MakeInit(s);
        kelhost::Instance inst("CCN", *init);
        EXPECT_EQ(inst.rc(), 0) << flags;
    }
}

TEST_F(CcnInit, InformationRequests) {
    auto init = MakeInit({});
    kelhost::Instance inst("CCN", *init);
    ASSERT_EQ(inst.rc(), 0);
    for (uint16_t request : {VRAX_INFO_SOURCE_COLS, VRAX_INFO_TARGET_COL}) {
        // A null buffer asks only for the size, which must be 2 for both requests.
        uint32_t size = 0;
        EXPECT_EQ(Provider_GetInfo(inst.token(), request, nullptr, &size), 0);
        EXPECT_EQ(size, 2u);
        int16_t answer[2] = {-5, -5};
        // One byte is too small: the call is refused and the -5 sentinel in answer[0] must stay
        // untouched.
        size = 1;
        EXPECT_EQ(Provider_GetInfo(inst.token(), request, answer, &size), KEL_ERR_INFO_BUFFER_SMALL);
        EXPECT_EQ(answer[0], -5);
        // With room the answer is 2 bytes, so only answer[0] is written (value 1) and answer[1]
        // keeps -5.
        size = sizeof answer;
        EXPECT_EQ(Provider_GetInfo(inst.token(), request, answer, &size), 0);
        EXPECT_EQ(size, 2u);
        EXPECT_EQ(answer[0], 1);
        EXPECT_EQ(answer[1], -5);
    }
    uint32_t size = 2;
    int16_t answer = 0;
    // 0xE07 is 3591 in decimal, which is how the refused request must appear in the INFO_REQUEST
    // token, and it must be the only error logged.
    EXPECT_EQ(Provider_GetInfo(inst.token(), 0xE07, &answer, &size), KEL_ERR_INFO_UNSUPPORTED);
    std::vector<kelhost::Err> errors = inst.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, KEL_ERR_INFO_UNSUPPORTED);
    EXPECT_EQ(errors[0].token(VRAX_TOKID_INFO_REQUEST), "3591");
}

TEST_F(CcnInit, DetailsAreListed) {
    int16_t count = 0;
    // Two-call enumeration: a null buffer returns the count, then a buffer of that size is filled.
    ASSERT_EQ(Provider_Enumerate(nullptr, &count), 0);
    std::vector<DetailsRecord> records(count);
    ASSERT_EQ(Provider_Enumerate(records.data(), &count), 0);
    bool found = false;
    for (const DetailsRecord &r : records) {
        // Records are matched by display name; found stays false and fails the test if none
        // matches.
        if (kelhost::utf8(r.displayName) != "Credit Card") continue;
        found = true;
        EXPECT_EQ(std::string(r.eyeCatcher, 4), "ZQRT");
        EXPECT_EQ(kelhost::utf8(r.description), "Masking library for credit card numbers");
        EXPECT_EQ(r.field2, 1);
        EXPECT_EQ(r.field6, 1);
    }
    EXPECT_TRUE(found);
}

}  // namespace
