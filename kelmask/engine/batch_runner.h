// Running a job: rows flow from the source in batches through every rule in
// order, then to the target; and checking a job without touching data.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "job.h"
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
// other front ends): one reader and one writer (the calling thread, which
// alone touches the source and the target) and options.threads workers,
// each with its own instance of every rule; the target gets the batches in
// source order. With one thread everything runs on the calling thread.
int RunJobWith(const Job &job, const RunOptions &options, RowSource &source, std::unique_ptr<RowTarget> target);
int CheckJob(const Job &job, const RunOptions &options);
// The part of check that follows opening the source: starts every rule.
int CheckJobWith(const Job &job, const RunOptions &options, const RowSource &source);

}  // namespace kelmask
