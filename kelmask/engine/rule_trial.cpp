#include "rule_trial.h"

#include "provider_errors.h"
#include "row_batch.h"
#include "value_codec.h"

namespace kelmask {

namespace {

// The first of a few plain values that the column's type accepts.
std::optional<std::string> PlainValue(const ColumnType &type) {
    for (const char *candidate : {"0", "2000-01-01", "00:00:00", "2000-01-01 00:00:00"}) {
        NativeValue native;
        std::string error;
        if (EncodeValue(type, candidate, &native, &error)) return std::string(candidate);
    }
    return std::nullopt;
}

}  // namespace

bool TrialServe(RuleInstance &rule, const std::vector<ColumnInfo> &columns, std::vector<std::string> *why) {
    TextRow text;
    for (const ColumnInfo &c : columns) text.push_back(PlainValue(c.type));
    RowBatch batch(columns);
    std::vector<ValueProblem> problems;
    batch.Add(1, text, &problems);
    RuleRowSet rowSet(columns);
    rowSet.Load(batch);
    rowSet.Prepare(rule.TouchedColumns());
    int32_t rc = Provider_Service(rule.Token(), VRAX_METHOD_DEFAULT, 0, rowSet.Get());
    // Row errors of a made-up value say nothing about the job: only a refused
    // row set counts.
    std::vector<ProviderError> errors = DrainErrors(rule.Token());
    if (rc == 0) return true;
    why->push_back("Provider_Service returned " + std::to_string(rc));
    for (const ProviderError &e : errors) why->push_back(e.message);
    return false;
}

}  // namespace kelmask
