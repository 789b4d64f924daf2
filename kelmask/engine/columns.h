// Finding a job's columns among the source's columns.
#pragma once

#include <string>
#include <vector>

#include "job.h"
#include "table_io.h"

namespace kelmask {

// Index of a column by name (case-insensitive), or -1.
int FindColumn(const std::vector<ColumnInfo> &columns, const std::string &name);
// "a, b, c": the names, for messages.
std::string ColumnList(const std::vector<ColumnInfo> &columns);
// Rule columns must exist in the source (JobError naming the rule's line).
void CheckRuleColumns(const Job &job, const std::vector<ColumnInfo> &columns);

}  // namespace kelmask
