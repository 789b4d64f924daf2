// run and check: open the job's source and target, then hand them to the engine.
#include "batch_runner.h"
#include "commands.h"
#include "endpoints.h"
#include "exit_codes.h"
#include "report.h"

namespace kelmask {

// Opens the source first and checks the rules' columns against it before touching the target, so a
// job naming a wrong column fails without opening the target. Check opens the target and drops it
// at once; Keep hands it back. JobError yields kExitJobInvalid and IoError kExitIoError; other
// exceptions pass on to the caller.
int OpenJobEnds(const Job &job, TargetUse use, std::unique_ptr<RowSource> *source,
                std::unique_ptr<RowTarget> *target) {
    try {
        *source = OpenSource(job);
        CheckRuleColumns(job, (*source)->Columns());
        if (use == TargetUse::Keep) *target = OpenTarget(job);
        else if (use == TargetUse::Check) OpenTarget(job);
    } catch (const JobError &e) {
        Reporter(nullptr, false, 0).Error(e.what());
        return kExitJobInvalid;
    } catch (const IoError &e) {
        Reporter(nullptr, false, 0).Error(e.what());
        return kExitIoError;
    }
    return kExitOk;
}

int RunJob(const Job &job, const RunOptions &options) {
    std::unique_ptr<RowSource> source;
    std::unique_ptr<RowTarget> target;
    int rc = OpenJobEnds(job, TargetUse::Keep, &source, &target);
    // The target is moved into the engine; the source stays owned here for the whole run.
    return rc != kExitOk ? rc : RunJobWith(job, options, *source, std::move(target));
}

int CheckJob(const Job &job, const RunOptions &options) {
    std::unique_ptr<RowSource> source;
    int rc = OpenJobEnds(job, TargetUse::Check, &source, nullptr);
    // Check passes no target pointer, so the target is opened only to see that it can be.
    return rc != kExitOk ? rc : CheckJobWith(job, options, *source);
}

}  // namespace kelmask
