// Refusals of Init and Service, row errors, the error limit, processed
// rows, information requests and catalogue messages of the hash provider.
#include <cstdlib>

#include "hash_test_util.h"

using namespace hashtest;

namespace {

// Fixture over the five standard columns A, B, H, S and T (indices 0 to 4), with
// KEL_HASH_TEST_WORD set to a non-numeric word and KEL_HASH_TEST_UNSET removed, so the
// environment-seed cases find the same state in every test.
class HashErrors : public HashTest {
protected:
    void SetUp() override {
        HashTest::SetUp();
        StandardColumns();
        setenv("KEL_HASH_TEST_WORD", "twelve", 1);
        unsetenv("KEL_HASH_TEST_UNSET");
    }
    // Gives one value per standard column in order: the source in A, "x" in B, 0 in the
    // destination H, the seed in S and empty text in T.
    static std::vector<Value> Row(Value a, int32_t seed = 0) {
        return {std::move(a), Txt("x"), I32(0), I32(seed), Txt("")};
    }
};

// Init refusals and the codes they give.
struct InitCase {
    // Becomes the test name through the instantiation's name generator, so it must be a valid
    // identifier and unique.
    const char *name;
    std::vector<std::pair<uint16_t, std::string>> textOps;
    std::vector<std::pair<uint16_t, int32_t>> valueOps;
    // When true the valid destination H is added; the three destination cases leave it out and
    // give their own destination operand, if any.
    bool withDest;
    int32_t rc;
};

class HashInitErrors : public HashErrors, public ::testing::WithParamInterface<InitCase> {};

TEST_P(HashInitErrors, RefusesInit) {
    const InitCase &c = GetParam();
    // Every case shares the switch and the source A; value operands are added before text ones,
    // whatever order the case lists them in.
    init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLS, "A");
    if (c.withDest) init.ops.add(VRAX_OPR_HASH_DEST_COLNAME, "H");
    for (const auto &op : c.valueOps) init.ops.add(op.first, op.second);
    for (const auto &op : c.textOps) init.ops.add(op.first, op.second);
    auto inst = Start();
    EXPECT_EQ(inst->rc(), c.rc);
    std::vector<kelhost::Err> errs = inst->errors();
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(errs.back().code, c.rc);
    ExpectReadable(errs);
}

// Each case adds exactly one faulty setting to the shared operands; TwoSeeds, for one, sets both a
// fixed seed and a time seed to get the seed-twice refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, HashInitErrors,
    ::testing::Values(
        InitCase{"NoDestination", {}, {}, false, KEL_HASH_ERR_NO_DEST_NAME},
        InitCase{"EmptyDestination", {{VRAX_OPR_HASH_DEST_COLNAME, ""}}, {}, false,
                 KEL_HASH_ERR_NO_DEST_NAME},
        InitCase{"UnknownDestination", {{VRAX_OPR_HASH_DEST_COLNAME, "nope"}}, {}, false,
                 KEL_HASH_ERR_DEST_NOT_FOUND},
        InitCase{"TwoSeeds", {}, {{VRAX_OPR_HASH_SEED, 1}, {VRAX_OPR_HASH_SEED_TIME, 0}}, true,
                 KEL_HASH_ERR_SEED_TWICE},
        InitCase{"EmptySeedColumn", {{VRAX_OPR_HASH_SEED_COLNAME, ""}}, {}, true,
                 KEL_HASH_ERR_NO_SEED_NAME},
        InitCase{"UnknownSeedColumn", {{VRAX_OPR_HASH_SEED_COLNAME, "nope"}}, {}, true,
                 KEL_HASH_ERR_SEED_NOT_FOUND},
        InitCase{"EmptyEnvName", {{VRAX_OPR_HASH_SEED_ENV, ""}}, {}, true,
                 KEL_HASH_ERR_NO_ENV_NAME},
        InitCase{"EnvNotSet", {{VRAX_OPR_HASH_SEED_ENV, "KEL_HASH_TEST_UNSET"}}, {}, true,
                 KEL_HASH_ERR_ENV_NOT_SET},
        InitCase{"EnvNotNumeric", {{VRAX_OPR_HASH_SEED_ENV, "KEL_HASH_TEST_WORD"}}, {}, true,
                 KEL_HASH_ERR_ENV_NOT_NUMERIC}),
    [](const auto &info) { return std::string(info.param.name); });

