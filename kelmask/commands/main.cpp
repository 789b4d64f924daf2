// kelmask: masks tables (CSV files, ODBC databases) with the KEL providers.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "batch_runner.h"
#include "commands.h"
#include "exit_codes.h"
#include "job.h"
#include "report.h"

using namespace kelmask;

namespace {

enum class JobCommand { Run, Check, Preview };

// The job is loaded before any command runs, so an invalid job file always returns kExitJobInvalid
// whatever the subcommand.
int WithJob(const std::string &path, const RunOptions &options, JobCommand command, long previewRows) {
    Job job;
    try {
        job = LoadJob(path);
    } catch (const JobError &e) {
        std::fprintf(stderr, "kelmask: %s\n", e.what());
        return kExitJobInvalid;
    }
    if (command == JobCommand::Preview) return PreviewJob(job, previewRows, options);
    return command == JobCommand::Check ? CheckJob(job, options) : RunJob(job, options);
}

}  // namespace

// Declares the global options and six subcommands with CLI11, parses once, then dispatches to
// exactly one command.
int main(int argc, char **argv) {
    CLI::App app{"kelmask - masks sensitive columns of tables (CSV files, ODBC databases) with the KEL providers"};
    app.require_subcommand(1);
    // The version flag joins KEL_VERSION into one string literal, so that macro must expand to a
    // string literal.
    app.set_version_flag("--version", "kelmask " KEL_VERSION " (KEL framework libKELProvider10)");
    RunOptions options;
    app.add_option("--trace", options.traceFile, "write the framework trace to FILE")->type_name("FILE");
    app.add_option("--msg-dir", options.messageDir,
                   "folder of the message catalogue (default: beside libKELProvider10.so)")->type_name("DIR");
    app.add_option("--max-errors", options.maxErrors, "row errors shown per rule, 0 for all (default 20)")
        ->check(CLI::NonNegativeNumber);
    bool showValues = false;
    app.add_flag("--show-values", showValues,
                 "show source values in full in messages (a private debugging run; by default they are shortened and masked)");

    // run, check and preview share this variable; only one subcommand can be given, so they never
    // compete for it.
    std::string jobPath;
    CLI::App *run = app.add_subcommand("run", "mask the source of a job file into its target");
    run->add_option("JOB", jobPath, "job file (YAML)")->required();
    run->add_flag("-q,--quiet", options.quiet, "errors only: no progress, notes or summary");
    run->add_flag("-v,--verbose", options.verbose, "also show why each value was passed on unchanged");
    run->add_option("--threads", options.threads, "workers masking batches in parallel (default: one per core)")
        ->type_name("N")->check(CLI::Range(1, 1024));
    // Global options are accepted after the subcommand too.
    run->fallthrough();

    CLI::App *check = app.add_subcommand("check", "check a job file and start every rule, touching no data");
    check->add_option("JOB", jobPath, "job file (YAML)")->required();
    check->fallthrough();

    std::string providerName;
    CLI::App *providers = app.add_subcommand("providers", "list the providers, or describe one: operands, methods, flags, an example");
    providers->add_option("NAME", providerName, "a provider's short name (CCN, NID, ...)");
    providers->fallthrough();

    ScanOptions scan;
    CLI::App *scanCmd = app.add_subcommand("scan", "find the sensitive columns of a table and write a draft job");
    scanCmd->add_option("SOURCE", scan.source, "CSV file, SQLite file, postgresql:// URI or ODBC connection string")
        ->required();
    scanCmd->add_option("--table", scan.table, "table to scan (databases)");
    // Ranges reject zero or negative counts at parse time, so the commands get at least one row.
    scanCmd->add_option("--sample", scan.sample, "rows to sample (default 1000)")->check(CLI::Range(1L, 10000000L));
    scanCmd->add_option("-o,--output", scan.output, "draft job file (default: <source>_job.yaml, never overwritten)");
    scanCmd->fallthrough();

    long previewRows = 10;
    CLI::App *preview = app.add_subcommand("preview", "mask the first rows of a job's source and show them before and after");
    preview->add_option("JOB", jobPath, "job file (YAML)")->required();
    preview->add_option("-n,--rows", previewRows, "rows to show (default 10)")->check(CLI::Range(1L, 1000000L));
    preview->fallthrough();

    MaskOptions mask;
    CLI::App *maskCmd = app.add_subcommand(
        "mask", "mask values given as arguments, or standard input one per line, and print one result per line");
    maskCmd->add_option("PROVIDER", mask.provider, "provider short name (CCN, NID, ...) or library name")->required();
    maskCmd->add_option("--type", mask.type, "data type of the values (default text)")->type_name("TYPE");
    maskCmd->add_option("--method", mask.method, "mask or random (default mask)")
        ->check(CLI::IsMember({"mask", "random"}));
    // Each --opt takes exactly one word, so words after it go to VALUE instead of being taken as
    // more operands.
    maskCmd->add_option("--opt", mask.operands, "operand, e.g. --opt VRAX_OPR_CCN_FLAGS=VRAX_FLAG_CCN_ISSUER6")
        ->type_name("NAME=VALUE")->allow_extra_args(false);
    maskCmd->add_option("VALUE", mask.values, "values to mask (default: standard input)");
    maskCmd->fallthrough();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // app.exit prints the help, version or error; help and version leave with their own
        // status, every real parse error with kExitUsage.
        int rc = app.exit(e);
        return e.get_exit_code() == 0 ? rc : kExitUsage;
    }
    // Set once, before any command, so every message of every command follows --show-values.
    ShowValues(showValues);
    if (*run) return WithJob(jobPath, options, JobCommand::Run, 0);
    if (*check) return WithJob(jobPath, options, JobCommand::Check, 0);
    if (*preview) return WithJob(jobPath, options, JobCommand::Preview, previewRows);
    if (*providers) return providerName.empty() ? ListProviders(options) : DescribeProvider(providerName, options);
    if (*scanCmd) {
        scan.run = options;
        return ScanSourceCommand(scan);
    }
    // Reached only for mask, because exactly one subcommand is required and every other one has
    // returned above.
    mask.run = options;
    return MaskValues(mask);
}
