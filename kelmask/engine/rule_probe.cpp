/*
 * Runs a rule over rows of text in batches of 1000 and records, per row, the target value the
 * provider produced. Rows whose values did not convert, that the provider left unprocessed or
 * failed, that got a non-zero status or a problem, or whose output did not convert back stay
 * nullopt. A batch the provider refuses leaves all its rows nullopt and the next batch is still
 * tried.
 */
#include "rule_probe.h"

#include "row_batch.h"
#include "rule_instance.h"

namespace kelmask {

ProbeResult ProbeRule(const Rule &rule, const std::vector<ColumnInfo> &columns, const std::vector<TextRow> &rows) {
    ProbeResult result;
    result.masked.assign(rows.size(), std::nullopt);
    RuleInstance instance(rule, columns, 0);
    std::vector<ProviderError> errors;
    result.initCode = instance.Init(&errors);
    if (result.initCode != 0) return result;
    result.started = true;
    RowBatch batch(columns);
    constexpr size_t kBatch = 1000;
    for (size_t first = 0; first < rows.size(); first += kBatch) {
        batch.Clear();
        size_t end = std::min(rows.size(), first + kBatch);
        std::vector<ValueProblem> problems;
        // Row numbers run on across batches: the first row of the second batch is 1001.
        for (size_t i = first; i < end; ++i) batch.Add(static_cast<long>(i + 1), rows[i], &problems);
        RuleRowSet rowSet(columns);
        rowSet.Load(batch);
        rowSet.Prepare(instance.TouchedColumns());
        int32_t rc = Provider_Service(instance.Token(), VRAX_METHOD_DEFAULT, 0, rowSet.Get());
        DrainErrors(instance.Token());
        if (rc != 0) continue;  // the provider refused the whole row set: nothing accepted
        int target = instance.TargetColumn();
        for (size_t i = 0; i < batch.Size(); ++i) {
            std::string problem;
            bool unreadable = batch.Row(i).failed;  // a value not valid for its column type
            ValueOutcome o = rowSet.Collect(i, target, &problem);
            if (unreadable || !o.processed || o.rowFailed || o.status != 0 || !problem.empty()) continue;
            std::vector<ValueProblem> outProblems;
            TextRow out;
            batch.Text(i, &out, &outProblems);
            // A target that comes back NULL also counts as not masked.
            if (!outProblems.empty() || !out[static_cast<size_t>(target)]) continue;
            result.masked[first + i] = *out[static_cast<size_t>(target)];
            ++result.accepted;
        }
    }
    return result;
}

}  // namespace kelmask
