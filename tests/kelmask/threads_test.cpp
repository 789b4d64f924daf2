// Runs with several worker threads: the same bytes and the same messages as
// one thread for deterministic rules, stops and interrupts that leave the
// target as it was, and batches bounded by bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <regex>

#include "batch_runner.h"
#include "exit_codes.h"
#include "job.h"
#include "km_test_util.h"

using kmtest::RunKelmask;

namespace {

// A customers file with a few faults: short card numbers, impossible dates,
// records with a field missing, NULLs.
std::string Customers(int rows) {
    std::string csv = "id,card,ssn,email,birth,note\n";
    uint32_t seed = 12345;
    auto next = [&](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int i = 1; i <= rows; ++i) {
        std::string card = "4";
        for (int k = 0; k < 14; ++k) card += static_cast<char>('0' + next(10));
        int sum = 0;
        for (size_t k = 0; k < card.size(); ++k) {
            int d = card[card.size() - 1 - k] - '0';
            if (k % 2 == 0) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
            sum += d;
        }
        card += static_cast<char>('0' + (10 - sum % 10) % 10);
        if (i % 97 == 0) card = "12";
        if (i % 101 == 0) card.clear();
        char ssn[16], birth[16];
        std::snprintf(ssn, sizeof ssn, "%03u-%02u-%04u", 1 + next(600), 1 + next(98), 1 + next(9998));
        std::snprintf(birth, sizeof birth, "%04u-%02u-%02u", 1940 + next(60), i % 89 == 0 ? 13 : 1 + next(12),
                      1 + next(28));
        std::string line = std::to_string(i) + "," + card + "," + ssn + ",user" + std::to_string(next(100000)) +
                           "@example.com," + birth + ",note " + std::to_string(next(1000000)) + " call back";
        if (i % 211 == 0) line = std::to_string(i) + "," + card;
        csv += line + "\n";
    }
    return csv;
}

const char *kRules =
    "rules:\n"
    "  - {name: cards, provider: CCN, column: card}\n"
    "  - name: ssn\n    provider: NID\n    column: ssn\n    operands: {VRAX_OPR_SWITCH_LITERAL: US}\n"
    "  - name: email\n    provider: EML\n    column: email\n    operands: {VRAX_OPR_EML_FLAGS: VRAX_EML_FLAG_MASK}\n"
    "  - name: birth\n    provider: AGE\n    column: birth\n    operands: {VRAX_OPR_AGE_DAYS: -30}\n"
    "  - name: notes\n    provider: COL\n    column: note\n"
    "    operands: {VRAX_OPR_COL_MASK: VRAX_COL_MASK_FREELEN, VRAX_OPR_COL_SEED: threads}\n"
    "  - name: ids\n    provider: HASH\n    column: id\n"
    "    operands: {VRAX_OPR_HASH_DEST_COLNAME: id, VRAX_OPR_HASH_MAXVALUE: 99999}\n";

std::string Job(const std::string &extra) {
    return "source:\n  csv: in.csv\n  columns: {id: integer, birth: date}\ntarget:\n  csv: out.csv\n" + extra + kRules;
}

// Standard error without the run's speed, which differs from run to run.
std::string Messages(const std::string &err) {
    return std::regex_replace(err, std::regex(" in [0-9:]+ \\([0-9]+ rows/s\\)"), "");
}

class KelmaskThreads : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *p : {"CCN", "NID", "EML", "AGE", "COL", "HASH"})
            if (!kmtest::ProviderBuilt(p)) GTEST_SKIP() << p << " provider not built";
    }
    kmtest::TempDir dir_;
};

}  // namespace

TEST_F(KelmaskThreads, DeterministicRulesGiveTheSameBytesAndMessagesForAnyThreadCount) {
    kmtest::WriteFile(dir_ / "in.csv", Customers(3000));
    kmtest::WriteFile(dir_ / "job.yaml", Job("batch_size: 7\n"));  // many small batches, out of order between workers
    auto one = RunKelmask(dir_, "run --max-errors 0 --threads 1 job.yaml");
    ASSERT_EQ(one.exitCode, 1) << one.err;  // rows with faults failed, the rest were written
    std::string expected = kmtest::ReadFile(dir_ / "out.csv");
    EXPECT_NE(one.err.find("row 97, column card"), std::string::npos) << one.err;
    EXPECT_TRUE(std::regex_search(one.err, std::regex("row 89, column birth: '[^']*' is not a date"))) << one.err;
    EXPECT_NE(one.err.find("row 211: line 212 has 2 fields"), std::string::npos) << one.err;
    for (int threads : {2, 3, 8}) {
        auto many = RunKelmask(dir_, "run --max-errors 0 --threads " + std::to_string(threads) + " job.yaml");
        EXPECT_EQ(many.exitCode, 1) << threads << " threads: " << many.err;
        EXPECT_EQ(kmtest::ReadFile(dir_ / "out.csv"), expected) << threads << " threads";
        // Row errors by row and column, per-rule counts: told alike and in the same order.
        EXPECT_EQ(Messages(many.err), Messages(one.err)) << threads << " threads";
    }
}

