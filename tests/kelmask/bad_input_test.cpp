// Bad input that must be refused or handled soundly: odd delimiters, NUL
// bytes, oversized headers, repeated keys, unknown methods, special and
// linked targets, signals; and what messages show of the values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "csv_io.h"
#include "job.h"
#include "km_test_util.h"
#include "report.h"

using namespace kelmask;
using kmtest::RunKelmask;

namespace {

// Tests of how kelmask refuses or handles bad input. Some call library code directly: CsvReader
// through this helper, ParseJob and ShownValue. Run-level tests write job.yaml and in.csv into a
// TempDir, run the binary through RunKelmask or fork/exec, and check the exit code, standard error
// and the files left behind. The exit codes expected here are 0 on success, 1 for row errors, 3
// when the target is the source, 4 when check finds refused rows, 5 for refused headers, and 130
// or 128 plus the signal number when the run is ended by a signal. This helper reads records until
// Next returns false or sets an error.
std::vector<TextRow> ReadCsv(const std::string &text, char delimiter, std::string *error) {
    kmtest::TempDir dir;
    kmtest::WriteFile(dir / "in.csv", text);
    std::FILE *f = std::fopen((dir / "in.csv").c_str(), "rb");
    CsvReader reader(f, delimiter);
    std::vector<TextRow> rows;
    TextRow row;
    while (reader.Next(&row, error) && error->empty()) rows.push_back(row);
    std::fclose(f);
    return rows;
}

std::string JobWith(const std::string &sourceExtra, const std::string &ruleExtra = "") {
    return "source:\n  csv: in.csv\n" + sourceExtra + "target:\n  csv: out.csv\nrules:\n  - provider: CCN\n"
           "    column: card\n" + ruleExtra;
}

}  // namespace

// Bytes above 0x7F would be negative if read as signed char, and each must still split "1" from
// "2". The last record has no line break, yet it still gives its two fields.
TEST(CsvBadInput, DelimiterBytesAreComparedUnsignedAndEndOfInputEndsTheRecord) {
    // Every byte value a reader may be given, the last record without a line break.
    const int kDelimiters[] = {',', '\t', ';', '|', 0x7F, 0x80, 0xFE, 0xFF};
    for (int d : kDelimiters) {
        char delimiter = static_cast<char>(d);
        std::string text = std::string("a") + delimiter + "b\n1" + delimiter + "2";
        std::string error;
        auto rows = ReadCsv(text, delimiter, &error);
        ASSERT_TRUE(error.empty()) << d << ": " << error;
        ASSERT_EQ(rows.size(), 2u) << d;
        ASSERT_EQ(rows[1].size(), 2u) << d;
        EXPECT_EQ(*rows[1][0], "1") << d;
        EXPECT_EQ(*rows[1][1], "2") << d;
    }
}

// A delimiter may be quoted, escaped or given as "tab". Non-ASCII bytes (raw or escaped), a double
// quote, a newline and two characters are all refused, and the message names source.delimiter.
TEST(JobBadInput, DelimiterMustBeOneAsciiCharacter) {
    struct Case {
        std::string delimiter;
        bool accepted;
    } cases[] = {
        {"';'", true}, {"tab", true}, {"'\\t'", true}, {"\"|\"", true},
        {"\"\\xFF\"", false}, {"\xFF", false}, {"\"\\xE9\"", false}, {"\xC3\xA9", false}, {"'\"'", false},
        {"\"\\n\"", false}, {"';;'", false},
    };
    for (const Case &c : cases) {
        std::string text = JobWith("  delimiter: " + c.delimiter + "\n");
        if (c.accepted) {
            EXPECT_NO_THROW(ParseJob(text, "job.yaml")) << c.delimiter;
            continue;
        }
        try {
            ParseJob(text, "job.yaml");
            ADD_FAILURE() << "accepted delimiter " << c.delimiter;
        } catch (const JobError &e) {
            EXPECT_NE(std::string(e.what()).find("source.delimiter"), std::string::npos) << e.what();
        }
    }
}

