// One worker of a run: its own service instance of every rule (one instance
// is served by one thread at a time; different instances in parallel) and
// its own RowSet, which serves every rule and is reused batch after batch. It turns a batch of source
// records into rows for the target and the events to report.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "batch_work.h"
#include "job.h"
#include "rule_instance.h"

namespace kelmask {

class RuleWorker {
public:
    RuleWorker(const Job &job, const std::vector<ColumnInfo> &columns);
    // Starts the worker's instances; reports each failure. False when any failed.
    bool Start(int32_t traceFlags, Reporter &reporter);
    const std::vector<std::unique_ptr<RuleInstance>> &Rules() const { return rules_; }

    // Encodes the batch's records, serves every rule, decodes the results.
    void Process(WorkBatch &batch);

private:
    void Encode(WorkBatch &batch);
    // False when the provider refused the whole row set (a Stop event is added).
    bool Serve(size_t k, WorkBatch &batch);
    void Decode(WorkBatch &batch);
    void AddProblems(WorkBatch &batch, const char *group, const std::vector<ValueProblem> &problems);

    const Job &job_;
    const std::vector<ColumnInfo> &columns_;
    std::vector<std::unique_ptr<RuleInstance>> rules_;
    // The batch in native layout, and its records as fields: the worker's
    // own, so what it works on stays near it whichever batch it takes.
    RowBatch native_;
    std::vector<FieldRow> fields_;  // per record of the batch: views into its text or bytes
    RuleRowSet rowSet_;
    std::vector<std::string> labels_;
    std::vector<ValueProblem> problems_;
    std::string recordError_;  // why the split record being parsed is invalid
    std::vector<uint8_t> nullKept_, failedHere_;
    // Columns no rule touches: a value whose text is what its native form
    // would give back goes to the target as it was read (once checked).
    std::vector<uint8_t> untouched_;
    FieldRow outRow_;  // a row for the target, as views
    std::vector<std::pair<int32_t, long>> statusCounts_;  // a batch's statuses of one rule
    std::vector<RowOutcome> others_;                      // a rule's rows of a batch not simply masked
};

std::string RuleLabel(const Rule &rule);

}  // namespace kelmask
