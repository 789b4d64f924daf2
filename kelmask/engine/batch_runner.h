// Running a job: rows flow from the source in batches through every rule in
// order, then to the target; and checking a job without touching data.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "job.h"
#include "report.h"
#include "table_io.h"

namespace kelmask {

// Bytes a batch may hold (source, native and result values, destination
// room) before it ends, whatever its batch_size: memory stays bounded.
constexpr size_t kDefaultBatchBytes = size_t{8} << 20;

// The worker count a RunOptions::threads of 0 stands for: one per core.
int DefaultThreads();

struct RunOptions {
    bool quiet = false;           // errors only: no progress, notes or summary
    bool verbose = false;         // also every note on a value passed on unchanged
    int maxErrors = 20;           // row errors shown per rule; 0: all
    std::string traceFile;        // framework trace, empty: off
    std::string messageDir;       // catalogue folder, empty: beside the framework
    int threads = 0;              // workers masking batches in parallel; 0: one per core
    size_t batchBytes = kDefaultBatchBytes;  // a batch ends at batch_size rows or about this many bytes
};

// All return an exit status (exit_codes.h). RunJob and CheckJob open the
// job's own source and target (commands/job_commands.cpp).
int RunJob(const Job &job, const RunOptions &options);
// Runs a job over a source and target opened by the caller (the mask command,
// other front ends) with options.threads workers, each with its own instance
// of every rule and a thread of its own that reads a batch, masks it and
// writes it: one thread at a time reads the source, and one at a time writes
// the target, in source order. With one thread everything runs on the
// calling thread.
int RunJobWith(const Job &job, const RunOptions &options, RowSource &source, std::unique_ptr<RowTarget> target);
int CheckJob(const Job &job, const RunOptions &options);

class RuleWorker;

// What one run over a source did: the counts of the summary and how it ended.
struct RunResult {
    int exitCode = 0;    // exit_codes.h
    std::string message; // why the run stopped, when it did
    long read = 0, written = 0, failed = 0;
    std::vector<RuleStats> rules;
};
// Runs the rows of `source` through workers the caller started (and keeps
// for further runs; the framework is the caller's too) into `target`.
// Messages go to `reporter`; nothing is printed when it has a sink.
RunResult RunStartedRules(const Job &job, const RunOptions &options, RowSource &source, RowTarget &target,
                          std::vector<std::unique_ptr<RuleWorker>> &workers, Reporter &reporter);
// The part of check that follows opening the source: starts every rule.
int CheckJobWith(const Job &job, const RunOptions &options, const RowSource &source);

}  // namespace kelmask
