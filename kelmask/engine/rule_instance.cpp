/*
 * Turns one job rule into a provider service instance. The constructor fills the init request with
 * a descriptor for every column of the source and resolves the rule's column names to indexes.
 * BuildOperands then appends the operands. Init starts the instance and asks the provider which
 * column it writes and which others it reads. Init must follow construction, and the request stays
 * a member because providers keep pointers into it.
 */
#include "rule_instance.h"

#include <algorithm>

#include "columns.h"

namespace kelmask {

RuleInstance::RuleInstance(const Rule &rule, const std::vector<ColumnInfo> &columns, int32_t defaultTraceFlags)
    : rule_(rule) {
    // Column counts travel as 16-bit numbers.
    if (columns.size() > 32767) throw IoError("the source has more than 32767 columns");
    // The descriptors cover every column of the source, in source order, not just the rule's
    // columns, so column indexes mean the same to the provider as to the job.
    for (const ColumnInfo &c : columns) {
        if (!kel::host::Columns::nameFits(c.name))
            throw IoError("column name '" + c.name + "' is longer than 255 characters");
        request_.cols.add(c.type.code, c.type.length, c.name, c.type.precision, c.type.scale);
    }
    for (const std::string &c : rule_.columns) {
        // A name the source lacks aborts construction; sources_ keeps the rule's order of names.
        int k = FindColumn(columns, c);
        if (k < 0) throw IoError("rule '" + rule_.name + "': no column '" + c + "'");
        sources_.push_back(k);
    }
    BuildOperands(columns, defaultTraceFlags);
}

void RuleInstance::BuildOperands(const std::vector<ColumnInfo> &columns, int32_t defaultTraceFlags) {
    kel::host::Operands &ops = request_.ops;
    bool hasSwitch = false, hasSource = false;
    for (const OperandSetting &s : rule_.operands) {
        // The rule's own switch or source operand, added in the last loop, replaces the default
        // added below.
        hasSwitch = hasSwitch || s.id == VRAX_OPR_SWITCH_LITERAL || s.id == VRAX_OPR_SWITCH_VALUE ||
                    s.id == VRAX_OPR_SWITCH_COLNAME || s.id == VRAX_OPR_SWITCH_EMPTY;
        hasSource = hasSource || s.id == VRAX_OPR_SOURCE_COLINDEX || s.id == VRAX_OPR_SOURCE_COLNAME ||
                    s.id == VRAX_OPR_SOURCE_COLS;
    }
    // Every instance needs a switch; providers that take none accept the empty one.
    if (!hasSwitch) ops.addNullText(VRAX_OPR_SWITCH_EMPTY);
    if (!hasSource) {
        if (sources_.size() == 1) {
            // By index: immune to how names are normalised.
            ops.add(VRAX_OPR_SOURCE_COLINDEX, sources_[0]);
        } else {
            // With sources 0 and 2 of columns id, name, email the list is "id,email".
            std::string list;
            for (int k : sources_) list += (list.empty() ? "" : ",") + columns[static_cast<size_t>(k)].name;
            ops.add(VRAX_OPR_SOURCE_COLS, list);
        }
    }
    ops.add(VRAX_OPR_METHOD, rule_.method);
    // These optional operands are added only when the rule sets them; trace flags fall back to the
    // default, and a zero default adds none.
    if (rule_.hasFlags) ops.add(VRAX_OPR_FLAGS, rule_.flags);
    if (rule_.hasErrorLimit) ops.add(VRAX_OPR_ERROR_LIMIT, rule_.errorLimit);
    if (rule_.hasTraceFlags) ops.add(VRAX_OPR_TRACE_FLAGS, rule_.traceFlags);
    else if (defaultTraceFlags) ops.add(VRAX_OPR_TRACE_FLAGS, defaultTraceFlags);
    for (const OperandSetting &s : rule_.operands) {
        if (s.hasText) ops.add(s.id, s.text, s.value);
        else ops.addNullText(s.id, s.value);
    }
}

int32_t RuleInstance::Init(std::vector<ProviderError> *errors) {
    // Reuse flag 1: several rules may use the same provider on this thread.
    int32_t rc = instance_.init(rule_.provider.c_str(), request_, 1);
    // On failure, errors are drained under token 0 rather than the instance's token.
    if (rc != 0) {
        *errors = DrainErrors(0);
        return rc;
    }
    const int columnCount = request_.cols.count();
    // Provider answers outside the column range are ignored rather than trusted as indexes.
    auto inRange = [columnCount](int16_t c) { return c >= 0 && c < columnCount; };
    std::vector<int16_t> answer;
    // The target defaults to the first source, or 0 for a rule without sources, unless the
    // provider names a valid one.
    target_ = sources_.empty() ? 0 : sources_[0];
    if (instance_.columnInfo(VRAX_INFO_TARGET_COL, &answer) == 0 && !answer.empty() && inRange(answer[0]))
        target_ = answer[0];
    // Sources, provider-reported columns and the target are merged, sorted and deduplicated:
    // sources {3,1}, provider answer {1,5} and target 3 give {1,3,5}.
    touched_ = sources_;
    if (instance_.columnInfo(VRAX_INFO_SOURCE_COLS, &answer) == 0)
        for (int16_t c : answer)
            if (inRange(c)) touched_.push_back(c);
    touched_.push_back(target_);
    std::sort(touched_.begin(), touched_.end());
    touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
    // Errors and information records of initialisation are not row errors.
    *errors = DrainErrors(instance_.token());
    return 0;
}

}  // namespace kelmask
