// Masking of existing addresses: a repeatable local-part token, the three
// domain methods, the hash seed text and the refusals of masking.
#include <set>

#include "eml_test_util.h"

using namespace emltest;

namespace {

class EmlMask : public EmlTest {
protected:
    void Mask(int32_t domainMethod = 0, const std::string &seed = "") {
        init.ops.add(VRAX_OPR_EML_FLAGS, VRAX_EML_FLAG_MASK);
        if (domainMethod) init.ops.add(VRAX_OPR_EML_DOMAIN_METHOD, domainMethod);
        if (!seed.empty()) init.ops.add(VRAX_OPR_EML_HASHSEED, seed);
    }
};

// Fixed results: the same in every process and build.
struct GoldenCase {
    const char *name;
    int32_t method;
    std::string seed, address, masked;
};

class EmlGolden : public EmlMask, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(EmlGolden, GivesTheKnownResult) {
    const GoldenCase &c = GetParam();
    Mask(c.method, c.seed);
    std::vector<Out> out = RunOnce({{Txt(c.address)}, {Txt("  " + c.address + " ")}});
    EXPECT_EQ(out[0].text, c.masked);
    EXPECT_EQ(out[0].status, 0);
    EXPECT_EQ(out[1].text, c.masked);  // trimmed before masking
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmlGolden,
    ::testing::Values(
        GoldenCase{"KeepDomainLowerCased", 0, "", "John.Doe@Example.COM",
                   "fhiiolqtqbkxf62@example.com"},
        GoldenCase{"HashSeedChangesTheLocalPart", 0, "pepper", "John.Doe@Example.COM",
                   "gklfllotujban62@example.com"},
        GoldenCase{"HashReplacesOnlyTheFirstLabel", VRAX_EML_DOMAIN_HASH, "",
                   "john.doe@mail.example.com", "cjifgnlktrpfne75@cbmekqstqriuey16.example.com"},
        GoldenCase{"ReplaceTakesATableDomain", VRAX_EML_DOMAIN_REPLACE, "", "john.doe@example.com",
                   "cjifgnlktrpfne75@yahoo.com"}),
    [](const auto &info) { return std::string(info.param.name); });

// Awkward addresses: letters outside ASCII and capitals in every part, local
// parts whose unit sum needs three digits or more than three, an empty local
// part, and seeds with the hashed first label.
INSTANTIATE_TEST_SUITE_P(
    Awkward, EmlGolden,
    ::testing::Values(
        GoldenCase{"KeepLowerCasesLettersOutsideAscii", 0, "", "x@\xC3\x80\xC3\x89\xC3\x8E.\xC3\x98rg",
                   "bikkpkehca1@\xC3\xA0\xC3\xA9\xC3\xAE.\xC3\xB8rg"},
        GoldenCase{"HashKeepsTheRestLowerCased", VRAX_EML_DOMAIN_HASH, "salt",
                   "\xC3\x9Cn\xC3\xAF" "code.User@Host.\xC3\x89XAMPLE.Com", "ckikghpprrisfk132@dffmopjroumtue17.\xC3\xA9" "xample.com"},
        GoldenCase{"HashWithCapitalsEverywhere", VRAX_EML_DOMAIN_HASH, "", "A.B.C@MAIL.Example.COM",
                   "ccfnmkpprvtnm69@cblnjinkorlbky15.example.com"},
        GoldenCase{"LocalPartOutsideAscii", 0, "", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1@example.org",
                   "bdlenoltoqbybb34@example.org"},
        GoldenCase{"UnitSumOfThreeDigits", 0, "", std::string(30, 'p') + "@example.org", "bkdjlhqkqselwn300@example.org"},
        GoldenCase{"UnitSumBeyondThreeDigits", VRAX_EML_DOMAIN_HASH, "",
                   std::string(400, 'p') + "@Sub.Example.org", "cghkolprtfvvp000@bkginimopwyll16.example.org"},
        GoldenCase{"EmptyLocalPart", 0, "", "@example.org", "felffvaa0@example.org"},
        GoldenCase{"ReplaceWithCapitals", VRAX_EML_DOMAIN_REPLACE, "k", "Q@WWW.Example.Org", "fjjhljkwuoa13@yahoo.com"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EmlMask, LocalPartFollowsTheTokenRules) {
    Mask();
    std::vector<std::vector<Value>> rows;
    std::vector<std::string> locals = {"a", "x.y", "Very.Long.Local.Part+tag", "12345", "o'neil"};
    for (const std::string &l : locals) rows.push_back({Txt(l + "@host.org")});
    std::vector<Out> out = RunOnce(rows);
    std::set<std::string> distinct;
    for (const Out &o : out) {
        EXPECT_TRUE(IsMaskedLocalPart(SplitAddress(o.text).first)) << o.text;
        EXPECT_EQ(SplitAddress(o.text).second, "host.org");
        const size_t local = o.text.find('@');
        EXPECT_GE(local, 6u);
        EXPECT_LE(local, 17u);
        distinct.insert(o.text);
    }
    EXPECT_EQ(distinct.size(), locals.size());
}

TEST_F(EmlMask, ReplaceNeverTakesTheSeventhDomain) {
    Mask(VRAX_EML_DOMAIN_REPLACE);
    std::vector<std::vector<Value>> rows;
    for (int i = 0; i < 200; ++i) rows.push_back({Txt("u@h" + std::to_string(i) + ".net")});
    std::set<std::string> domains;
    for (const Out &o : RunOnce(rows)) domains.insert(o.text.substr(o.text.find('@') + 1));
    EXPECT_EQ(domains.size(), 6u);
    EXPECT_EQ(domains.count("mail.com"), 0u);
}

// Row refusals of masking and how each row ends.
TEST_F(EmlMask, RefusedSources) {
    Mask();
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    std::vector<Out> out = Run(*inst, {{Txt("nodomain@localhost")}, {Txt("no-at-sign")},
                                       {Txt("    ")}, {Txt("")}, {kNull}});
    EXPECT_EQ(out[0].status, KEL_EML_ERR_DOMAIN_NO_DOT);
    EXPECT_EQ(out[0].failed, 1);
    EXPECT_EQ(out[1].status, KEL_EML_ERR_NO_AT_SIGN);
    EXPECT_EQ(out[1].failed, 1);
    EXPECT_EQ(out[2].status, KEL_EML_ERR_BLANK_SOURCE);  // passed on, not failed
    EXPECT_EQ(out[2].failed, 0);
    EXPECT_EQ(out[2].text, "    ");
    EXPECT_EQ(out[3].status, KEL_STATUS_PASSED_TEXT);
    EXPECT_EQ(out[3].failed, 0);
    EXPECT_EQ(out[4].status, KEL_EML_ERR_NULL_SOURCE);
    EXPECT_EQ(out[4].failed, 1);
    std::vector<int32_t> codes;
    for (const kelhost::Err &e : inst->errors()) codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<int32_t>{KEL_EML_ERR_DOMAIN_NO_DOT, KEL_EML_ERR_NO_AT_SIGN,
                                           KEL_EML_ERR_BLANK_SOURCE, KEL_STATUS_PASSED_TEXT,
                                           KEL_EML_ERR_NULL_SOURCE}));
}

TEST_F(EmlMask, IgnoreInvalidPassesTheSourceOn) {
    Mask();
    init.ops.add(VRAX_OPR_FLAGS, VRAX_FLAG_IGNORE_INVALID);
    std::vector<Out> out = RunOnce({{Txt("no-at-sign")}});
    EXPECT_EQ(out[0].text, "no-at-sign");
    EXPECT_EQ(out[0].status, KEL_EML_ERR_NO_AT_SIGN);
    EXPECT_EQ(out[0].failed, 0);
}

TEST_F(EmlMask, RandomCallInMaskingWayCountsFromZeroWithoutPrefix) {
    Mask();
    std::vector<Out> out = RunOnce({{Txt("a@b.c")}, {Txt("a@b.c")}}, VRAX_METHOD_RANDOM);
    EXPECT_TRUE(IsTableDomain(SplitAddress(out[0].text).second)) << out[0].text;
    EXPECT_EQ(SplitAddress(out[0].text).first, "0");
    EXPECT_EQ(SplitAddress(out[1].text).first, "1");
}

TEST_F(EmlMask, OverlongResultIsRefusedNotCut) {
    // A masked local part of up to 17 characters and a 770-character
    // source whose domain part is nearly all of it: longer than 775.
    Mask();
    std::string domain = std::string(760, 'd') + ".org";
    std::vector<Out> out = RunOnce({{Txt("ab@" + domain)}, {Txt("ab@" + domain.substr(10))}});
    EXPECT_EQ(out[0].status, KEL_EML_ERR_ADDRESS_TOO_LONG);
    EXPECT_EQ(out[0].failed, 1);
    EXPECT_EQ(out[0].text, "");
    EXPECT_EQ(out[1].status, 0);
    EXPECT_LE(out[1].text.size(), 775u);
}

TEST_F(EmlMask, ErrorsReadWellThroughTheCatalogue) {
    Mask();
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    std::string domain = std::string(770, 'd') + ".org";
    Run(*inst, {{Txt("no-at-sign")}, {Txt("a@b")}, {Txt("ab@" + domain.substr(10))}});
    std::vector<kelhost::Err> errs = inst->errors();
    ASSERT_EQ(errs.size(), 3u);
    for (const kelhost::Err &e : errs) {
        EXPECT_EQ(e.formatRc, 0) << e.code;
        EXPECT_FALSE(e.message.empty()) << e.code;
        EXPECT_EQ(e.message.find("[UNKNOWN TOKEN]"), std::string::npos) << e.message;
    }
}

}  // namespace