TEST_F(KelmaskThreads, StopsAcrossWorkersWhereOneThreadStops) {
    struct Case {
        const char *settings;
        bool dateColumn;  // with it, row 89 holds an invalid date
        const char *message;
    } cases[] = {
        {"on_error: abort\n", true, "row 89, column birth is invalid; the job stops and the target is left as it was"},
        {"on_error: abort\n", false, "rule 'cards' (CCN, column card): a row failed (on_error: abort)"},
        {"", true, "rule 'cards' (CCN, column card): 3 rows failed, reaching the rule's error_limit of 3"},
    };
    kmtest::WriteFile(dir_ / "in.csv", Customers(1000));
    for (const Case &c : cases) {
        std::string job = Job(std::string("batch_size: 5\n") + c.settings);
        if (!*c.settings) job = std::regex_replace(job, std::regex("column: card\\}"), "column: card, error_limit: 3}");
        if (!c.dateColumn) {
            job = std::regex_replace(job, std::regex(", birth: date"), "");
            job = std::regex_replace(job, std::regex("  - name: birth\n.*\n.*\n.*AGE_DAYS.*\n"), "");
        }
        kmtest::WriteFile(dir_ / "job.yaml", job);
        std::string first;
        for (int threads : {1, 4}) {
            kmtest::WriteFile(dir_ / "out.csv", "previous\n");
            auto r = RunKelmask(dir_, "run --threads " + std::to_string(threads) + " job.yaml");
            EXPECT_EQ(r.exitCode, kelmask::kExitAborted) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << threads << " threads: " << r.err;
            EXPECT_EQ(kmtest::ReadFile(dir_ / "out.csv"), "previous\n");
            if (threads == 1) first = r.err;
            else EXPECT_EQ(r.err, first);
        }
    }
}