// The key is repeated at the top level, inside a flow mapping, inside a rule and inside operands.
// Each message gives the file, the line of the second key and "given twice".
TEST(JobBadInput, RepeatedKeysAreRefusedWithTheirLine) {
    struct Case {
        std::string text;
        std::string where;
    } cases[] = {
        {"source: {csv: a.csv}\ntarget: {csv: b.csv}\ntarget: {csv: c.csv}\nrules: []\n", "job.yaml:3: key 'target'"},
        {"source: {csv: a.csv, csv: b.csv}\ntarget: {csv: c.csv}\nrules: []\n", "job.yaml:1: key 'csv'"},
        {"source: {csv: a.csv}\ntarget: {csv: b.csv}\nrules:\n  - provider: CCN\n    column: card\n    column: other\n",
         "job.yaml:6: key 'column'"},
        {"source: {csv: a.csv}\ntarget: {csv: b.csv}\nrules:\n  - provider: CCN\n    column: card\n    operands:\n"
         "      VRAX_OPR_CCN_FLAGS: 1\n      VRAX_OPR_CCN_FLAGS: 2\n",
         "job.yaml:8: key 'VRAX_OPR_CCN_FLAGS'"},
    };
    for (const Case &c : cases) {
        try {
            ParseJob(c.text, "job.yaml");
            ADD_FAILURE() << "accepted:\n" << c.text;
        } catch (const JobError &e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("given twice"), std::string::npos) << e.what();
        }
    }
}

TEST(JobBadInput, MethodMustBeOneTheProvidersKnow) {
    struct Case {
        std::string method;
        int32_t expected;  // 0: refused
    } cases[] = {
        {"mask", VRAX_METHOD_MASK}, {"RANDOM", VRAX_METHOD_RANDOM}, {"0x1408", VRAX_METHOD_DEFAULT},
        {"5126", VRAX_METHOD_MASK}, {"65535", 0}, {"0", 0}, {"-1", 0}, {"0x1409", 0},
    };
    for (const Case &c : cases) {
        std::string text = JobWith("", "    method: " + c.method + "\n");
        if (c.expected != 0) {
            EXPECT_EQ(ParseJob(text, "job.yaml").rules[0].method, c.expected) << c.method;
            continue;
        }
        try {
            ParseJob(text, "job.yaml");
            ADD_FAILURE() << "accepted method " << c.method;
        } catch (const JobError &e) {
            EXPECT_NE(std::string(e.what()).find("job.yaml:8: key 'rules[0].method'"), std::string::npos) << e.what();
        }
    }
}

namespace {

class BadInputRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Every run test needs the CCN provider and is skipped when it is not built.
        if (!kmtest::ProviderBuilt("CCN")) GTEST_SKIP() << "credit card provider not built";
    }
    // A job from `source` to `target` masking column card.
    void Job(const std::string &source, const std::string &target, const std::string &extra = "") {
        // The source and target are inserted as given, so a caller that wants '-' must quote it
        // itself.
        kmtest::WriteFile(dir_ / "job.yaml", "source:\n  csv: " + source + "\ntarget:\n  csv: " + target +
                                                 "\nrules:\n  - provider: CCN\n    column: card\n" + extra);
    }
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir_.Path()))
            if (entry.path().filename().string()[0] != '.') names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    kmtest::TempDir dir_;
};

// Builds a header whose names are padded with 'x' to nameLength. For example, Header(2, 3) gives
// "c0x,c1x". Names already at least that long are left as they are.
std::string Header(size_t columns, size_t nameLength) {
    std::string h;
    for (size_t i = 0; i < columns; ++i) {
        std::string name = "c" + std::to_string(i);
        if (name.size() < nameLength) name += std::string(nameLength - name.size(), 'x');
        h += (i ? "," : "") + name;
    }
    return h;
}

}  // namespace

