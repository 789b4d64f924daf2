/*
 * Keeps one framework session per process and a cache of started rule workers keyed by job key,
 * calling thread and column layout plus thread count. RunJob checks the rule columns, starts the
 * framework, then either reuses the cached workers or starts new ones, and runs the source through
 * them into the target while a sink collects messages and row errors into the JobRun. ForgetJob
 * and StopFramework drop cached workers, and g_mutex guards every global here.
 */
#include "job_runs.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "columns.h"
#include "framework_session.h"
#include "provider_errors.h"
#include "report.h"
#include "rule_instance.h"
#include "rule_worker.h"

namespace kelpy {

using kelmask::ColumnInfo;
using kelmask::RuleInstance;

namespace {

// One thread's started rules of a job over one column layout. The worker
// keeps references to the job and the columns: they live here with it.
struct Started {
    // Copies of the job and columns, so the workers' references stay valid for as long as this
    // object lives.
    Started(const kelmask::Job &j, const std::vector<ColumnInfo> &c) : job(j), columns(c) {}
    kelmask::Job job;
    std::vector<ColumnInfo> columns;
    std::vector<std::unique_ptr<kelmask::RuleWorker>> workers;  // each with its own instance of every rule
};
using CacheKey = std::tuple<uint64_t, std::thread::id, std::string>;

// Guards g_session, g_started and g_lastKey; it is never held while rules run.
std::mutex g_mutex;
std::unique_ptr<kelmask::FrameworkSession> g_session;
std::map<CacheKey, std::shared_ptr<Started>> g_started;
// NewJobKey pre-increments, so the first key is 1 and 0 stays free to mean "do not cache".
uint64_t g_lastKey = 0;

// Each column adds its name, a unit separator (0x1f), its type name and a record separator (0x1e):
// column "id" gives "id", 0x1f, the type name, 0x1e. Two jobs with the same names and types share
// a layout string.
std::string Layout(const std::vector<ColumnInfo> &columns) {
    std::string layout;
    for (const ColumnInfo &c : columns) layout += c.name + '\x1f' + kelmask::ColumnTypeName(c.type) + '\x1e';
    return layout;
}

// The first rule that does not start, as ProviderStartError: its code, the
// catalogue's message and the column (the worker only reports texts).
[[noreturn]] void ThrowStartError(const kelmask::Job &job, const std::vector<ColumnInfo> &columns,
                                  const std::string &what) {
    // Each rule is started again on its own with a throwaway instance to find the first one that
    // fails. If every rule starts here, the error carries code -1 and the worker's text.
    for (const kelmask::Rule &rule : job.rules) {
        RuleInstance instance(rule, columns, 0);
        std::vector<kelmask::ProviderError> errors;
        int32_t rc = instance.Init(&errors);
        if (rc == 0) continue;
        std::string message = errors.empty() ? "" : errors.front().message;
        std::string column = errors.empty() ? "" : errors.front().column;
        // When the provider names no column but gives an in-range index, the column name comes
        // from the layout.
        if (column.empty() && !errors.empty() && errors.front().columnIndex >= 0 &&
            errors.front().columnIndex < static_cast<int>(columns.size()))
            column = columns[static_cast<size_t>(errors.front().columnIndex)].name;
        throw ProviderStartError(what, rc, message, column);
    }
    throw ProviderStartError(what, -1, what, "");
}

class MessageList : public kelmask::MessageSink {
public:
    // Messages are joined with newlines, with none before the first.
    void Message(const std::string &text) override { text_ += (text_.empty() ? "" : "\n") + text; }
    void RowError(const std::string &, long, const std::string &, const std::string &message) override {
        Message(message);
    }
    const std::string &Text() const { return text_; }

private:
    std::string text_;
};

std::shared_ptr<Started> Start(const kelmask::Job &job, const std::vector<ColumnInfo> &columns, int threads) {
    auto started = std::make_shared<Started>(job, columns);
    MessageList messages;
    kelmask::Reporter reporter(nullptr, true, 0);
    reporter.SetSink(&messages);
    // Every worker starts its own instances, so a failure can come from any of the `threads`
    // workers.
    for (int k = 0; k < threads; ++k) {
        started->workers.push_back(std::make_unique<kelmask::RuleWorker>(started->job, started->columns));
        if (!started->workers.back()->Start(0, reporter)) {
            started.reset();  // its instances end before the diagnosis starts others
            ThrowStartError(job, columns, messages.Text());
        }
    }
    return started;
}

class CollectingSink : public kelmask::MessageSink {
public:
    explicit CollectingSink(JobRun *run) : run_(run) {}
    void Message(const std::string &text) override { run_->messages.push_back(text); }
    void RowError(const std::string &group, long row, const std::string &column, const std::string &message) override {
        // errorCount counts every row error, while only the first kMaxKeptErrors are kept.
        ++run_->errorCount;
        if (run_->errors.size() < kMaxKeptErrors) run_->errors.push_back({group, row, column, message});
    }

private:
    JobRun *run_;
};

}  // namespace

void StartFramework() {
    std::lock_guard lock(g_mutex);
    // Does nothing when a session already exists.
    if (!g_session) g_session = std::make_unique<kelmask::FrameworkSession>("", "");
}

void StopFramework() {
    std::lock_guard lock(g_mutex);
    g_started.clear();  // instances end before the framework
    g_session.reset();
}

uint64_t NewJobKey() {
    std::lock_guard lock(g_mutex);
    return ++g_lastKey;
}

void ForgetJob(uint64_t key) {
    std::vector<std::shared_ptr<Started>> ending;  // ended outside the lock
    {
        std::lock_guard lock(g_mutex);
        // Matches on the job key only, so the workers of every thread and layout for that job are
        // removed.
        for (auto it = g_started.begin(); it != g_started.end();) {
            if (std::get<0>(it->first) == key) {
                ending.push_back(std::move(it->second));
                it = g_started.erase(it);
            } else {
                ++it;
            }
        }
    }
}

JobRun RunJob(const kelmask::Job &job, uint64_t key, kelmask::RowSource &source, kelmask::RowTarget &target,
              int threads) {
    kelmask::CheckRuleColumns(job, source.Columns());
    StartFramework();
    // A count of 0 or below falls back to the default thread count.
    if (threads <= 0) threads = kelmask::DefaultThreads();
    std::shared_ptr<Started> started;
    // The thread id gives each calling thread its own workers. The thread count is part of the key
    // because a cached entry holds exactly that many workers.
    CacheKey cacheKey{key, std::this_thread::get_id(), Layout(source.Columns()) + std::to_string(threads)};
    // With key 0 nothing is looked up or stored, so the workers end when `started` is released on
    // return.
    if (key != 0) {
        std::lock_guard lock(g_mutex);
        auto it = g_started.find(cacheKey);
        if (it != g_started.end()) started = it->second;
    }
    if (!started) {
        started = Start(job, source.Columns(), threads);
        if (key != 0) {
            std::lock_guard lock(g_mutex);
            g_started[cacheKey] = started;
        }
    }
    // The sink writes into `run` while rules run, so `run` must outlive the call to
    // RunStartedRules.
    JobRun run;
    CollectingSink sink(&run);
    kelmask::Reporter reporter(nullptr, true, 0);
    reporter.SetSink(&sink);
    kelmask::RunOptions options;
    options.threads = threads;
    // The worker was started for the same rules; `job` gives this run's
    // source, target and error handling.
    run.result = kelmask::RunStartedRules(job, options, source, target, started->workers, reporter);
    return run;
}

}  // namespace kelpy
