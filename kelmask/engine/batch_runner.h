// Running a job: rows flow from the source in batches through every rule in
// order, then to the target; and checking a job without touching data.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "job.h"
#include "report.h"
#include "table_io.h"

namespace kelmask {

struct RunOptions {
    bool quiet = false;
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

class RuleInstance;

// What one run over a source did: the counts of the summary and how it ended.
struct RunResult {
    int exitCode = 0;    // exit_codes.h
    std::string message; // why the run stopped, when it did
    long read = 0, written = 0, failed = 0;
    std::vector<RuleStats> rules;
};
// Runs the rows of `source` through rule instances the caller started (and
// keeps for further runs; the framework is the caller's too) into `target`.
// Messages go to `reporter`; nothing is printed when it has a sink.
RunResult RunStartedRules(const Job &job, RowSource &source, RowTarget &target,
                          std::vector<std::unique_ptr<RuleInstance>> &rules, Reporter &reporter);
// The part of check that follows opening the source: starts every rule.
int CheckJobWith(const Job &job, const RunOptions &options, const RowSource &source);

}  // namespace kelmask
