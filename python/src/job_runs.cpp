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

namespace kelpy {

using kelmask::ColumnInfo;
using kelmask::RuleInstance;

namespace {

using Instances = std::vector<std::unique_ptr<RuleInstance>>;
using CacheKey = std::tuple<uint64_t, std::thread::id, std::string>;

std::mutex g_mutex;
std::unique_ptr<kelmask::FrameworkSession> g_session;
std::map<CacheKey, std::shared_ptr<Instances>> g_instances;
uint64_t g_lastKey = 0;

std::string Layout(const std::vector<ColumnInfo> &columns) {
    std::string layout;
    for (const ColumnInfo &c : columns) layout += c.name + '\x1f' + kelmask::ColumnTypeName(c.type) + '\x1e';
    return layout;
}

std::shared_ptr<Instances> StartRules(const kelmask::Job &job, const std::vector<ColumnInfo> &columns) {
    auto instances = std::make_shared<Instances>();
    for (const kelmask::Rule &rule : job.rules) {
        auto instance = std::make_unique<RuleInstance>(rule, columns, 0);
        std::vector<kelmask::ProviderError> errors;
        int32_t rc = instance->Init(&errors);
        if (rc != 0) {
            std::string message = errors.empty() ? "" : errors.front().message;
            std::string column = errors.empty() ? "" : errors.front().column;
            if (column.empty() && !errors.empty() && errors.front().columnIndex >= 0 &&
                errors.front().columnIndex < static_cast<int>(columns.size()))
                column = columns[static_cast<size_t>(errors.front().columnIndex)].name;
            std::string what = kelmask::JobMessage(job.file, rule.providerLine, "", "rule '" + rule.name + "'") +
                               ": the provider " + rule.provider + " did not start (Provider_Init returned " +
                               std::to_string(rc) + ")";
            for (const kelmask::ProviderError &e : errors) what += "\n  " + e.message;
            throw ProviderStartError(what, rc, message, column);
        }
        instances->push_back(std::move(instance));
    }
    return instances;
}

class CollectingSink : public kelmask::MessageSink {
public:
    explicit CollectingSink(JobRun *run) : run_(run) {}
    void Message(const std::string &text) override { run_->messages.push_back(text); }
    void RowError(const std::string &group, long row, const std::string &column, const std::string &message) override {
        ++run_->errorCount;
        if (run_->errors.size() < kMaxKeptErrors) run_->errors.push_back({group, row, column, message});
    }

private:
    JobRun *run_;
};

}  // namespace

void StartFramework() {
    std::lock_guard lock(g_mutex);
    if (!g_session) g_session = std::make_unique<kelmask::FrameworkSession>("", "");
}

void StopFramework() {
    std::lock_guard lock(g_mutex);
    g_instances.clear();  // instances end before the framework
    g_session.reset();
}

uint64_t NewJobKey() {
    std::lock_guard lock(g_mutex);
    return ++g_lastKey;
}

void ForgetJob(uint64_t key) {
    std::vector<std::shared_ptr<Instances>> ending;  // ended outside the lock
    {
        std::lock_guard lock(g_mutex);
        for (auto it = g_instances.begin(); it != g_instances.end();) {
            if (std::get<0>(it->first) == key) {
                ending.push_back(std::move(it->second));
                it = g_instances.erase(it);
            } else {
                ++it;
            }
        }
    }
}

JobRun RunJob(const kelmask::Job &job, uint64_t key, kelmask::RowSource &source, kelmask::RowTarget &target) {
    kelmask::CheckRuleColumns(job, source.Columns());
    StartFramework();
    std::shared_ptr<Instances> rules;
    CacheKey cacheKey{key, std::this_thread::get_id(), Layout(source.Columns())};
    if (key != 0) {
        std::lock_guard lock(g_mutex);
        auto it = g_instances.find(cacheKey);
        if (it != g_instances.end()) rules = it->second;
    }
    if (!rules) {
        rules = StartRules(job, source.Columns());
        if (key != 0) {
            std::lock_guard lock(g_mutex);
            g_instances[cacheKey] = rules;
        }
    }
    JobRun run;
    CollectingSink sink(&run);
    kelmask::Reporter reporter(nullptr, true, 0);
    reporter.SetSink(&sink);
    run.result = kelmask::RunStartedRules(job, source, target, *rules, reporter);
    return run;
}

}  // namespace kelpy
