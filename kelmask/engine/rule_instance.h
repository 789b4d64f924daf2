// One rule of a job as a service instance of its provider: the InitBlock
// (operands and column descriptors, kept alive until Provider_Term because
// some providers keep pointers into it), the token, and the columns the
// instance reads and writes.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "job.h"
#include "provider_errors.h"
#include "table_io.h"

namespace kelmask {

class RuleInstance {
public:
    // `defaultTraceFlags` applies when the rule sets none (--trace on).
    RuleInstance(const Rule &rule, const std::vector<ColumnInfo> &columns, int32_t defaultTraceFlags);
    ~RuleInstance();
    RuleInstance(const RuleInstance &) = delete;
    RuleInstance &operator=(const RuleInstance &) = delete;

    // Provider_Init; on failure returns its code and fills *errors.
    int32_t Init(std::vector<ProviderError> *errors);
    bool Active() const { return token_ != 0; }
    SvcToken Token() const { return token_; }
    const Rule &GetRule() const { return rule_; }

    // Column the instance writes, and every column it reads or writes.
    int TargetColumn() const { return target_; }
    const std::vector<int> &TouchedColumns() const { return touched_; }
    // The rule's source columns, as the job names them.
    const std::vector<int> &SourceColumns() const { return sources_; }

private:
    void BuildOperands(int32_t defaultTraceFlags);
    void Add(uint16_t id, int32_t value, const std::string *text);

    Rule rule_;
    std::vector<ColumnDesc> columnDescs_;
    std::vector<Operand> operands_;
    std::deque<std::u16string> texts_;  // stable addresses for operand texts
    InitBlock block_{};
    SvcToken token_ = 0;
    int target_ = -1;
    std::vector<int> sources_;
    std::vector<int> touched_;
};

// Column descriptors for the framework (names as UTF-16, at most 255 units).
// Throws IoError for a name that does not fit.
std::vector<ColumnDesc> BuildColumnDescs(const std::vector<ColumnInfo> &columns);

}  // namespace kelmask
