// `check` serves one made-up row through a started rule: some problems show
// only when a provider sees rows (a national identifier rule whose switch
// names no known country refuses every row set), and a run would stop at its
// first batch on them.
#pragma once

#include <string>
#include <vector>

#include "rule_instance.h"
#include "table_io.h"

namespace kelmask {

// Serves one row (a plain value of each column's type) to the rule. Returns
// false when the provider refuses the row set, with its messages in *why.
bool TrialServe(RuleInstance &rule, const std::vector<ColumnInfo> &columns, std::vector<std::string> *why);

}  // namespace kelmask
