#include "batch_runner.h"

#include <chrono>
#include <memory>

#include "exit_codes.h"
#include "framework_session.h"
#include "interrupt.h"
#include "report.h"
#include "row_batch.h"
#include "rule_instance.h"

namespace kelmask {

namespace {

// Stops a run; the target is left as it was.
struct JobAbort {
    std::string message;
    int exitCode;
};

constexpr int32_t kAllTraceTypes = VRAX_TRACE_ERROR | VRAX_TRACE_WARNING | VRAX_TRACE_INFO | VRAX_TRACE_ALWAYS;

std::string RuleLabel(const Rule &rule) {
    std::string columns;
    for (const std::string &c : rule.columns) columns += (columns.empty() ? "" : ", ") + c;
    return "rule '" + rule.name + "' (" + rule.provider + ", column" + (rule.columns.size() > 1 ? "s " : " ") +
           columns + ")";
}

std::string ColumnOf(const ProviderError &e, const std::vector<ColumnInfo> &columns, int fallback) {
    if (!e.column.empty()) return e.column;
    if (e.columnIndex >= 0 && e.columnIndex < static_cast<int>(columns.size()))
        return columns[static_cast<size_t>(e.columnIndex)].name;
    return fallback >= 0 ? columns[static_cast<size_t>(fallback)].name : "";
}

// Starts every rule's instance; reports each failure. False when any failed.
bool StartRules(const Job &job, const std::vector<ColumnInfo> &columns, int32_t traceFlags, Reporter &reporter,
                std::vector<std::unique_ptr<RuleInstance>> *instances) {
    bool ok = true;
    for (const Rule &rule : job.rules) {
        auto instance = std::make_unique<RuleInstance>(rule, columns, traceFlags);
        std::vector<ProviderError> errors;
        int32_t rc = instance->Init(&errors);
        if (rc != 0) {
            ok = false;
            std::string where = JobMessage(job.file, rule.providerLine, "", RuleLabel(rule));
            reporter.Error(where + ": the provider did not start (Provider_Init returned " + std::to_string(rc) + ")");
            for (const ProviderError &e : errors) {
                std::string column = ColumnOf(e, columns, -1);
                reporter.Error("  " + (column.empty() ? "" : "column " + column + ": ") + e.message);
            }
        }
        instances->push_back(std::move(instance));
    }
    return ok;
}

std::unique_ptr<FrameworkSession> StartFramework(const RunOptions &options, Reporter &reporter) {
    try {
        return std::make_unique<FrameworkSession>(options.traceFile, options.messageDir);
    } catch (const std::exception &e) {
        reporter.Error(e.what());
        return nullptr;
    }
}

class Runner {
public:
    Runner(const Job &job, RowSource &source, RowTarget &target,
           std::vector<std::unique_ptr<RuleInstance>> &rules, Reporter &reporter, Progress &progress)
        : job_(job), source_(source), target_(target), rules_(rules), reporter_(reporter),
          progress_(progress), columns_(source.Columns()), batch_(columns_) {
        for (auto &r : rules_) {
            RuleStats st;
            st.label = RuleLabel(r->GetRule());
            stats_.push_back(st);
        }
    }

    void Run() {
        target_.Begin(columns_);
        TextRow text;
        std::string rowError;
        long number = 0;
        for (;;) {
            rowError.clear();
            bool more = false;
            try {
                more = source_.Next(&text, &rowError);
            } catch (const IoError &) {
                if (!Interrupted()) throw;
            }
            if (Interrupted())
                throw JobAbort{"interrupted; the job stops and the target is left as it was", kExitInterrupted};
            if (more) {
                ++number;
                ++read_;
                if (!rowError.empty()) {
                    ++failedRows_;
                    reporter_.RowError("input", number, "", rowError + "; the row is not written");
                    if (job_.onError == OnError::Abort) Abort("input row " + std::to_string(number) + " is invalid");
                } else {
                    std::vector<ValueProblem> problems;
                    batch_.Add(number, text, &problems);
                    ReportProblems("input", problems, "; written as NULL");
                }
            }
            if (batch_.Size() > 0 && (!more || batch_.Size() >= static_cast<size_t>(job_.batchSize))) Flush();
            if (!more) break;
            if (number % 256 == 0) progress_.Update(read_, source_.FractionDone());
        }
        target_.Commit();
    }

