// Running a job: rows flow from the source in batches through every rule in
// order, then to the target; and checking a job without touching data.
#pragma once

#include <memory>
#include <string>

#include "job.h"
#include "table_io.h"

namespace kelmask {

struct RunOptions {
    bool quiet = false;           // errors only: no progress, notes or summary
    bool verbose = false;         // also every note on a value passed on unchanged
    int maxErrors = 20;           // row errors shown per rule; 0: all
    std::string traceFile;        // framework trace, empty: off
    std::string messageDir;       // catalogue folder, empty: beside the framework
};

// All return an exit status (exit_codes.h). RunJob and CheckJob open the
// job's own source and target (commands/job_commands.cpp).
int RunJob(const Job &job, const RunOptions &options);
// Runs a job over a source and target opened by the caller (the mask command).
int RunJobWith(const Job &job, const RunOptions &options, RowSource &source, std::unique_ptr<RowTarget> target);
int CheckJob(const Job &job, const RunOptions &options);
// The part of check that follows opening the source: starts every rule.
int CheckJobWith(const Job &job, const RunOptions &options, const RowSource &source);

}  // namespace kelmask
