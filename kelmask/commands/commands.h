// The commands of kelmask besides run and check (batch_runner.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "batch_runner.h"

namespace kelmask {

struct MaskOptions {
    std::string provider;
    std::string type = "text";
    std::string method = "mask";
    std::vector<std::string> operands;  // NAME=VALUE or NAME
    std::vector<std::string> values;    // empty: standard input, one per line
    RunOptions run;
};

// Masks values given on the command line or on standard input as a single
// column named VALUE; prints one result per line (NULL or failure: empty).
int MaskValues(const MaskOptions &options);

// Lists the providers the framework can load (Provider_Enumerate); with a
// name, describes that provider: operands, methods, flags, an example rule.
int ListProviders(const RunOptions &options);
int DescribeProvider(const std::string &name, const RunOptions &options);

struct ScanOptions {
    std::string source;  // CSV file, SQLite file, PostgreSQL URI or ODBC connection string
    std::string table;   // --table
    long sample = 1000;  // rows read
    std::string output;  // -o: draft job (default <source>_job.yaml, never over an existing file)
    RunOptions run;
};

// Finds the sensitive columns of a sample, prints them, writes a draft job.
int ScanSourceCommand(const ScanOptions &options);

// Masks the first `rows` rows of a job's source and prints every masked
// column before and after; writes nothing.
int PreviewJob(const Job &job, long rows, const RunOptions &options);

// What a command does with the job's target when it opens the job's ends.
enum class TargetUse { Skip, Check, Keep };
// Opens the job's source, checks the rules' columns and, as `use` says,
// checks or opens the target (into *target). Reports a failure and returns
// its exit status; kExitOk when both ends are ready.
int OpenJobEnds(const Job &job, TargetUse use, std::unique_ptr<RowSource> *source,
                std::unique_ptr<RowTarget> *target);

}  // namespace kelmask