    long Read() const { return read_; }
    long Written() const { return written_; }
    long Failed() const { return failedRows_; }
    const std::vector<RuleStats> &Stats() const { return stats_; }

private:
    [[noreturn]] void Abort(const std::string &why) {
        throw JobAbort{why + "; the job stops and the target is left as it was", kExitAborted};
    }

    void ReportProblems(const std::string &group, const std::vector<ValueProblem> &problems, const char *what) {
        for (const ValueProblem &p : problems) {
            reporter_.RowError(group, p.row, columns_[static_cast<size_t>(p.column)].name, p.message + what);
            if (job_.onError == OnError::Abort)
                Abort("row " + std::to_string(p.row) + ", column " + columns_[static_cast<size_t>(p.column)].name +
                      " is invalid");
        }
    }

    void Flush() {
        for (size_t k = 0; k < rules_.size(); ++k) Serve(*rules_[k], stats_[k]);
        for (size_t i = 0; i < batch_.Size(); ++i) {
            std::vector<ValueProblem> problems;
            TextRow out = batch_.Text(i, &problems);
            ReportProblems("output", problems, "; written as NULL");
            if (!problems.empty()) batch_.Row(i).failed = true;
            if (batch_.Row(i).failed) ++failedRows_;
            target_.Write(out);
            ++written_;
        }
        batch_.Clear();
        progress_.Update(read_, source_.FractionDone());
    }

    void Serve(RuleInstance &rule, RuleStats &stats) {
        RuleRowSet rowSet(batch_, rule.TouchedColumns());
        int32_t rc = Provider_Service(rule.Token(), VRAX_METHOD_DEFAULT, 0, rowSet.Get());
        int target = rule.TargetColumn();
        const Rule &r = rule.GetRule();
        const std::string &targetName = columns_[static_cast<size_t>(target)].name;
        std::vector<ProviderError> errors = DrainErrors(rule.Token());
        if (rc != 0) {
            for (const ProviderError &e : errors) reporter_.Error(stats.label + ": " + e.message);
            throw JobAbort{stats.label + ": the provider refused the rows " + std::to_string(batch_.Row(0).number) +
                               " to " + std::to_string(batch_.Row(batch_.Size() - 1).number) +
                               " (Provider_Service returned " + std::to_string(rc) +
                               "); the job stops and the target is left as it was",
                           kExitAborted};
        }
        // A NULL source stays NULL: a provider that refuses to mask a NULL
        // (and writes none) leaves the row as good as passed on.
        std::vector<bool> nullKept(batch_.Size(), false), failedHere(batch_.Size(), false);
        bool anyFailed = false;
        for (size_t i = 0; i < batch_.Size(); ++i) {
            BatchRow &row = batch_.Row(i);
            bool allNull = !rule.SourceColumns().empty();
            for (int c : rule.SourceColumns()) allNull = allNull && row.values[static_cast<size_t>(c)].null;
            std::string problem;
            ValueOutcome o = rowSet.Collect(i, target, &problem);
            if (!problem.empty()) reporter_.RowError(stats.label, row.number, targetName, problem);
            if (!o.processed) {
                ++stats.failed;
                ++stats.byStatus[-1];
                row.failed = true;
                failedHere[i] = true;
                anyFailed = true;
                reporter_.RowError(stats.label, row.number, targetName,
                                   "the provider did not process the row; written as NULL");
                continue;
            }
            ++stats.byStatus[o.status];
            if (o.rowFailed && allNull && problem.empty() && row.values[static_cast<size_t>(target)].null) {
                nullKept[i] = true;
                ++stats.nullKept;
            } else if (o.rowFailed) {
                ++stats.failed;
                row.failed = true;
                failedHere[i] = true;
                anyFailed = true;
            } else if (o.status == 0) {
                ++stats.masked;
            } else {
                ++stats.unchanged;
            }
        }
        for (const ProviderError &e : errors) {
            bool inBatch = e.row >= 1 && static_cast<size_t>(e.row) <= batch_.Size();
            if (inBatch && nullKept[static_cast<size_t>(e.row - 1)]) continue;
            // Entries of rows that did not fail tell why a value was passed on.
            if (inBatch)
                reporter_.RowError(stats.label, batch_.Row(static_cast<size_t>(e.row - 1)).number,
                                   ColumnOf(e, columns_, target),
                                   (failedHere[static_cast<size_t>(e.row - 1)] ? "" : "note: ") + e.message);
            else
                reporter_.Error(stats.label + ": " + e.message);
        }
        if (anyFailed && job_.onError == OnError::Abort) Abort(stats.label + ": a row failed (on_error: abort)");
        if (r.hasErrorLimit && r.errorLimit > 0 && stats.failed >= r.errorLimit)
            Abort(stats.label + ": " + std::to_string(stats.failed) + " rows failed, reaching the rule's error_limit of " +
                  std::to_string(r.errorLimit));
    }