// The header starts with "card", so each count is one more: 40000 names report 40001 columns. A
// long name is shown by its leading characters and "...". Both check and run must exit 5, and no
// out.csv may appear.
TEST_F(BadInputRun, OversizedHeadersAreRefusedNamingTheFileAndColumn) {
    struct Case {
        std::string header;
        std::string message;
    } cases[] = {
        {"card," + Header(1, 300), "in.csv: column 2 ('c0xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...') has a name of 300 characters"},
        {"card," + std::string(256, 'n'), "in.csv: column 2"},
        {"card," + Header(40000, 1), "in.csv: 40001 columns; at most 32767"},
        // Refused at once, by count, not after comparing every pair of names.
        {"card," + Header(100000, 1), "in.csv: 100001 columns; at most 32767"},
        {"card,a,b,A", "in.csv: columns 2 and 4 are both named 'A'"},
    };
    for (const Case &c : cases) {
        kmtest::WriteFile(dir_ / "in.csv", c.header + "\n");
        Job("in.csv", "out.csv");
        for (const char *command : {"check", "run"}) {
            auto r = RunKelmask(dir_, std::string(command) + " job.yaml");
            EXPECT_EQ(r.exitCode, 5) << command << " " << c.message << "\n" << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << command << "\n" << r.err.substr(0, 500);
        }
        EXPECT_FALSE(kmtest::Exists(dir_ / "out.csv"));
    }
    // 255 characters is the longest name that fits.
    kmtest::WriteFile(dir_ / "in.csv", "card," + std::string(255, 'n') + "\n4111111111111111,x\n");
    EXPECT_EQ(RunKelmask(dir_, "run job.yaml").exitCode, 0);
}

TEST_F(BadInputRun, NulByteInAFieldIsAnErrorOfItsRowAndColumn) {
    static const char kText[] = "id,card\n1,4111111111111111\n2,4111111111111111\0" "999\n3,5500000000000004\n";
    // The text holds a NUL byte, so its length comes from sizeof minus the final terminator, not
    // strlen, which would stop at the NUL.
    kmtest::WriteFile(dir_ / "in.csv", std::string(kText, sizeof kText - 1));
    Job("in.csv", "out.csv");
    auto r = RunKelmask(dir_, "run job.yaml");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("row 2, column card: value holds a NUL byte; written as NULL"), std::string::npos) << r.err;
    std::string out = kmtest::ReadFile(dir_ / "out.csv");
    // The NUL field is written as an empty field, the form NULL takes here, and no NUL reaches the
    // output.
    EXPECT_NE(out.find("\n2,\n"), std::string::npos) << out;  // NULL, never a cut value
    EXPECT_EQ(out.find('\0'), std::string::npos);
}