// Ctrl-C while one worker waits for input and the others wait for their turn to read.
TEST_F(KelmaskThreads, InterruptWithSeveralThreadsLeavesTheTargetAsItWas) {
    kmtest::WriteFile(dir_ / "out.csv", "previous\n");
    kmtest::WriteFile(dir_ / "job.yaml",
                      "source:\n  csv: \"-\"\n  columns: {id: integer, birth: date}\ntarget:\n  csv: out.csv\n"
                      "batch_size: 3\n" + std::string(kRules));
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(input[0], STDIN_FILENO);
        close(input[0]);
        close(input[1]);
        if (chdir(dir_.Path().c_str()) != 0) _exit(99);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        execl(KELMASK_BIN, KELMASK_BIN, "run", "--threads", "3", "job.yaml", static_cast<char *>(nullptr));
        _exit(98);
    }
    close(input[0]);
    std::string rows = Customers(20);
    ASSERT_EQ(write(input[1], rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
    // The workers are running (the process has its calling thread and three
    // worker threads) once the rules have started; the input stays open.
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (int wait = 0; wait < 3000; ++wait) {
        std::error_code ec;
        auto count = std::distance(std::filesystem::directory_iterator(tasks, ec), std::filesystem::directory_iterator());
        if (!ec && count >= 4) break;
        usleep(10000);
    }
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    close(input[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kelmask::kExitInterrupted);
    EXPECT_EQ(kmtest::ReadFile(dir_ / "out.csv"), "previous\n");
    for (const auto &entry : std::filesystem::directory_iterator(dir_.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".kelmask-"), std::string::npos);
}

namespace {

// Rows from memory; counts what was handed out, and fails at row `failAt`
// (0: never). Workers take turns reading it, the writing one looks at the
// count: atomic.
class CountingSource : public kelmask::RowSource {
public:
    CountingSource(long rows, size_t width, long failAt = 0) : rows_(rows), failAt_(failAt), value_(width, 'x') {
        kelmask::ColumnInfo c;
        c.name = "text";
        c.type.code = KEL_DT_CHARZ;
        c.type.length = kelmask::kDefaultTextLength;
        columns_.push_back(c);
    }
    bool Next(kelmask::TextRow *row, std::string *) override {
        if (read_ == rows_) return false;
        if (++read_ == failAt_) throw kelmask::IoError("memory: the connection was lost");
        *row = {value_};
        return true;
    }
    std::string Describe() const override { return "memory"; }
    std::atomic<long> read_{0};

private:
    long rows_, failAt_;
    std::string value_;
};

// Notes how many rows the source had handed out when the first row arrived.
class FirstWriteTarget : public kelmask::RowTarget {
public:
    explicit FirstWriteTarget(const CountingSource &source, long *readAtFirstWrite, long *written)
        : source_(source), readAtFirstWrite_(readAtFirstWrite), written_(written) {}
    void Begin(const std::vector<kelmask::ColumnInfo> &) override {}
    void Write(const kelmask::TextRow &) override {
        if ((*written_)++ == 0) *readAtFirstWrite_ = source_.read_;
    }
    void Commit() override {}
    std::string Describe() const override { return "memory"; }

private:
    const CountingSource &source_;
    long *readAtFirstWrite_, *written_;
};

// A connection a source and a target share, which serves one thread at a
// time: notes when two threads use it at once.
struct OneThreadConnection {
    std::atomic<int> users{0};
    std::atomic<bool> overlapped{false};
    void Use() {
        if (users.fetch_add(1) != 0) overlapped = true;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        users.fetch_sub(1);
    }
};

class SharedConnectionSource : public CountingSource {
public:
    SharedConnectionSource(long rows, OneThreadConnection &connection) : CountingSource(rows, 8), connection_(connection) {}
    bool Next(kelmask::TextRow *row, std::string *error) override {
        connection_.Use();
        return CountingSource::Next(row, error);
    }
    const void *Connection() const override { return &connection_; }

private:
    OneThreadConnection &connection_;
};

class SharedConnectionTarget : public kelmask::RowTarget {
public:
    explicit SharedConnectionTarget(OneThreadConnection &connection, long *written)
        : connection_(connection), written_(written) {}
    void Begin(const std::vector<kelmask::ColumnInfo> &) override {}
    void Write(const kelmask::TextRow &) override {
        connection_.Use();
        ++*written_;
    }
    void Commit() override {}
    std::string Describe() const override { return "memory"; }
    const void *Connection() const override { return &connection_; }

private:
    OneThreadConnection &connection_;
    long *written_;
};

}  // namespace

// A source and a target in one database share its connection: with several
// workers, the one reading and the one writing take turns on it.
TEST(KelmaskThreadsConnection, ASharedConnectionServesOneThreadAtATime) {
    kelmask::Job job = kelmask::ParseJob("source: {csv: in.csv}\ntarget: {csv: out.csv}\nbatch_size: 10\nrules: []\n",
                                         "job.yaml");
    OneThreadConnection connection;
    SharedConnectionSource source(1500, connection);
    long written = 0;
    kelmask::RunOptions options;
    options.quiet = true;
    options.threads = 3;
    int rc = kelmask::RunJobWith(job, options, source, std::make_unique<SharedConnectionTarget>(connection, &written));
    EXPECT_EQ(rc, kelmask::kExitOk);
    EXPECT_EQ(written, 1500);
    EXPECT_FALSE(connection.overlapped);
}

TEST(KelmaskBatches, ABatchEndsAtItsByteBoundWhateverItsRowCount) {
    kelmask::Job job = kelmask::ParseJob("source: {csv: in.csv}\ntarget: {csv: out.csv}\nbatch_size: 1000000\nrules: []\n",
                                         "job.yaml");
    struct Case {
        int threads;
        size_t batchBytes;
    } cases[] = {{1, 256 * 1024}, {2, 256 * 1024}, {1, kelmask::kDefaultBatchBytes}};
    for (const Case &c : cases) {
        const long rows = 20000;
        CountingSource source(rows, 1000);  // about 4 KB a row in a batch: input, native and output text
        long readAtFirstWrite = 0, written = 0;
        kelmask::RunOptions options;
        options.quiet = true;
        options.threads = c.threads;
        options.batchBytes = c.batchBytes;
        int rc = kelmask::RunJobWith(job, options, source,
                                     std::make_unique<FirstWriteTarget>(source, &readAtFirstWrite, &written));
        ASSERT_EQ(rc, kelmask::kExitOk);
        EXPECT_EQ(written, rows);
        // The first batch was written long before the source was read through:
        // one batch ends near the byte bound; at most 2 per worker and five
        // more are read ahead.
        long perBatch = static_cast<long>(c.batchBytes / 3000) + 1;
        EXPECT_LE(readAtFirstWrite, perBatch * (2 * c.threads + 6)) << c.threads << " threads, " << c.batchBytes;
        EXPECT_LT(readAtFirstWrite, rows);
    }
}

// A source that fails mid-run stops every worker, whichever reads it, and
// the run ends with the source's message and the status of a lost source.
TEST(KelmaskThreadsSource, ASourceThatFailsMidRunStopsTheRunWithItsMessage) {
    kelmask::Job job = kelmask::ParseJob("source: {csv: in.csv}\ntarget: {csv: out.csv}\nbatch_size: 100\nrules: []\n",
                                         "job.yaml");
    for (int threads : {1, 3}) {
        CountingSource source(20000, 10, 5000);
        long readAtFirstWrite = 0, written = 0;
        kelmask::RunOptions options;
        options.quiet = true;
        options.threads = threads;
        testing::internal::CaptureStderr();
        int rc = kelmask::RunJobWith(job, options, source,
                                     std::make_unique<FirstWriteTarget>(source, &readAtFirstWrite, &written));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, kelmask::kExitIoError) << threads << " threads";
        EXPECT_NE(err.find("memory: the connection was lost"), std::string::npos) << err;
        EXPECT_LT(written, 5000) << threads << " threads";
        EXPECT_EQ(source.read_, 5000) << threads << " threads: no worker read on after the failure";
    }
}

// Rules see what the rules before them wrote: two rules on one column and a
// rule that reads it to write another give, in one job, what three jobs one
// after the other give, with any thread count.
TEST_F(KelmaskThreads, EachRuleSeesTheResultsOfTheRulesBeforeIt) {
    const std::string source = "source:\n  csv: %in\n  columns: {id: integer, birth: date}\ntarget:\n  csv: %out\n"
                               "batch_size: 7\nrules:\n";
    const std::string rules[] = {
        "  - name: first\n    provider: COL\n    column: note\n"
        "    operands: {VRAX_OPR_COL_MASK: VRAX_COL_MASK_FREELEN, VRAX_OPR_COL_SEED: one}\n",
        "  - name: second\n    provider: COL\n    column: note\n"
        "    operands: {VRAX_OPR_COL_MASK: VRAX_COL_MASK_FREELEN, VRAX_OPR_COL_SEED: two}\n",
        "  - name: ids\n    provider: HASH\n    column: note\n"
        "    operands: {VRAX_OPR_HASH_DEST_COLNAME: id, VRAX_OPR_HASH_MAXVALUE: 99999}\n",
    };
    auto job = [&](const std::string &in, const std::string &out, const std::string &ruleText) {
        std::string text = std::regex_replace(source, std::regex("%in"), in);
        return std::regex_replace(text, std::regex("%out"), out) + ruleText;
    };
    kmtest::WriteFile(dir_ / "in.csv", Customers(500));
    std::string in = "in.csv";
    for (int k = 0; k < 3; ++k) {
        std::string out = "step" + std::to_string(k) + ".csv";
        kmtest::WriteFile(dir_ / "job.yaml", job(in, out, rules[k]));
        auto r = RunKelmask(dir_, "run --quiet --threads 1 job.yaml");
        ASSERT_LE(r.exitCode, 1) << r.err;
        in = out;
    }
    const std::string expected = kmtest::ReadFile(dir_ / in);
    ASSERT_NE(expected, kmtest::ReadFile(dir_ / "step0.csv"));
    kmtest::WriteFile(dir_ / "job.yaml", job("in.csv", "all.csv", rules[0] + rules[1] + rules[2]));
    for (int threads : {1, 3}) {
        auto r = RunKelmask(dir_, "run --quiet --threads " + std::to_string(threads) + " job.yaml");
        ASSERT_LE(r.exitCode, 1) << r.err;
        EXPECT_EQ(kmtest::ReadFile(dir_ / "all.csv"), expected) << threads << " threads";
    }
}
