// Runs of a job inside a Python process: the framework is started once per
// process, and each thread keeps one instance per rule of each job (and
// column layout) for the runs that follow, as long as the job lives.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch_runner.h"
#include "job.h"
#include "table_io.h"

namespace kelpy {

// A rule whose provider did not start (Provider_Init failed).
struct ProviderStartError : std::runtime_error {
    ProviderStartError(const std::string &what, int32_t code, std::string message, std::string column)
        : std::runtime_error(what), code(code), message(std::move(message)), column(std::move(column)) {}
    int32_t code;
    std::string message;  // the catalogue's message
    std::string column;
};

struct RowErrorRecord {
    std::string group;  // rule label, "input" or "output"
    long row;           // 1-based
    std::string column;
    std::string message;
};

struct JobRun {
    kelmask::RunResult result;
    std::vector<RowErrorRecord> errors;  // the first kMaxKeptErrors
    long errorCount = 0;
    std::vector<std::string> messages;
};

constexpr size_t kMaxKeptErrors = 1000;

// Starts the framework unless it runs (throws std::runtime_error).
void StartFramework();
// Ends every kept instance and the framework (at interpreter exit).
void StopFramework();

// A key for a job's kept instances; ForgetJob ends them.
uint64_t NewJobKey();
void ForgetJob(uint64_t key);

// Runs `source` through the job's rules into `target`. `key` 0: instances
// are started for this run only. `threads` workers read, mask and write
// batches in parallel (0: one per core), one reading and one writing at a
// time; with 1 the calling thread does everything. Throws kelmask::JobError (a rule's column
// is missing) and ProviderStartError.
JobRun RunJob(const kelmask::Job &job, uint64_t key, kelmask::RowSource &source, kelmask::RowTarget &target,
              int threads = 1);

}  // namespace kelpy
