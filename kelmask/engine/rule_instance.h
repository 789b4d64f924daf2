// One rule of a job as a service instance of its provider: the InitBlock
// (operands and column descriptors, kept alive until Provider_Term because
// some providers keep pointers into it), the token, and the columns the
// instance reads and writes.
#pragma once

#include <string>
#include <vector>

#include "job.h"
#include "kel_host.hpp"
#include "provider_errors.h"
#include "table_io.h"

namespace kelmask {

class RuleInstance {
public:
    // `defaultTraceFlags` applies when the rule sets none (--trace on).
    RuleInstance(const Rule &rule, const std::vector<ColumnInfo> &columns, int32_t defaultTraceFlags);
    RuleInstance(const RuleInstance &) = delete;
    RuleInstance &operator=(const RuleInstance &) = delete;

    // Provider_Init; on failure returns its code and fills *errors.
    int32_t Init(std::vector<ProviderError> *errors);
    bool Active() const { return instance_.active(); }
    SvcToken Token() const { return instance_.active() ? instance_.token() : 0; }
    const Rule &GetRule() const { return rule_; }

    // Column the instance writes, and every column it reads or writes.
    int TargetColumn() const { return target_; }
    const std::vector<int> &TouchedColumns() const { return touched_; }
    // The rule's source columns, as the job names them.
    const std::vector<int> &SourceColumns() const { return sources_; }

private:
    void BuildOperands(const std::vector<ColumnInfo> &columns, int32_t defaultTraceFlags);

    Rule rule_;
    kel::host::InitRequest request_;  // outlives the instance: providers keep pointers into it
    kel::host::Instance instance_;
    int target_ = -1;
    std::vector<int> sources_;
    std::vector<int> touched_;
};

}  // namespace kelmask
