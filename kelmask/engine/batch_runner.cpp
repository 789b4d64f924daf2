#include "batch_runner.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "exit_codes.h"
#include "framework_session.h"
#include "interrupt.h"
#include "report.h"
#include "rule_trial.h"
#include "rule_worker.h"

namespace kelmask {

namespace {

// Stops a run; the target is left as it was.
struct JobAbort {
    std::string message;
    int exitCode;
};

constexpr int32_t kAllTraceTypes = VRAX_TRACE_ERROR | VRAX_TRACE_WARNING | VRAX_TRACE_INFO | VRAX_TRACE_ALWAYS;

std::unique_ptr<FrameworkSession> StartFramework(const RunOptions &options, Reporter &reporter) {
    try {
        return std::make_unique<FrameworkSession>(options.traceFile, options.messageDir);
    } catch (const std::exception &e) {
        reporter.Error(e.what());
        return nullptr;
    }
}

void AddStats(RuleStats &total, const RuleStats &batch) {
    total.masked += batch.masked;
    total.unchanged += batch.unchanged;
    total.failed += batch.failed;
    total.nullKept += batch.nullKept;
    total.notes += batch.notes;
    for (const auto &[status, count] : batch.byStatus) total.byStatus[status] += count;
}

class Runner {
public:
    Runner(const Job &job, const RunOptions &options, RowSource &source, RowTarget &target,
           std::vector<std::unique_ptr<RuleWorker>> &workers, Reporter &reporter, Progress &progress)
        : job_(job), options_(options), source_(source), target_(target), workers_(workers),
          reporter_(reporter), progress_(progress), columns_(source.Columns()), touches_(columns_.size(), 0) {
        for (const auto &r : workers_.front()->Rules()) {
            RuleStats st;
            st.label = RuleLabel(r->GetRule());
            stats_.push_back(st);
            for (int c : r->TouchedColumns()) ++touches_[static_cast<size_t>(c)];
        }
        recordFootprint_ = std::make_unique<RecordFootprint>(columns_, touches_);
    }