    const Job &job_;
    RowSource &source_;
    RowTarget &target_;
    std::vector<std::unique_ptr<RuleInstance>> &rules_;
    Reporter &reporter_;
    Progress &progress_;
    const std::vector<ColumnInfo> &columns_;
    RowBatch batch_;
    std::vector<RuleStats> stats_;
    long read_ = 0, written_ = 0, failedRows_ = 0;
};

}  // namespace

int RunJobWith(const Job &job, const RunOptions &options, RowSource &source, std::unique_ptr<RowTarget> target) {
    CatchInterrupts();
    Progress progress(Progress::ModeFor(options.quiet));
    Reporter reporter(&progress, options.quiet, options.maxErrors);
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<FrameworkSession> session = StartFramework(options, reporter);
    if (!session) return kExitInitFailed;
    int exitCode = kExitOk;
    {
        std::vector<std::unique_ptr<RuleInstance>> rules;
        try {
            if (!StartRules(job, source.Columns(), options.traceFile.empty() ? 0 : kAllTraceTypes, reporter, &rules))
                return kExitInitFailed;
            Runner runner(job, source, *target, rules, reporter, progress);
            try {
                runner.Run();
            } catch (...) {
                progress.Finish(runner.Read());
                throw;
            }
            progress.Finish(runner.Read());
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            reporter.Summary(runner.Read(), runner.Written(), runner.Failed(), seconds, runner.Stats());
            reporter.Info("masked rows are in " + target->Describe());
            exitCode = runner.Failed() > 0 ? kExitRowsFailed : kExitOk;
        } catch (const JobAbort &a) {
            reporter.Error(a.message);
            exitCode = a.exitCode;
        } catch (const IoError &e) {
            reporter.Error(e.what() + std::string("; the target is left as it was"));
            exitCode = kExitIoError;
        }
        target.reset();  // a target that was not committed rolls back here
    }  // instances end before the framework
    return exitCode;
}

RunResult RunStartedRules(const Job &job, RowSource &source, RowTarget &target,
                          std::vector<std::unique_ptr<RuleInstance>> &rules, Reporter &reporter) {
    Progress progress(Progress::Mode::Off);
    Runner runner(job, source, target, rules, reporter, progress);
    RunResult result;
    try {
        runner.Run();
        result.exitCode = runner.Failed() > 0 ? kExitRowsFailed : kExitOk;
    } catch (const JobAbort &a) {
        result.exitCode = a.exitCode;
        result.message = a.message;
    } catch (const IoError &e) {
        result.exitCode = kExitIoError;
        result.message = e.what();
    }
    result.read = runner.Read();
    result.written = runner.Written();
    result.failed = runner.Failed();
    result.rules = runner.Stats();
    return result;
}

int CheckJobWith(const Job &job, const RunOptions &options, const RowSource &source) {
    Reporter reporter(nullptr, false, options.maxErrors);
    std::string columns;
    for (const ColumnInfo &c : source.Columns()) columns += (columns.empty() ? "" : ", ") + c.name + " " + ColumnTypeName(c.type);
    reporter.Info("source " + source.Describe() + ": " + columns);
    std::unique_ptr<FrameworkSession> session = StartFramework(options, reporter);
    if (!session) return kExitInitFailed;
    bool ok;
    {
        std::vector<std::unique_ptr<RuleInstance>> rules;
        ok = StartRules(job, source.Columns(), options.traceFile.empty() ? 0 : kAllTraceTypes, reporter, &rules);
        for (auto &r : rules)
            if (r->Active())
                reporter.Info(RuleLabel(r->GetRule()) + ": ready, writes column " +
                              source.Columns()[static_cast<size_t>(r->TargetColumn())].name);
    }
    if (!ok) return kExitInitFailed;
    reporter.Info("job " + job.file + " is ready to run");
    return kExitOk;
}

}  // namespace kelmask