// The non-numeric refusal records a single error whose value token holds the word set in SetUp.
TEST_F(HashErrors, EnvironmentErrorsNameTheVariableAndValue) {
    Basics("A", "H");
    init.ops.add(VRAX_OPR_HASH_SEED_ENV, "KEL_HASH_TEST_WORD");
    auto inst = Start();
    ASSERT_EQ(inst->rc(), KEL_HASH_ERR_ENV_NOT_NUMERIC);
    std::vector<kelhost::Err> errs = inst->errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].token(VRAX_TOKID_ENV_VALUE), "twelve");
}

// Uses its own Init rather than the fixture's columns; the single error gives the source type code
// as decimal text and the column name.
TEST_F(HashErrors, SourceOfUnsupportedTypeIsRefused) {
    kelhost::Init in;
    in.cols.add(KEL_DT_DATE_CHAR, 20, "A").add(KEL_DT_INT32, 4, "H");
    in.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLS, "A")
        .add(VRAX_OPR_HASH_DEST_COLNAME, "H");
    kelhost::Instance inst("HASH", in);
    EXPECT_EQ(inst.rc(), KEL_HASH_ERR_DATATYPE);
    std::vector<kelhost::Err> errs = inst.errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].token(VRAX_TOKID_SRC_DATATYPE), "25");
    EXPECT_EQ(errs[0].token(VRAX_TOKID_COLNAME), "A");
}

// Three refused calls on one instance, recorded in call order: an empty row set, a row with too
// few values, and an unknown method.
TEST_F(HashErrors, RefusedServiceCalls) {
    Basics("A", "H");
    // Naming seed column S raises the values each row must hold to three, which the two-value row
    // below falls short of.
    init.ops.add(VRAX_OPR_HASH_SEED_COLNAME, "S");
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    kelhost::RowSetBuilder empty = Rows();
    EXPECT_EQ(inst->service(empty.get()), KEL_HASH_ERR_NO_ROWS);
    kelhost::RowSetBuilder few = Rows();
    few.row({Txt("a"), Txt("b")});  // needs source, destination and seed
    EXPECT_EQ(inst->service(few.get()), KEL_HASH_ERR_FEW_VALUES);
    kelhost::RowSetBuilder ok = Rows();
    ok.row(Row(Txt("a")));
    EXPECT_EQ(inst->service(ok.get(), 0x1234), KEL_HASH_ERR_METHOD);
    std::vector<kelhost::Err> errs = inst->errors();
    ASSERT_EQ(errs.size(), 3u);
    EXPECT_EQ(errs[0].token(VRAX_TOKID_ROW_COUNT), "0");
    EXPECT_EQ(errs[0].token(VRAX_TOKID_ROWS_LIST), "NULL");
    EXPECT_EQ(errs[1].token(VRAX_TOKID_ROWDEFINE_COUNT), "2");
    EXPECT_EQ(errs[1].token(VRAX_TOKID_COL_COUNT), "3");
    EXPECT_EQ(errs[2].token(VRAX_TOKID_METHOD), "4660");
    ExpectReadable(errs);
}

