// Masking of existing addresses: a repeatable local-part token, the three
// domain methods, the hash seed text and the refusals of masking.
#include <set>

#include "eml_test_util.h"

using namespace emltest;

namespace {

class EmlMask : public EmlTest {
protected:
    // The domain method and the seed are added only when they differ from the defaults, so 0 and
    // "" test the defaults.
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
    // The second row wraps the same address in blanks and must give the same result.
    std::vector<Out> out = RunOnce({{Txt(c.address)}, {Txt("  " + c.address + " ")}});
    EXPECT_EQ(out[0].text, c.masked);
    EXPECT_EQ(out[0].status, 0);
    EXPECT_EQ(out[1].text, c.masked);  // trimmed before masking
}

// REPLACE takes its domain from a table; HASH replaces only the first label of the domain and
// keeps the rest lowercased.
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
    // Five different local parts at the same domain must give five different masked addresses that
    // keep "host.org".
    std::vector<std::string> locals = {"a", "x.y", "Very.Long.Local.Part+tag", "12345", "o'neil"};
    for (const std::string &l : locals) rows.push_back({Txt(l + "@host.org")});
    std::vector<Out> out = RunOnce(rows);
    std::set<std::string> distinct;
    for (const Out &o : out) {
        EXPECT_TRUE(IsMaskedLocalPart(SplitAddress(o.text).first)) << o.text;
        EXPECT_EQ(SplitAddress(o.text).second, "host.org");
        const size_t local = o.text.find('@');
        // '@' at index 6 to 17 means a masked local part of 6 to 17 characters.
        EXPECT_GE(local, 6u);
        EXPECT_LE(local, 17u);
        distinct.insert(o.text);
    }
    EXPECT_EQ(distinct.size(), locals.size());
}

TEST_F(EmlMask, ReplaceNeverTakesTheSeventhDomain) {
    Mask(VRAX_EML_DOMAIN_REPLACE);
    std::vector<std::vector<Value>> rows;
    // Across 200 different domains, only six replacements appear, and mail.com is never one of
    // them.
    for (int i = 0; i < 200; ++i) rows.push_back({Txt("u@h" + std::to_string(i) + ".net")});
    std::set<std::string> domains;
    for (const Out &o : RunOnce(rows)) domains.insert(o.text.substr(o.text.find('@') + 1));
    EXPECT_EQ(domains.size(), 6u);
    EXPECT_EQ(domains.count("mail.com"), 0u);
}

// Known results over local parts whose tokens take 3 to 10 hash digits and
// one to three sum digits, local parts and domains of every length around a
// word of eight characters, and capitals next to the letters' ranges, for
// each domain method. Each result is shown with its status.
constexpr int32_t kKeep = 0;  // the domain is kept

struct AwkwardCase {
    int32_t method;
    std::string address, masked;
};

