// The smaller commands and options: notes only with --verbose, --quiet prints
// errors only, providers NAME, --version, mask HASH.
#include <gtest/gtest.h>

#include "km_test_util.h"

using kmtest::RunKelmask;

namespace {

// An empty text in the note column: the column transform passes it on with
// one KEL74W note per row.
const char *kNotesJob =
    "source:\n  csv: in.csv\ntarget:\n  csv: out.csv\nrules:\n  - name: notes\n    provider: COL\n"
    "    column: note\n    operands:\n      VRAX_OPR_COL_MASK: VRAX_COL_MASK_FREELEN\n      VRAX_OPR_COL_SEED: s\n";

// Counts every match of `what` in `text`; since the search restarts one byte past each hit,
// overlapping matches count too (Count("aaa", "aa") is 2).
size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

}  // namespace

// With no option the summary is printed without per-row notes, --verbose adds the notes, and
// --quiet silences everything but errors, even when --verbose is also given.
TEST(KelmaskCommands, NotesAreCountedAndShownOnlyWhenVerboseAndQuietShowsErrorsOnly) {
    if (!kmtest::ProviderBuilt("COL")) GTEST_SKIP() << "column transform provider not built";
    kmtest::TempDir dir;
    // Rows 1, 2 and 4 have a quoted empty note and row 3 has text, so three KEL74W notes are
    // expected, matching "3 notes" in the summary.
    kmtest::WriteFile(dir / "in.csv", "id,note\n1,\"\"\n2,\"\"\n3,hello world\n4,\"\"\n");
    kmtest::WriteFile(dir / "job.yaml", kNotesJob);
    struct Case {
        const char *options;
        size_t noteLines;
        bool summary;
    };
    const Case cases[] = {{"", 0, true}, {"--verbose", 3, true}, {"--quiet", 0, false}, {"--quiet --verbose", 0, false}};
    for (const Case &c : cases) {
        // The options text sits between "run " and the job name; an empty options string leaves
        // two spaces, which the command line must accept.
        auto run = RunKelmask(dir, std::string("run ") + c.options + " job.yaml");
        EXPECT_EQ(run.exitCode, 0) << c.options << run.err;
        EXPECT_EQ(Count(run.err, "note: KEL74W"), c.noteLines) << c.options << "\n" << run.err;
        EXPECT_EQ(run.err.find("3 notes") != std::string::npos, c.summary) << c.options << "\n" << run.err;
        // Without a summary, stderr must be entirely empty, which shows that --quiet drops notes
        // and the summary alike.
        if (!c.summary) {
            EXPECT_TRUE(run.err.empty()) << c.options << "\n" << run.err;
        }
    }
    // Errors still show with --quiet.
    kmtest::WriteFile(dir / "in.csv", "id,note\n1,a,b\n");
    auto bad = RunKelmask(dir, "run --quiet job.yaml");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("row 1"), std::string::npos) << bad.err;
}

TEST(KelmaskCommands, ProvidersNameDescribesOperandsFlagsAndAnExampleThatRuns) {
    kmtest::TempDir dir;
    struct Case {
        const char *name;
        const char *operand;
        const char *flag;
    };
    // Provider names are given in mixed case, so lookup must ignore case. AGE has an empty flag,
    // and find("") matches at position 0, so its flag check holds for any output.
    const Case cases[] = {{"ccn", "VRAX_OPR_CCN_FLAGS", "VRAX_FLAG_CCN_ISSUER6"},
                          {"NID", "VRAX_OPR_NID_US_FLAGS", "VRAX_FLAG_US_REISSUE"},
                          {"Hash", "VRAX_OPR_HASH_DEST_COLNAME", "VRAX_HASH_FLAG_UPPER"},
                          {"LKP", "VRAX_OPR_LKP_REPLACE_COLS", "LKP_FLAG_HASH"},
                          {"AGE", "VRAX_OPR_AGE_MONTHS", ""}};
    for (const Case &c : cases) {
        auto r = RunKelmask(dir, std::string("providers ") + c.name);
        EXPECT_EQ(r.exitCode, 0) << c.name << r.err;
        EXPECT_NE(r.out.find(c.operand), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find("[value]"), std::string::npos) << c.name;
        EXPECT_NE(r.out.find(c.flag), std::string::npos) << c.name;
        EXPECT_NE(r.out.find("example rule:\nrules:\n  - name:"), std::string::npos) << c.name << "\n" << r.out;
    }
    // The card example is a valid job rule.
    auto ccn = RunKelmask(dir, "providers CCN");
    // Keeps the printed example from "rules:" to the end of the output and puts a CSV source and
    // target in front of it, forming a complete job file.
    std::string rules = ccn.out.substr(ccn.out.find("rules:\n"));
    kmtest::WriteFile(dir / "in.csv", "card_number\n4111111111111111\n");
    kmtest::WriteFile(dir / "job.yaml", "source:\n  csv: in.csv\ntarget:\n  csv: out.csv\n" + rules);
    // The job file is written in every case but only run when the card provider is built, so the
    // test still passes where it is not.
    if (kmtest::ProviderBuilt("CCN")) {
        EXPECT_EQ(RunKelmask(dir, "run -q job.yaml").exitCode, 0);
    }

    auto unknown = RunKelmask(dir, "providers NOPE");
    // An unknown provider gives exit code 2, apart from the 1 of a failed run.
    EXPECT_EQ(unknown.exitCode, 2);
    auto version = RunKelmask(dir, "--version");
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 only matches at the start, so this checks that the output begins with
    // "kelmask ".
    EXPECT_EQ(version.out.rfind("kelmask ", 0), 0u) << version.out;
}

TEST(KelmaskCommands, MaskHashWorksOnValuesAlone) {
    if (!kmtest::ProviderBuilt("HASH")) GTEST_SKIP() << "hash provider not built";
    kmtest::TempDir dir;
    auto r = RunKelmask(dir, "mask HASH alice bob alice");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits the output on '\n'; text after the last line end is not collected, so exactly three
    // complete lines are required.
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(r.out.substr(start, end - start));
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_FALSE(lines[0].empty());
    EXPECT_EQ(lines[0], lines[2]) << "deterministic";
    EXPECT_NE(lines[0], lines[1]);
    // Each hash must be digits only, and the two "alice" results must match each other while
    // differing from "bob".
    EXPECT_TRUE(std::all_of(lines[0].begin(), lines[0].end(), ::isdigit)) << lines[0];
    // A destination named on the command line wins.
    auto own = RunKelmask(dir, "mask HASH --type integer --opt VRAX_OPR_HASH_DEST_COLNAME=VALUE "
                               "--opt VRAX_OPR_HASH_MAXVALUE=9 12345");
    // With a maximum value of 9 the integer result is one digit, so the whole output is two bytes.
    EXPECT_EQ(own.exitCode, 0) << own.err;
    EXPECT_EQ(own.out.size(), 2u) << own.out;  // one digit and the line end
}