// Three rows: the second lacks the destination value and the third has no separate destination
// buffer; the call still returns 0 and only those two rows are marked failed.
TEST_F(HashErrors, RowErrorsFailOnlyTheirRow) {
    Basics("A", "H");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    kelhost::RowSetBuilder b = Rows();
    b.row(Row(Txt("abc")));
    b.row({Txt("abc")});  // a later row lacking the destination
    b.row(Row(Txt("abc")));
    RowSet *rs = b.get();
    // Changed only after get() has built the row set, so the provider meets a separate destination
    // with no buffer.
    b.value(2, 2).dstData = nullptr;  // separate destination without buffer
    ASSERT_EQ(inst->service(rs), 0);
    EXPECT_EQ(b.value(0, 2).status, 0);
    EXPECT_EQ(b.rowDef(0).failed, 0);
    EXPECT_EQ(b.rowDef(1).failed, 1);
    EXPECT_EQ(b.value(2, 2).status, KEL_HASH_ERR_SEPARATE_DEST);
    EXPECT_EQ(b.rowDef(2).failed, 1);
    std::vector<kelhost::Err> errs = inst->errors();
    ASSERT_EQ(errs.size(), 2u);
    EXPECT_EQ(errs[0].code, KEL_HASH_ERR_DEST_MISSING);
    // Error rows count from 1: the second row (index 1) is reported as row 2 and the third as row
    // 3, while the value and row-definition accessors count from 0.
    EXPECT_EQ(errs[0].row, 2);
    EXPECT_EQ(errs[0].token(VRAX_TOKID_COLNAME), "H");
    EXPECT_EQ(errs[1].code, KEL_HASH_ERR_SEPARATE_DEST);
    EXPECT_EQ(errs[1].row, 3);
    ExpectReadable(errs);
}

// With an error limit of 1, the first row's missing destination buffer uses up the limit, so the
// second row is never reached and stays unprocessed, while Service still returns 0.
TEST_F(HashErrors, ErrorLimitStopsTheWalk) {
    Basics("A", "H");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100).add(VRAX_OPR_ERROR_LIMIT, 1);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    kelhost::RowSetBuilder b = Rows();
    b.row(Row(Txt("a"))).row(Row(Txt("a")));
    RowSet *rs = b.get();
    b.value(0, 2).dstData = nullptr;
    b.value(1, 2).dstData = nullptr;
    EXPECT_EQ(inst->service(rs), 0);
    EXPECT_EQ(b.rowDef(0).failed, 1);
    EXPECT_EQ(b.rowDef(1).processed, 0);
}

// A row marked processed before Service keeps its status, length and result: hashed, "abc" under
// maximum 100 would give 15 (97, then 5*97+98=583, then 5*583+99=3014, 3014 mod 100 + 1), but H
// keeps its starting 0.
TEST_F(HashErrors, ProcessedRowsAreLeftAlone) {
    Basics("A", "H");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    kelhost::RowSetBuilder b = Rows();
    b.row(Row(Txt("abc")));
    RowSet *rs = b.get();
    b.rowDef(0).processed = 1;
    b.value(0, 2).status = 12345;
    EXPECT_EQ(inst->service(rs), 0);
    EXPECT_EQ(b.value(0, 2).status, 12345);
    EXPECT_EQ(b.value(0, 2).dstLength, 4);
    EXPECT_EQ(As<int32_t>(b.result(0, 2)), 0);
}

// Adds a text column N after the five standard ones, so it sits at index 5, the index the error
// reports; "x12" does not convert to a number, which fails the row on its destination status while
// Service returns 0.
TEST_F(HashErrors, SeedColumnValueMustBeANumber) {
    Columns({{KEL_DT_CHARZ, 20, "N", 0}});
    Basics("A", "H");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100).add(VRAX_OPR_HASH_SEED_COLNAME, "N");
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    kelhost::RowSetBuilder b = Rows();
    std::vector<Value> r = Row(Txt("abc"));
    r.push_back(Txt("x12"));
    b.row(r);
    ASSERT_EQ(inst->service(b.get()), 0);
    EXPECT_EQ(b.value(0, 2).status, KEL_HASH_ERR_SEED_CONVERT);
    std::vector<kelhost::Err> errs = inst->errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].token(VRAX_TOKID_COLNAME), "N");
    EXPECT_EQ(errs[0].token(VRAX_TOKID_COLINDEX), "5");
}