// Each masked string is the text, a space and the status, so a refused row shows as an empty text
// before its status, as in " 5424".
const AwkwardCase kAwkwardCases[] = {
    {kKeep, "oA7mcsz@example.com", "iigtdbx64@example.com 0"},
    {kKeep, "glk-39@example.com", "jkekuqnt29@example.com 0"},
    {kKeep, "glkZt+@example.com", "gcdjiuiwq40@example.com 0"},
    {kKeep, "b78ibpf@example.com", "eigipmbgvm48@example.com 0"},
    {kKeep, "gnrCxe@example.com", "chinlqpwhbc54@example.com 0"},
    {kKeep, "j8h.t9@example.com", "fgjijnlqnnky43@example.com 0"},
    {kKeep, "jzBde8@example.com", "befkgoklswutu58@example.com 0"},
    {kKeep, "zdoc9is@example.com", "ciikpqkppnjdlu63@example.com 0"},
    {kKeep, "x@@AZ[`az{.Q@", "bikkpkehca1@@az[`az{.q@ 0"},
    {kKeep, "x@ABCDEFGHIJKLMNOPQRSTUVWXYZ.AbCdEfGhIjKlMnOpQrStUvWxYz", "bikkpkehca1@abcdefghijklmnopqrstuvwxyz.abcdefghijklmnopqrstuvwxyz 0"},
    {kKeep, "x@ABCDEFGHIJKLMNOPQ", " 5424"},
    {kKeep, "@A.Co", "felffvaa0@a.co 0"},
    {kKeep, "q@.Org", "bikkonwhca11@.org 0"},
    {kKeep, "A@b.Co", "bikkjpfgca14@b.co 0"},
    {kKeep, "q@A.Org", "bikkonwhca11@a.org 0"},
    {kKeep, "Ab@c.Co", "fjjghmlptoa27@c.co 0"},
    {kKeep, "q@Ab.Org", "bikkonwhca11@ab.org 0"},
    {kKeep, "Abc@d.Co", "bkgiliklrkall41@d.co 0"},
    {kKeep, "q@Abc.Org", "bikkonwhca11@abc.org 0"},
    {kKeep, "Abcd@e.Co", "cblmpispvwlbyy56@e.co 0"},
    {kKeep, "q@Abcd.Org", "bikkonwhca11@abcd.org 0"},
    {kKeep, "Abcde@f.Co", "cchmnhknotaqp72@f.co 0"},
    {kKeep, "q@Abcde.Org", "bikkonwhca11@abcde.org 0"},
    {kKeep, "Abcdef@g.Co", "cimjnlqlspldqd72@g.co 0"},
    {kKeep, "q@Abcdef.Org", "bikkonwhca11@abcdef.org 0"},
    {kKeep, "Abcdefg@A.Co", "cbjjjlmmpqbojq73@a.co 0"},
    {kKeep, "q@Abcdefg.Org", "bikkonwhca11@abcdefg.org 0"},
    {kKeep, "Abcdefgh@b.Co", "digfoiqnrqjega75@b.co 0"},
    {kKeep, "q@Abcdefgh.Org", "bikkonwhca11@abcdefgh.org 0"},
    {kKeep, "Abcdefghi@c.Co", "cjmeoprostscwl78@c.co 0"},
    {kKeep, "q@Abcdefghi.Org", "bikkonwhca11@abcdefghi.org 0"},
    {kKeep, "Abcdefghij@d.Co", "jcdejpsrorkhu82@d.co 0"},
    {kKeep, "q@Abcdefghij.Org", "bikkonwhca11@abcdefghij.org 0"},
    {kKeep, "Abcdefghij.@e.Co", "edjfkplnqtubcm94@e.co 0"},
    {kKeep, "q@Abcdefghij..Org", "bikkonwhca11@abcdefghij..org 0"},
    {kKeep, "Abcdefghij.K@f.Co", "dclnpnnkoogokc101@f.co 0"},
    {kKeep, "q@Abcdefghij.K.Org", "bikkonwhca11@abcdefghij.k.org 0"},
    {kKeep, "Abcdefghij.KL@g.Co", "cclnlqqqsslnwr109@g.co 0"},
    {kKeep, "q@Abcdefghij.KL.Org", "bikkonwhca11@abcdefghij.kl.org 0"},
    {kKeep, "Abcdefghij.KLM@A.Co", "dgglilpmutyhea118@a.co 0"},
    {kKeep, "q@Abcdefghij.KLM.Org", "bikkonwhca11@abcdefghij.klm.org 0"},
    {kKeep, "Abcdefghij.KLMN@b.Co", "hhiehhomqdvkb128@b.co 0"},
    {kKeep, "q@Abcdefghij.KLMN.Org", "bikkonwhca11@abcdefghij.klmn.org 0"},
    {kKeep, "Abcdefghij.KLMNO@c.Co", "dikelijsvossxd139@c.co 0"},
    {kKeep, "q@Abcdefghij.KLMNO.Org", "bikkonwhca11@abcdefghij.klmno.org 0"},
    {kKeep, "Abcdefghij.KLMNOP@d.Co", "ecjlnoolvscwbl151@d.co 0"},
    {kKeep, "q@Abcdefghij.KLMNOP.Org", "bikkonwhca11@abcdefghij.klmnop.org 0"},
    {VRAX_EML_DOMAIN_HASH, "x@@AZ[`az{.Q@", "bikkpkehca1@ebgfihkkmwnmob11.q@ 0"},
    {VRAX_EML_DOMAIN_HASH, "@Abcdefghij.KLMNOPqrs.Net", "felffvaa0@jcdejpsrorkhu9.klmnopqrs.net 0"},
    {VRAX_EML_DOMAIN_HASH, "Abc@Abcdefghij.KLMNOP.Net", "bkgiliklrkall41@jcdejpsrorkhu15.klmnop.net 0"},
    {VRAX_EML_DOMAIN_HASH, "Abcd@Abcdefghij.KLMNO.Net", "cblmpispvwlbyy56@jcdejpsrorkhu16.klmno.net 0"},
    {VRAX_EML_DOMAIN_HASH, "Abcde@Abcdefghij.KLMN.Net", "cchmnhknotaqp72@jcdejpsrorkhu15.klmn.net 0"},
    {VRAX_EML_DOMAIN_HASH, "Abcdefgh@Abcdefghij.K.Net", "digfoiqnrqjega75@jcdejpsrorkhu16.k.net 0"},
    {VRAX_EML_DOMAIN_HASH, "Abcdefghi@Abcdefghij..Net", "cjmeoprostscwl78@jcdejpsrorkhu16..net 0"},
    {VRAX_EML_DOMAIN_HASH, "Abcdefghij.KLMNO@Abcd.Net", "dikelijsvossxd139@cblmpispvwlbyy17.net 0"},
    {VRAX_EML_DOMAIN_HASH, "Abcdefghij.KLMNOP@Abc.Net", "ecjlnoolvscwbl151@bkgiliklrkall17.net 0"},
    {VRAX_EML_DOMAIN_REPLACE, "x@@AZ[`az{.Q@", "bikkpkehca1@yahoo.com 0"},
    {VRAX_EML_DOMAIN_REPLACE, "Abcdefghij.KLMNOPqrst-uvwxyz@x.Com", "bghimkjrnjkea249@icloud.com 0"},
    {VRAX_EML_DOMAIN_REPLACE, "defghij.KLMNOPqrst-uvwxyz@xAbc.Com", "cbljpljppuhqeh208@icloud.com 0"},
    {VRAX_EML_DOMAIN_REPLACE, "efghij.KLMNOPqrst-uvwxyz@xAbcd.Com", "dhihhhqrssdmnt193@icloud.com 0"},
    {VRAX_EML_DOMAIN_REPLACE, "fghij.KLMNOPqrst-uvwxyz@xAbcde.Com", "cdmfphrqqidba177@outlook.com 0"},
    {VRAX_EML_DOMAIN_REPLACE, "ij.KLMNOPqrst-uvwxyz@xAbcdefgh.Com", "cjlmplpnvsfekw174@icloud.com 0"},
    {VRAX_EML_DOMAIN_REPLACE, "j.KLMNOPqrst-uvwxyz@xAbcdefghi.Com", "cceghhpqnnrupn171@gmail.com 0"},
    {VRAX_EML_DOMAIN_REPLACE, "Pqrst-uvwxyz@xAbcdefghij.KLMNO.Com", "beljgpklqsvpsu110@outlook.com 0"},
    {VRAX_EML_DOMAIN_REPLACE, "qrst-uvwxyz@xAbcdefghij.KLMNOP.Com", "cgkfmnntswjlhu98@outlook.com 0"},
};

