// Building addresses from a prefix and counter or from name columns, the
// random way, Init refusals and information requests.
#include "eml_test_util.h"

using namespace emltest;

namespace {

class EmlBuild : public EmlTest {
protected:
    // Column 0 holds the source address; the first name comes from column 1 and, unless second is
    // false, the second name from column 2.
    void Names(int32_t flags = 0, int32_t separator = VRAX_EML_SEP_DOT, bool second = true) {
        init.ops.add(VRAX_OPR_EML_DOMAIN, "corp.example").add(VRAX_OPR_EML_NAME1_COLINDEX, 1)
            .add(VRAX_OPR_EML_SEP, separator);
        if (second) init.ops.add(VRAX_OPR_EML_NAME2_COLINDEX, 2);
        if (flags) init.ops.add(VRAX_OPR_EML_FLAGS, flags);
    }
};

TEST_F(EmlBuild, PrefixAndCounterContinueAcrossCalls) {
    // Blanks around the configured domain are trimmed.
    init.ops.add(VRAX_OPR_EML_DOMAIN, "  test.org ");
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    // The counter lives in the instance, so the second Run goes on at 3. A null source row still
    // takes a number (email2), and with no prefix configured the local part is "email" plus the
    // counter.
    std::vector<Out> first = Run(*inst, {{Txt("old@x.y")}, {kNull}});
    std::vector<Out> second = Run(*inst, {{Txt("old@x.y")}});
    EXPECT_EQ(first[0].text, "email1@test.org");
    EXPECT_EQ(first[1].text, "email2@test.org");
    EXPECT_EQ(second[0].text, "email3@test.org");
}

TEST_F(EmlBuild, DomainOfTheSourceWhenNoneIsConfigured) {
    // The blanks around the prefix are trimmed, and the UPPER flag capitalizes the whole address,
    // including the domain taken from the source.
    init.ops.add(VRAX_OPR_EML_USERPRFX, " user ").add(VRAX_OPR_EML_FLAGS, VRAX_EML_FLAG_UPPER);
    // A 257-character source domain is refused with SOURCE_DOMAIN, and the row is marked as
    // failed.
    std::vector<Out> out = RunOnce({{Txt("someone@Mail.Example.org")}, {Txt("x@" + std::string(257, 'd'))}});
    EXPECT_EQ(out[0].text, "USER1@MAIL.EXAMPLE.ORG");
    EXPECT_EQ(out[1].status, KEL_EML_ERR_SOURCE_DOMAIN);
    EXPECT_EQ(out[1].failed, 1);
}

struct NameCase {
    const char *name;
    int32_t flags;
    Value first, second;
    std::string local;
};

class EmlNames : public EmlBuild, public ::testing::WithParamInterface<NameCase> {};

TEST_P(EmlNames, BuildsTheLocalPart) {
    const NameCase &c = GetParam();
    Names(c.flags);
    std::vector<Out> out = RunOnce({{Txt("x@y.z"), c.first, c.second}});
    EXPECT_EQ(out[0].text, c.local + "@corp.example");
    EXPECT_EQ(out[0].status, 0);
}

// The INITIAL flag keeps only the first character of the first name. LOWER trims and lowercases.
// An empty first and null second name give "noname" plus the counter. A null first name leaves an
// empty part before the separator, and a first name alone takes the counter with no separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmlNames,
    ::testing::Values(NameCase{"FirstDotSecond", 0, Txt("Ab"), Txt("Cd"), "Ab.Cd"},
                      NameCase{"Initial", VRAX_EML_FLAG_INITIAL, Txt("Ab"), Txt("Cd"), "A.Cd"},
                      NameCase{"Lower", VRAX_EML_FLAG_LOWER, Txt(" Ab "), Txt("Cd"), "ab.cd"},
                      NameCase{"EmptyFirstNullSecond", 0, Txt(""), kNull, "noname1"},
                      NameCase{"NullFirst", 0, kNull, Txt("Cd"), ".Cd"},
                      NameCase{"FirstOnlyTakesTheCounter", 0, Txt("Ab"), kNull, "Ab1"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EmlBuild, UnderscoreSeparator) {
    Names(0, VRAX_EML_SEP_UNDERSCORE);
    EXPECT_EQ(RunOnce({{Txt("x@y.z"), Txt("Ab"), Txt("Cd")}})[0].text, "Ab_Cd@corp.example");
}

TEST_F(EmlBuild, RandomWayNeverReadsTheNames) {
    Names();
    // With the random way and null sources, each row still gets "noname" plus the counter, and its
    // domain comes from the table, not from the configured corp.example.
    std::vector<Out> out = RunOnce({{kNull, Txt("Ab"), Txt("Cd")}, {kNull, Txt("Ab"), Txt("Cd")}},
                                   VRAX_METHOD_RANDOM);
    EXPECT_EQ(SplitAddress(out[0].text).first, "noname1");
    EXPECT_EQ(SplitAddress(out[1].text).first, "noname2");
    EXPECT_TRUE(IsTableDomain(SplitAddress(out[0].text).second)) << out[0].text;
    EXPECT_TRUE(IsTableDomain(SplitAddress(out[1].text).second)) << out[1].text;
}

TEST_F(EmlBuild, PrefixAndDomainAtTheirLimitsFit) {
    // 512 + 1 + 1 + 256 = 770 characters: within the 775 of the address.
    init.ops.add(VRAX_OPR_EML_USERPRFX, std::string(512, 'p'))
        .add(VRAX_OPR_EML_DOMAIN, std::string(252, 'd') + ".org");
    std::vector<Out> out = RunOnce({{Txt("a@b.c")}});
    EXPECT_EQ(out[0].status, 0);
    // The counter "1" and the "@" give the 770 characters.
    EXPECT_EQ(out[0].text, std::string(512, 'p') + "1@" + std::string(252, 'd') + ".org");
}

TEST_F(EmlBuild, AddressLongerThanTheColumnFailsTheWrite) {
    layout[0].dstSize = 8;
    init.ops.add(VRAX_OPR_EML_DOMAIN, "example.org");
    std::vector<Out> out = RunOnce({{Txt("a@b.c")}});
    EXPECT_EQ(out[0].status, KEL_EML_ERR_WRITE);
    EXPECT_EQ(out[0].failed, 1);
}

// Init refusals: code and tokens.
struct InitCase {
    const char *name;
    std::vector<std::pair<uint16_t, int32_t>> values;
    std::vector<std::pair<uint16_t, std::string>> texts;
    int32_t rc;
    int32_t tokenId;
    std::string token;
};

class EmlInit : public EmlTest, public ::testing::WithParamInterface<InitCase> {};

// Each refusal logs one error whose code equals the Init return code. Tokens are checked only when
// tokenId is non-zero. formatRc 0 and no "[UNKNOWN TOKEN]" show that the message catalogue filled
// in every token.
TEST_P(EmlInit, RefusesInit) {
    const InitCase &c = GetParam();
    for (const auto &v : c.values) init.ops.add(v.first, v.second);
    for (const auto &t : c.texts) init.ops.add(t.first, t.second);
    auto inst = Start();
    EXPECT_EQ(inst->rc(), c.rc);
    std::vector<kelhost::Err> errs = inst->errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, c.rc);
    if (c.tokenId) {
        EXPECT_EQ(errs[0].token(c.tokenId), c.token);
    }
    EXPECT_EQ(errs[0].formatRc, 0);
    EXPECT_EQ(errs[0].message.find("[UNKNOWN TOKEN]"), std::string::npos) << errs[0].message;
}

// Limits come from the cases: a prefix of 512 characters passes and 513 is refused, a domain of
// 256 passes and 257 is refused, and a hash seed of 32 is refused. Column index 4 is out of range,
// and column 3 ("N") is not text.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmlInit,
    ::testing::Values(
        InitCase{"LowerWithUpper", {{VRAX_OPR_EML_FLAGS, 6}}, {}, KEL_EML_ERR_FLAGS,
                 VRAX_TOKID_FLAG, "VRAX_EML_FLAG_LOWER"},
        InitCase{"PrefixWithNames", {{VRAX_OPR_EML_NAME1_COLINDEX, 1}}, {{VRAX_OPR_EML_USERPRFX, "u"}},
                 KEL_EML_ERR_PREFIX_AND_NAMES, 0, ""},
        InitCase{"FirstNameOutOfRange", {{VRAX_OPR_EML_NAME1_COLINDEX, 4}}, {},
                 KEL_EML_ERR_NAME1_INDEX, VRAX_TOKID_NAME1_COLINDEX, "4"},
        InitCase{"SecondEqualsFirst",
                 {{VRAX_OPR_EML_NAME1_COLINDEX, 1}, {VRAX_OPR_EML_NAME2_COLINDEX, 1}}, {},
                 KEL_EML_ERR_NAME2_INDEX, VRAX_TOKID_NAME2_COLINDEX, "1"},
        InitCase{"NameColumnNotText", {{VRAX_OPR_EML_NAME1_COLINDEX, 3}}, {},
                 KEL_EML_ERR_DATATYPE, VRAX_TOKID_COLNAME, "N"},
        InitCase{"PrefixTooLong", {}, {{VRAX_OPR_EML_USERPRFX, std::string(513, 'p')}},
                 KEL_EML_ERR_PREFIX_LENGTH, VRAX_TOKID_USERPRFX_LEN, "513"},
        InitCase{"DomainTooLong", {}, {{VRAX_OPR_EML_DOMAIN, std::string(257, 'd')}},
                 KEL_EML_ERR_DOMAIN_LENGTH, VRAX_TOKID_DOMAIN_LEN, "257"},
        InitCase{"HashSeedTooLong", {}, {{VRAX_OPR_EML_HASHSEED, std::string(32, 's')}},
                 KEL_EML_ERR_HASHSEED_LENGTH, VRAX_TOKID_HASHSEED_LEN, "32"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EmlBuild, SourceColumnMustBeText) {
    // A separate Init whose only column is an INT32 named "N" is set as the source, so Init
    // refuses its data type.
    kelhost::Init in;
    in.cols.add(KEL_DT_INT32, 4, "N");
    in.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLNAME, "N");
    kelhost::Instance inst("EML", in);
    EXPECT_EQ(inst.rc(), KEL_EML_ERR_DATATYPE);
}

TEST_F(EmlBuild, RefusedServiceCallsAndMissingValues) {
    Names();
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    kelhost::RowSetBuilder none(layout);
    // A row set with no rows is refused as a whole.
    EXPECT_EQ(inst->service(none.get()), KEL_EML_ERR_NO_ROWS);
    kelhost::RowSetBuilder ok(layout);
    ok.row({Txt("a@b.c"), Txt("A"), Txt("B"), Value::of<int32_t>(0)}).row({Txt("a@b.c"), Txt("A")});
    // The unknown method 0x1999 refuses the whole call; the same rows then run normally with the
    // default method.
    EXPECT_EQ(inst->service(ok.get(), 0x1999), KEL_EML_ERR_METHOD);
    EXPECT_EQ(inst->service(ok.get()), 0);
    EXPECT_EQ(ok.value(0, 0).status, 0);
    // The second row has no value for column 2, so only that row fails, with NAME2_MISSING.
    EXPECT_EQ(ok.value(1, 0).status, KEL_EML_ERR_NAME2_MISSING);
    EXPECT_EQ(ok.rowDef(1).failed, 1);
}

TEST_F(EmlBuild, InformationRequests) {
    Names();
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    int16_t cols[3] = {};
    uint32_t size = 0;
    // A null buffer asks for the size: 6 bytes are three int16 column indexes, the source column 0
    // and the name columns 1 and 2.
    ASSERT_EQ(Provider_GetInfo(inst->token(), VRAX_INFO_SOURCE_COLS, nullptr, &size), 0);
    EXPECT_EQ(size, 6u);
    ASSERT_EQ(Provider_GetInfo(inst->token(), VRAX_INFO_SOURCE_COLS, cols, &size), 0);
    EXPECT_EQ(std::vector<int16_t>(cols, cols + 3), (std::vector<int16_t>{0, 1, 2}));
    size = 1;
    // size 1 is too small for the target column; an unknown information id is unsupported.
    EXPECT_EQ(Provider_GetInfo(inst->token(), VRAX_INFO_TARGET_COL, cols, &size),
              KEL_ERR_INFO_BUFFER_SMALL);
    EXPECT_EQ(Provider_GetInfo(inst->token(), 0x0E55, cols, &size), KEL_ERR_INFO_UNSUPPORTED);
}

}  // namespace

namespace {

TEST(EmlEntryPoints, DetailsAndErrorMessageEntry) {
    // The library is loaded by path and its entry points are looked up by name, outside the host
    // instance.
    void *lib = dlopen((kelhost::LibDir() + "libKELEMLPrvLib.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto details = reinterpret_cast<KELGetDetailsFn>(dlsym(lib, "GetDetails"));
    auto message = reinterpret_cast<KELGetErrorMsgFn>(dlsym(lib, "GetErrorMsg"));
    ASSERT_TRUE(details && message);
    DetailsRecord record{};
    EXPECT_EQ(details(&record), 0);
    EXPECT_EQ(std::string(record.eyeCatcher, 4), "ZQRT");
    EXPECT_EQ(kelhost::utf8(record.displayName), "Email Address");
    EXPECT_EQ(kelhost::utf8(record.description), "Masking library for email addresses");
    // The error message entry returns -1 when called directly.
    EXPECT_EQ(message(), -1);
    dlclose(lib);
}

}  // namespace