    void Run() {
        target_.Begin(columns_);
        if (workers_.size() == 1) {
            WorkBatch batch(source_, target_);
            while (Fill(batch)) {
                workers_.front()->Process(batch);
                Commit(batch);
            }
        } else {
            RunParallel();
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
    [[noreturn]] static void Interrupt() {
        throw JobAbort{"interrupted; the job stops and the target is left as it was", kExitInterrupted};
    }

    // One read of the source: false when it had no record left, and the
    // source is then done. A read cut short by Ctrl-C is an interruption.
    template <typename Read>
    bool ReadOne(Read read) {
        bool more = false;
        try {
            more = read();
        } catch (const IoError &) {
            if (!Interrupted()) throw;
        }
        if (Interrupted()) Interrupt();
        if (!more) sourceDone_ = true;
        return more;
    }

    // Reads the next batch: batch_size rows, or fewer when they hold about
    // batchBytes. False when the source had no record left.
    bool Fill(WorkBatch &batch) {
        batch.Reset();
        size_t rows = 0, bytes = 0;
        const size_t maxRows = static_cast<size_t>(job_.batchSize);
        batch.firstNumber = read_ + 1;
        if (batch.split) {
            while (!sourceDone_ && rows < maxRows && bytes < options_.batchBytes) {
                // Only the record's bytes: the worker parses them.
                const size_t begin = batch.raw.size();
                long line = 0;
                if (!ReadOne([&] { return source_.NextRecord(&batch.raw, &line); })) break;
                if (batch.splits.size() <= batch.recordCount) batch.splits.emplace_back();
                SplitRecord &record = batch.splits[batch.recordCount++];
                record.end = batch.raw.size();
                record.line = line;
                ++read_;
                ++rows;
                bytes += recordFootprint_->Of(record.end - begin);
            }
            return Filled(batch);
        }
        while (!sourceDone_ && rows < maxRows && bytes < options_.batchBytes) {
            if (batch.records.size() <= batch.recordCount) batch.records.emplace_back();
            SourceRecord &record = batch.records[batch.recordCount];
            record.error.clear();
            if (!ReadOne([&] { return source_.Next(&record.text, &record.error); })) break;
            record.number = ++read_;
            ++batch.recordCount;
            if (record.error.empty()) {
                ++rows;
                bytes += RowFootprint(columns_, touches_, record.text);
            }
        }
        return Filled(batch);
    }
    // Notes where the read got to, for the progress shown when the batch is
    // written (by then another thread may be reading the source).
    bool Filled(WorkBatch &batch) {
        batch.readAfter = read_;
        batch.fractionAfter = source_.FractionDone();
        return batch.recordCount > 0;
    }

    // Tells what the worker found, in source order, stops where a single
    // thread would have stopped, and writes the batch's rows.
    void Commit(WorkBatch &batch) {
        if (batch.error) std::rethrow_exception(batch.error);
        for (const BatchEvent &e : batch.events) {
            switch (e.kind) {
                case BatchEvent::Kind::RowError:
                    reporter_.RowError(e.group, e.row, e.column, e.message);
                    if (!e.stopWhy.empty() && job_.onError == OnError::Abort) Abort(e.stopWhy);
                    break;
                case BatchEvent::Kind::RowNote:
                    reporter_.RowNote(e.group, e.row, e.column, e.message);
                    break;
                case BatchEvent::Kind::Message:
                    reporter_.Error(e.message);
                    break;
                case BatchEvent::Kind::Stop:
                    throw JobAbort{e.message, e.exitCode};
                case BatchEvent::Kind::RuleDone: {
                    RuleStats &stats = stats_[static_cast<size_t>(e.rule)];
                    AddStats(stats, batch.ruleStats[static_cast<size_t>(e.rule)]);
                    const Rule &r = job_.rules[static_cast<size_t>(e.rule)];
                    if (e.anyFailed && job_.onError == OnError::Abort)
                        Abort(stats.label + ": a row failed (on_error: abort)");
                    if (r.hasErrorLimit && r.errorLimit > 0 && stats.failed >= r.errorLimit)
                        Abort(stats.label + ": " + std::to_string(stats.failed) +
                              " rows failed, reaching the rule's error_limit of " + std::to_string(r.errorLimit));
                    break;
                }
            }
        }
        failedRows_ += batch.failedRows;
        if (batch.formatted) {
            if (!batch.bytes.empty()) target_.WriteFormatted(batch.bytes);
            written_ += static_cast<long>(batch.rows);
        } else {
            for (size_t i = 0; i < batch.rows; ++i) {
                target_.Write(batch.output[i]);
                ++written_;
            }
        }
        if (Interrupted()) Interrupt();
        progress_.Update(batch.readAfter, batch.fractionAfter);
    }

    // Every worker thread serves itself: it reads a batch (one thread at a
    // time), masks it, and writes every batch that is next in source order
    // (one thread at a time). A batch's bytes stay in the caches of the core
    // that read, masked and wrote them, no thread wakes another to hand a
    // batch on, and there are no more threads than workers to share the
    // cores. The calling thread waits and answers Ctrl-C.
    void RunParallel() {
        ParallelRun run(workers_.size(), source_, target_);
        std::vector<std::thread> threads;
        try {
            for (size_t k = 0; k < workers_.size(); ++k) threads.emplace_back([this, &run, k] { Serve(run, k); });
        } catch (...) {
            // No thread to be had (a process limit): the ones started stop.
            {
                std::lock_guard<std::mutex> lock(run.mutex);
                Stop(run);
            }
            for (std::thread &t : threads) t.join();
            throw;
        }
        {
            std::unique_lock<std::mutex> lock(run.mutex);
            while (run.finished < threads.size()) {
                run.workerEnded.wait_for(lock, std::chrono::milliseconds(100));
                if (!Interrupted()) continue;
                // A worker blocked reading a pipe or writing to one returns
                // when the signal reaches its own thread.
                Stop(run);
                for (size_t k = 0; k < threads.size(); ++k)
                    if (!run.ended[k]) pthread_kill(threads[k].native_handle(), SIGINT);
            }
        }
        for (std::thread &t : threads) t.join();
        if (run.failure) std::rethrow_exception(run.failure);
        if (Interrupted()) Interrupt();
    }

    // What the threads of a parallel run share: under `mutex`, but for the
    // source (readMutex) and the target and the report (writeMutex).
    struct ParallelRun {
        // Two batches a worker (one at work, one read or written while the
        // other waits for its turn) and a fixed margin, so memory grows by
        // two batches a core whatever the number of cores.
        static constexpr size_t kSpareBatches = 5;

        ParallelRun(size_t workers, const RowSource &source, const RowTarget &target) : ended(workers, 0) {
            for (size_t k = 0; k < 2 * workers + kSpareBatches; ++k) {
                batches.push_back(std::make_unique<WorkBatch>(source, target));
                idle.push_back(batches.back().get());
            }
        }
        std::mutex readMutex, writeMutex, mutex;
        // Taken by the reader and the writer as well when the source and the
        // target share a connection, which serves one thread at a time.
        std::mutex connectionMutex;
        std::condition_variable change;       // a batch came back idle, or the run stops
        std::condition_variable workerEnded;  // what the calling thread waits for
        std::vector<std::unique_ptr<WorkBatch>> batches;
        std::vector<WorkBatch *> idle;
        std::map<long, WorkBatch *> done;  // masked, by sequence, waiting for the ones before
        long read = 0, written = 0;        // batches read (numbered in source order), written
        bool readFailed = false;           // the source threw (under readMutex)
        bool stop = false;
        std::exception_ptr failure;        // what stopped the run first
        std::vector<uint8_t> ended;        // per worker thread
        size_t finished = 0;
    };

    // Worker thread k of a parallel run.
    void Serve(ParallelRun &run, size_t k) {
        try {
            while (ServeBatch(run, *workers_[k])) {
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(run.mutex);
            Fail(run, std::current_exception());
        }
        std::lock_guard<std::mutex> lock(run.mutex);
        run.ended[k] = 1;
        ++run.finished;
        run.workerEnded.notify_one();
    }

    // Reads, masks and hands on one batch. False when the source is done or
    // the run stops.
    bool ServeBatch(ParallelRun &run, RuleWorker &worker) {
        WorkBatch *batch = nullptr;
        {
            std::unique_lock<std::mutex> lock(run.mutex);
            run.change.wait(lock, [&] { return run.stop || !run.idle.empty(); });
            if (run.stop) return false;
            batch = run.idle.back();
            run.idle.pop_back();
        }
        bool filled;
        {
            std::lock_guard<std::mutex> lock(run.readMutex);
            std::unique_lock<std::mutex> connection(run.connectionMutex, std::defer_lock);
            if (sharedConnection_) connection.lock();
            try {
                filled = !sourceDone_ && !run.readFailed && Fill(*batch);
            } catch (...) {
                run.readFailed = true;  // the next reader must not read on before the run stops
                throw;
            }
            if (filled) batch->sequence = run.read++;
        }
        {
            std::lock_guard<std::mutex> lock(run.mutex);
            if (!filled) {
                run.idle.push_back(batch);
                run.change.notify_all();
                return false;
            }
        }
        try {
            worker.Process(*batch);
        } catch (...) {
            batch->error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(run.mutex);
            run.done[batch->sequence] = batch;
        }
        WriteReady(run);
        return true;
    }

    // Writes the batches that are next in source order. A thread that finds
    // another writing leaves them to it: the writer looks again for batches
    // left while it wrote before it gives up its turn.
    void WriteReady(ParallelRun &run) {
        while (run.writeMutex.try_lock()) {
            {
                std::lock_guard<std::mutex> turn(run.writeMutex, std::adopt_lock);
                WriteInTurn(run);
            }
            // Looked at only once the turn is given up: a batch left after
            // that finds the turn free.
            std::lock_guard<std::mutex> lock(run.mutex);
            if (run.stop || run.done.count(run.written) == 0) return;
        }
    }
    // Under run.writeMutex.
    void WriteInTurn(ParallelRun &run) {
        for (;;) {
            WorkBatch *next;
            {
                std::lock_guard<std::mutex> lock(run.mutex);
                auto it = run.done.find(run.written);
                if (run.stop || it == run.done.end()) break;
                next = it->second;
                run.done.erase(it);
            }
            try {
                std::unique_lock<std::mutex> connection(run.connectionMutex, std::defer_lock);
                if (sharedConnection_) connection.lock();
                Commit(*next);
            } catch (...) {
                std::lock_guard<std::mutex> lock(run.mutex);
                Fail(run, std::current_exception());
            }
            std::lock_guard<std::mutex> lock(run.mutex);
            ++run.written;
            run.idle.push_back(next);
            run.change.notify_all();
        }
    }

    // Both under run.mutex.
    static void Fail(ParallelRun &run, std::exception_ptr why) {
        if (!run.failure) run.failure = why;
        Stop(run);
    }
    static void Stop(ParallelRun &run) {
        run.stop = true;
        run.change.notify_all();
    }

    const Job &job_;
    const RunOptions &options_;
    RowSource &source_;
    RowTarget &target_;
    std::vector<std::unique_ptr<RuleWorker>> &workers_;
    Reporter &reporter_;
    Progress &progress_;
    const std::vector<ColumnInfo> &columns_;
    std::vector<int> touches_;  // per column: rules that read or write it
    std::unique_ptr<RecordFootprint> recordFootprint_;
    std::vector<RuleStats> stats_;
    bool sourceDone_ = false;
    long read_ = 0, written_ = 0, failedRows_ = 0;
    const bool sharedConnection_ = source_.Connection() && source_.Connection() == target_.Connection();
};

// One RuleWorker per thread, each with every rule started. False (after
// reporting why) when a rule did not start.
bool StartWorkers(const Job &job, const std::vector<ColumnInfo> &columns, int count, int32_t traceFlags,
                  Reporter &reporter, std::vector<std::unique_ptr<RuleWorker>> *workers) {
    for (int k = 0; k < count; ++k) {
        workers->push_back(std::make_unique<RuleWorker>(job, columns));
        if (!workers->back()->Start(traceFlags, reporter)) return false;
    }
    return true;
}

}  // namespace

int DefaultThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

int RunJobWith(const Job &job, const RunOptions &options, RowSource &source, std::unique_ptr<RowTarget> target) {
    CatchInterrupts();
    Progress progress(Progress::ModeFor(options.quiet));
    Reporter reporter(&progress, options.quiet, options.maxErrors);
    reporter.SetVerbose(options.verbose);
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<FrameworkSession> session = StartFramework(options, reporter);
    if (!session) return kExitInitFailed;
    int exitCode = kExitOk;
    {
        std::vector<std::unique_ptr<RuleWorker>> workers;
        try {
            int threads = options.threads > 0 ? options.threads : DefaultThreads();
            if (!StartWorkers(job, source.Columns(), threads, options.traceFile.empty() ? 0 : kAllTraceTypes,
                              reporter, &workers))
                return kExitInitFailed;
            Runner runner(job, options, source, *target, workers, reporter, progress);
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
            // A signal cuts a blocked read or write short (EINTR): an interruption.
            bool interrupted = Interrupted();
            reporter.Error(interrupted ? std::string("interrupted; the job stops and the target is left as it was")
                                       : e.what() + std::string("; the target is left as it was"));
            exitCode = interrupted ? kExitInterrupted : kExitIoError;
        }
        target.reset();  // a target that was not committed rolls back here
    }  // instances end before the framework
    return exitCode;
}

RunResult RunStartedRules(const Job &job, const RunOptions &options, RowSource &source, RowTarget &target,
                          std::vector<std::unique_ptr<RuleWorker>> &workers, Reporter &reporter) {
    Progress progress(Progress::Mode::Off);
    Runner runner(job, options, source, target, workers, reporter, progress);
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
        RuleWorker worker(job, source.Columns());
        ok = worker.Start(options.traceFile.empty() ? 0 : kAllTraceTypes, reporter);
        for (const auto &r : worker.Rules()) {
            std::vector<std::string> why;
            if (r->Active() && !TrialServe(*r, source.Columns(), &why)) {
                ok = false;
                reporter.Error(JobMessage(job.file, r->GetRule().providerLine, "", RuleLabel(r->GetRule())) +
                               ": the provider refuses rows, so a run would stop at the first batch");
                for (const std::string &w : why) reporter.Error("  " + w);
                continue;
            }
            if (r->Active())
                reporter.Info(RuleLabel(r->GetRule()) + ": ready, writes column " +
                              source.Columns()[static_cast<size_t>(r->TargetColumn())].name);
        }
    }
    if (!ok) return kExitInitFailed;
    reporter.Info("job " + job.file + " is ready to run");
    return kExitOk;
}

}  // namespace kelmask