class EmlAwkward : public EmlMask, public ::testing::WithParamInterface<int32_t> {};

TEST_P(EmlAwkward, GivesTheKnownResults) {
    Mask(GetParam());
    std::vector<AwkwardCase> cases;
    // Only the rows of this method are kept, in table order, and run in one instance, so out[i]
    // matches cases[i].
    for (const AwkwardCase &c : kAwkwardCases)
        if (c.method == GetParam()) cases.push_back(c);
    std::vector<std::vector<Value>> rows;
    for (const AwkwardCase &c : cases) rows.push_back({Txt(c.address)});
    std::vector<Out> out = RunOnce(rows);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i].text + " " + std::to_string(out[i].status), cases[i].masked)
            << cases[i].address;
}

INSTANTIATE_TEST_SUITE_P(Methods, EmlAwkward,
                         ::testing::Values(kKeep, VRAX_EML_DOMAIN_HASH, VRAX_EML_DOMAIN_REPLACE));

// Row refusals of masking and how each row ends.
TEST_F(EmlMask, RefusedSources) {
    Mask();
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    // A blank source is passed on unchanged and not failed, an empty one ends as PASSED_TEXT, and
    // null, missing '@' and a dotless domain fail the row.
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
    // Every row logs one error in row order, including the rows that are not failed.
    EXPECT_EQ(codes, (std::vector<int32_t>{KEL_EML_ERR_DOMAIN_NO_DOT, KEL_EML_ERR_NO_AT_SIGN,
                                           KEL_EML_ERR_BLANK_SOURCE, KEL_STATUS_PASSED_TEXT,
                                           KEL_EML_ERR_NULL_SOURCE}));
}

TEST_F(EmlMask, IgnoreInvalidPassesTheSourceOn) {
    Mask();
    // IGNORE_INVALID keeps the error status but copies the source and does not fail the row.
    init.ops.add(VRAX_OPR_FLAGS, VRAX_FLAG_IGNORE_INVALID);
    std::vector<Out> out = RunOnce({{Txt("no-at-sign")}});
    EXPECT_EQ(out[0].text, "no-at-sign");
    EXPECT_EQ(out[0].status, KEL_EML_ERR_NO_AT_SIGN);
    EXPECT_EQ(out[0].failed, 0);
}

TEST_F(EmlMask, RandomCallInMaskingWayCountsFromZeroWithoutPrefix) {
    Mask();
    // In the masking way, the random method writes the bare counter from 0 as the local part, with
    // no prefix, and a table domain.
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
    // The refused row is left empty rather than cut; the second source, 10 characters shorter,
    // fits within 775.
    EXPECT_EQ(out[0].text, "");
    EXPECT_EQ(out[1].status, 0);
    EXPECT_LE(out[1].text.size(), 775u);
}

TEST_F(EmlMask, ErrorsReadWellThroughTheCatalogue) {
    Mask();
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    // The three rows give three errors: no '@', a domain without a dot ("a@b"), and an address too
    // long once masked.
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
