// kelmask: masks tables (CSV files, ODBC databases) with the KEL providers.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "batch_runner.h"
#include "commands.h"
#include "exit_codes.h"
#include "job.h"

using namespace kelmask;

namespace {

int RunOrCheck(const std::string &path, const RunOptions &options, bool check) {
    Job job;
    try {
        job = LoadJob(path);
    } catch (const JobError &e) {
        std::fprintf(stderr, "kelmask: %s\n", e.what());
        return kExitJobInvalid;
    }
    return check ? CheckJob(job, options) : RunJob(job, options);
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"kelmask - masks sensitive columns of tables (CSV files, ODBC databases) with the KEL providers"};
    app.require_subcommand(1);
    RunOptions options;
    app.add_option("--trace", options.traceFile, "write the framework trace to FILE")->type_name("FILE");
    app.add_option("--msg-dir", options.messageDir,
                   "folder of the message catalogue (default: beside libKELProvider10.so)")->type_name("DIR");
    app.add_option("--max-errors", options.maxErrors, "row errors shown per rule, 0 for all (default 20)")
        ->check(CLI::NonNegativeNumber);

    std::string jobPath;
    CLI::App *run = app.add_subcommand("run", "mask the source of a job file into its target");
    run->add_option("JOB", jobPath, "job file (YAML)")->required();
    run->add_flag("-q,--quiet", options.quiet, "no progress and no summary (errors are still shown)");
    run->add_option("--threads", options.threads, "workers masking batches in parallel (default: one per core)")
        ->type_name("N")->check(CLI::Range(1, 1024));
    // Global options are accepted after the subcommand too.
    run->fallthrough();

    CLI::App *check = app.add_subcommand("check", "check a job file and start every rule, touching no data");
    check->add_option("JOB", jobPath, "job file (YAML)")->required();
    check->fallthrough();

    CLI::App *providers = app.add_subcommand("providers", "list the providers the framework can load");
    providers->fallthrough();

    MaskOptions mask;
    CLI::App *maskCmd = app.add_subcommand(
        "mask", "mask values given as arguments, or standard input one per line, and print one result per line");
    maskCmd->add_option("PROVIDER", mask.provider, "provider short name (CCN, NID, ...) or library name")->required();
    maskCmd->add_option("--type", mask.type, "data type of the values (default text)")->type_name("TYPE");
    maskCmd->add_option("--method", mask.method, "mask or random (default mask)")
        ->check(CLI::IsMember({"mask", "random"}));
    maskCmd->add_option("--opt", mask.operands, "operand, e.g. --opt VRAX_OPR_CCN_FLAGS=VRAX_FLAG_CCN_ISSUER6")
        ->type_name("NAME=VALUE")->allow_extra_args(false);
    maskCmd->add_option("VALUE", mask.values, "values to mask (default: standard input)");
    maskCmd->fallthrough();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int rc = app.exit(e);
        return e.get_exit_code() == 0 ? rc : kExitUsage;
    }
    if (*run) return RunOrCheck(jobPath, options, false);
    if (*check) return RunOrCheck(jobPath, options, true);
    if (*providers) return ListProviders(options);
    mask.run = options;
    return MaskValues(mask);
}
