// run and check: open the job's source and target, then hand them to the engine.
#include "batch_runner.h"
#include "endpoints.h"
#include "exit_codes.h"
#include "report.h"

namespace kelmask {

int RunJob(const Job &job, const RunOptions &options) {
    std::unique_ptr<RowSource> source;
    std::unique_ptr<RowTarget> target;
    try {
        source = OpenSource(job);
        CheckRuleColumns(job, source->Columns());
        target = OpenTarget(job);
    } catch (const JobError &e) {
        Reporter(nullptr, false, 0).Error(e.what());
        return kExitJobInvalid;
    } catch (const IoError &e) {
        Reporter(nullptr, false, 0).Error(e.what());
        return kExitIoError;
    }
    return RunJobWith(job, options, *source, std::move(target));
}

int CheckJob(const Job &job, const RunOptions &options) {
    std::unique_ptr<RowSource> source;
    try {
        source = OpenSource(job);
        CheckRuleColumns(job, source->Columns());
        OpenTarget(job);
    } catch (const JobError &e) {
        Reporter(nullptr, false, 0).Error(e.what());
        return kExitJobInvalid;
    } catch (const IoError &e) {
        Reporter(nullptr, false, 0).Error(e.what());
        return kExitIoError;
    }
    return CheckJobWith(job, options, *source);
}

}  // namespace kelmask