// Text is checked field by field wherever a record holds a byte that is not
// plain ASCII, in a column a rule touches (card) or not (name); the other
// fields of such a record, and valid UTF-8, are written as they were.
TEST_F(BadInputRun, InvalidTextIsAnErrorOfItsRowAndColumnWhereverItIs) {
    // Row 1 is valid UTF-8, row 2 has a bad byte in name, and row 3 has one in card. Row 4 is a
    // quoted field with a comma and doubled quotes. Only rows 2 and 3 report errors, and rows 1
    // and 4 are written byte for byte.
    kmtest::WriteFile(dir_ / "in.csv", "id,name,card\n"
                                       "1,Zo\xc3\xab,4111111111111111\n"
                                       "2,\xff,4111111111111111\n"
                                       "3,Ann,41111111\xfe" "11111111\n"
                                       "4,\"caf\xc3\xa9, \"\"x\"\"\",5500000000000004\n");
    Job("in.csv", "out.csv");
    auto r = RunKelmask(dir_, "run job.yaml");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("row 2, column name: value is not valid UTF-8; written as NULL"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("row 3, column card: value is not valid UTF-8; written as NULL"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("row 1,"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("row 4,"), std::string::npos) << r.err;
    std::string out = kmtest::ReadFile(dir_ / "out.csv");
    EXPECT_NE(out.find("\n1,Zo\xc3\xab,"), std::string::npos) << out;
    EXPECT_NE(out.find("\n2,,"), std::string::npos) << out;
    EXPECT_NE(out.find("\n3,Ann,\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n4,\"caf\xc3\xa9, \"\"x\"\"\","), std::string::npos) << out;
}

// COL rewrites a number's exponent digits too; a result beyond what a
// double holds fails its conversion back, and the message says so.
TEST_F(BadInputRun, ResultsThatDoNotFitTheirNumericTypeAreNamedAsSuch) {
    kmtest::WriteFile(dir_ / "in.csv", "x\n1e300\n1.5\n");
    // Column x is declared double, and the FREELEN mask on 1e300 gives a number too large to
    // convert back. Row 1 therefore becomes NULL, so the output starts with "x\n\n", and the
    // message is error -1's own text.
    kmtest::WriteFile(dir_ / "job.yaml", "source:\n  csv: in.csv\n  columns:\n    x: double\ntarget:\n  csv: out.csv\n"
                                         "rules:\n  - provider: COL\n    column: x\n    operands:\n"
                                         "      VRAX_OPR_COL_MASK: VRAX_COL_MASK_FREELEN\n");
    auto r = RunKelmask(dir_, "run job.yaml");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("row 1, column x: error -1 (the value could not be converted to or from the column's type)"),
              std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no catalogue entry"), std::string::npos) << r.err;
    EXPECT_EQ(kmtest::ReadFile(dir_ / "out.csv").rfind("x\n\n", 0), 0u);  // NULL for row 1, row 2 masked
}

TEST_F(BadInputRun, SourceFileIsNeverItsOwnTarget) {
    const std::string original = "card\n4111111111111111\n";
    struct Case {
        std::string source, target;
    } cases[] = {
        {"in.csv", "in.csv"}, {"in.csv", "./in.csv"}, {"in.csv", "sub/../in.csv"},
        {"in.csv", "hard.csv"}, {"in.csv", "soft.csv"}, {"'-'", ".stdin"},  // standard input is .stdin
    };
    // The sub folder must exist for "sub/../in.csv" to resolve to in.csv.
    std::filesystem::create_directory(dir_ / "sub");
    for (const Case &c : cases) {
        kmtest::WriteFile(dir_ / "in.csv", original);
        // The links are removed before they are made again, because create_hard_link and
        // create_symlink fail when the name exists.
        std::filesystem::remove(dir_ / "hard.csv");
        std::filesystem::remove(dir_ / "soft.csv");
        std::filesystem::create_hard_link(dir_ / "in.csv", dir_ / "hard.csv");
        std::filesystem::create_symlink("in.csv", dir_ / "soft.csv");
        Job(c.source, c.target);
        for (const char *command : {"check", "run"}) {
            auto r = RunKelmask(dir_, std::string(command) + " job.yaml", original);
            EXPECT_EQ(r.exitCode, 3) << command << " " << c.target << "\n" << r.err;
            EXPECT_NE(r.err.find("job.yaml:4: key 'target.csv': the target is the source file"), std::string::npos)
                << r.err;
            EXPECT_EQ(kmtest::ReadFile(dir_ / ".stdin"), original);
        }
        EXPECT_EQ(kmtest::ReadFile(dir_ / "in.csv"), original) << c.target;
    }
}

TEST_F(BadInputRun, SpecialAndLinkedTargetsAreWrittenWhereTheyAre) {
    kmtest::WriteFile(dir_ / "in.csv", "card\n4111111111111111\n");
    // A pipe: written into, not replaced. Its reader is open before the run.
    ASSERT_EQ(mkfifo((dir_ / "pipe.csv").c_str(), 0600), 0);
    // Opening the reader with O_NONBLOCK returns at once without a writer. Because the reader is
    // open, kelmask's open for writing finds it. After the run, lstat shows the path is still a
    // FIFO, so it was written into, not replaced.
    int reader = open((dir_ / "pipe.csv").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Job("in.csv", "pipe.csv");
    auto r = RunKelmask(dir_, "run job.yaml");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    char buffer[4096];
    ssize_t n = read(reader, buffer, sizeof buffer);
    close(reader);
    EXPECT_TRUE(n > 0 && std::string(buffer, static_cast<size_t>(n)).rfind("card\n", 0) == 0) << n;
    struct stat st {};
    ASSERT_EQ(lstat((dir_ / "pipe.csv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A device.
    Job("in.csv", "/dev/null");
    EXPECT_EQ(RunKelmask(dir_, "run job.yaml").exitCode, 0);

    // Links (to an existing file, to one not there yet, through a link): the
    // file they lead to gets the rows, the links stay links.
    std::filesystem::create_directory(dir_ / "real");
    kmtest::WriteFile(dir_ / "real/old.csv", "previous\n");
    std::filesystem::create_symlink("real/old.csv", dir_ / "to_old.csv");
    std::filesystem::create_symlink("real/new.csv", dir_ / "to_new.csv");
    std::filesystem::create_symlink("to_old.csv", dir_ / "to_link.csv");
    // The three links lead to an existing file, a file not there yet, and another link. Each must
    // stay a symlink, and the file it reaches must hold the header and no unmasked card.
    // Afterwards real/ holds no leftover ".kelmask-" files.
    for (std::string link : {"to_old.csv", "to_new.csv", "to_link.csv"}) {
        Job("in.csv", link);
        auto run = RunKelmask(dir_, "run job.yaml");
        EXPECT_EQ(run.exitCode, 0) << link << run.err;
        EXPECT_TRUE(std::filesystem::is_symlink(dir_ / link)) << link;
        EXPECT_EQ(kmtest::ReadFile(dir_ / link).rfind("card\n", 0), 0u) << link;
        EXPECT_EQ(kmtest::ReadFile(dir_ / link).find("4111111111111111"), std::string::npos) << link;
    }
    EXPECT_EQ(kmtest::ReadFile(dir_ / "real/old.csv"), kmtest::ReadFile(dir_ / "real/new.csv"));
    for (const auto &entry : std::filesystem::directory_iterator(dir_ / "real"))
        EXPECT_EQ(entry.path().filename().string().find(".kelmask-"), std::string::npos);
}

namespace {

// Starts kelmask in `dir` with the given standard input and output; standard
// error goes to dir/.stderr. Returns the process id.
pid_t StartKelmask(const kmtest::TempDir &dir, std::vector<std::string> args, int in, int out) {
    // The child moves into dir, sends standard error to .stderr and execs the binary. It exits 127
    // if chdir or execv fails. args is taken by value so a.data() gives the writable char pointers
    // execv needs.
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.Path().c_str()) != 0) _exit(127);
        int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char *> argv{const_cast<char *>(KELMASK_BIN)};
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(KELMASK_BIN, argv.data());
        _exit(127);
    }
    return pid;
}

int ExitCodeOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal gives 128 plus its number; anything else gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Waits until the process holds a file under `folder` open.
void AwaitOpenFileUnder(pid_t pid, const std::string &folder) {
    // Polls the process's /proc fd links every 2 ms with no time limit. Paths holding "/." are
    // skipped, which leaves out dot files such as .stderr.
    for (;;) {
        std::error_code ec;
        for (const auto &fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
            std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
            if (!ec && target.rfind(folder + "/", 0) == 0 && target.find("/.") == std::string::npos) return;
        }
        usleep(2000);
    }
}

}  // namespace

TEST_F(BadInputRun, TerminatedWhileBlockedWritingToAPipeExits130) {
    std::string rows = "card\n";
    // 20000 rows produce more output than the pipe holds.
    for (int i = 0; i < 20000; ++i) rows += "4111111111111111\n";
    kmtest::WriteFile(dir_ / "in.csv", rows);
    Job("in.csv", "'-'");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    int in = open("/dev/null", O_RDONLY);
    pid_t pid = StartKelmask(dir_, {"run", "--quiet", "job.yaml"}, in, out[1]);
    close(in);
    close(out[1]);
    // Nobody reads: once the pipe is full, kelmask is blocked in a write.
    int capacity = fcntl(out[0], F_GETPIPE_SZ);
    for (int queued = 0; queued < capacity;) {
        usleep(2000);
        ASSERT_EQ(ioctl(out[0], FIONREAD, &queued), 0);
    }
    kill(pid, SIGTERM);
    char buffer[65536];
    while (read(out[0], buffer, sizeof buffer) > 0) {
    }
    close(out[0]);
    EXPECT_EQ(ExitCodeOf(pid), 130) << kmtest::ReadFile(dir_ / ".stderr");
    EXPECT_NE(kmtest::ReadFile(dir_ / ".stderr").find("interrupted"), std::string::npos);
}

TEST_F(BadInputRun, KilledRunLeavesNoFileBehind) {
    Job("'-'", "out.csv");
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    int none = open("/dev/null", O_WRONLY);
    pid_t pid = StartKelmask(dir_, {"run", "--quiet", "job.yaml"}, in[0], none);
    close(in[0]);
    close(none);
    std::string rows = "card\n4111111111111111\n";
    // The write end stays open, so after the header and one row the run waits for more input.
    // SIGKILL then ends it with no chance to clean up, yet only job.yaml may remain.
    ASSERT_EQ(write(in[1], rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
    // The target's temporary file is open once the header is read; the run
    // then waits for more rows.
    AwaitOpenFileUnder(pid, dir_.Path());
    kill(pid, SIGKILL);
    close(in[1]);
    EXPECT_EQ(ExitCodeOf(pid), 128 + SIGKILL);
    EXPECT_EQ(Listing(), std::vector<std::string>{"job.yaml"});
}

TEST_F(BadInputRun, CheckServesATrialRowSoRefusedRowSetsShowBeforeARun) {
    if (!kmtest::ProviderBuilt("NID")) GTEST_SKIP() << "national identifier provider not built";
    kmtest::WriteFile(dir_ / "in.csv", "ssn\n123-45-6789\n");
    struct Case {
        std::string country;
        int exitCode;
    } cases[] = {{"US", 0}, {"ZZ", 4}, {"''", 4}};
    for (const Case &c : cases) {
        kmtest::WriteFile(dir_ / "job.yaml", "source: {csv: in.csv}\ntarget: {csv: out.csv}\nrules:\n"
                                             "  - provider: NID\n    column: ssn\n    operands:\n"
                                             "      VRAX_OPR_SWITCH_LITERAL: " + c.country + "\n");
        auto r = RunKelmask(dir_, "check job.yaml");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.country << "\n" << r.err;
        if (c.exitCode != 0) {
            EXPECT_NE(r.err.find("job.yaml:4: rule 'rule 1' (NID, column ssn): the provider refuses rows"),
                      std::string::npos) << r.err;
        }
        EXPECT_FALSE(kmtest::Exists(dir_ / "out.csv"));
    }
}

// Values of up to three characters become all stars. Longer ones keep their first and last
// characters, counted as characters, not bytes. At 41 characters the middle is cut to "*...*" and
// the length is added.
TEST(ShownValues, ShortenedAndMaskedUnlessAskedFor) {
    struct Case {
        std::string value, shown;
    } cases[] = {
        {"", ""}, {"7", "*"}, {"abc", "***"}, {"41111", "4***1"}, {"zwei", "z**i"},
        {"\xC3\xA9t\xC3\xA9s", "\xC3\xA9**s"},  // characters, not bytes
        {std::string(40, '9') + "x", "9*...*x (41 characters)"},
    };
    for (const Case &c : cases) EXPECT_EQ(ShownValue(c.value), c.shown) << c.value;
    ShowValues(true);
    for (const Case &c : cases) EXPECT_EQ(ShownValue(c.value), c.value);
    // ShowValues is global state, so it is switched back off for the other tests.
    ShowValues(false);
}

TEST_F(BadInputRun, MessagesShowSourceValuesMaskedByDefault) {
    kmtest::WriteFile(dir_ / "in.csv", "id,card\nzwei,41111\n");
    // id is declared integer, so "zwei" fails as a row error. The message shows it masked, as is
    // the card value "41111", unless --show-values is given.
    kmtest::WriteFile(dir_ / "job.yaml", "source:\n  csv: in.csv\n  columns: {id: integer}\ntarget: {csv: out.csv}\n"
                                         "rules:\n  - provider: CCN\n    column: card\n");
    auto masked = RunKelmask(dir_, "run job.yaml");
    EXPECT_EQ(masked.exitCode, 1) << masked.err;
    EXPECT_NE(masked.err.find("row 1, column id: 'z**i' is not an integer"), std::string::npos) << masked.err;
    EXPECT_NE(masked.err.find("4***1"), std::string::npos) << masked.err;
    EXPECT_EQ(masked.err.find("zwei"), std::string::npos) << masked.err;
    EXPECT_EQ(masked.err.find("41111"), std::string::npos) << masked.err;
    auto shown = RunKelmask(dir_, "run --show-values job.yaml");
    EXPECT_EQ(shown.exitCode, 1) << shown.err;
    EXPECT_NE(shown.err.find("'zwei' is not an integer"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("41111"), std::string::npos) << shown.err;
}