// Sources A, B and T plus seed S: the source-column list holds their zero-based indices 0, 1 and 4
// followed by the seed's 3, four 16-bit entries or 8 bytes.
TEST_F(HashErrors, InformationRequests) {
    Basics("A,B,T", "H");
    init.ops.add(VRAX_OPR_HASH_SEED_COLNAME, "S");
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    uint32_t size = 0;
    // With a null buffer the call returns 0 and puts the needed size in size.
    ASSERT_EQ(Provider_GetInfo(inst->token(), VRAX_INFO_SOURCE_COLS, nullptr, &size), 0);
    EXPECT_EQ(size, 8u);
    int16_t cols[4] = {};
    // 6 bytes is one entry short; it is refused with its own code but, as checked below, not
    // recorded as an error.
    size = 6;
    EXPECT_EQ(Provider_GetInfo(inst->token(), VRAX_INFO_SOURCE_COLS, cols, &size),
              KEL_ERR_INFO_BUFFER_SMALL);
    size = sizeof cols;
    ASSERT_EQ(Provider_GetInfo(inst->token(), VRAX_INFO_SOURCE_COLS, cols, &size), 0);
    EXPECT_EQ(std::vector<int16_t>(cols, cols + 4), (std::vector<int16_t>{0, 1, 4, 3}));
    int16_t target = -1;
    size = sizeof target;
    ASSERT_EQ(Provider_GetInfo(inst->token(), VRAX_INFO_TARGET_COL, &target, &size), 0);
    EXPECT_EQ(target, 2);
    EXPECT_EQ(Provider_GetInfo(inst->token(), 0x0E77, cols, &size), KEL_ERR_INFO_UNSUPPORTED);
    std::vector<kelhost::Err> errs = inst->errors();
    ASSERT_EQ(errs.size(), 1u);  // the short buffer is not recorded
    EXPECT_EQ(errs[0].token(VRAX_TOKID_INFO_REQUEST), std::to_string(0x0E77));
}

// Every code a host can meet reads as a message from the catalogue.
TEST_F(HashErrors, ErrorsReadWellThroughTheCatalogue) {
    // The unknown destination name shows up in the message in upper case, and no placeholder is
    // left unfilled.
    Basics("A", "nope");
    auto inst = Start();
    ASSERT_EQ(inst->rc(), KEL_HASH_ERR_DEST_NOT_FOUND);
    std::vector<kelhost::Err> errs = inst->errors();
    ASSERT_EQ(errs.size(), 1u);
    ASSERT_EQ(errs[0].formatRc, 0);
    EXPECT_NE(errs[0].message.find("NOPE"), std::string::npos) << errs[0].message;
    EXPECT_EQ(errs[0].message.find("[UNKNOWN TOKEN]"), std::string::npos) << errs[0].message;
}

}  // namespace

namespace {

TEST(HashEntryPoints, DetailsAndErrorMessageEntry) {
    void *lib = dlopen((kelhost::LibDir() + "libKELHASHPrvLib.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto details = reinterpret_cast<KELGetDetailsFn>(dlsym(lib, "GetDetails"));
    auto message = reinterpret_cast<KELGetErrorMsgFn>(dlsym(lib, "GetErrorMsg"));
    ASSERT_TRUE(details && message);
    DetailsRecord record{};
    // A value preset in field4 must come back unchanged after GetDetails fills the record.
    record.field4 = 77;
    EXPECT_EQ(details(&record), 0);
    EXPECT_EQ(std::string(record.eyeCatcher, 4), "ZQRT");
    EXPECT_EQ(record.field4, 77);
    EXPECT_EQ(kelhost::utf8(record.displayName), "Hash");
    EXPECT_EQ(kelhost::utf8(record.description), "Hash service provider for generating hash values.");
    EXPECT_EQ(message(), -1);
    dlclose(lib);
}

}  // namespace
