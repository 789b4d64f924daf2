// Trying a rule on a few rows without a job: every row goes through the
// rule's provider instance, and the caller learns which values the provider
// masked and into what. The framework must be running (FrameworkSession).
// Nothing is printed: provider messages may hold source values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "job.h"
#include "table_io.h"

namespace kelmask {

struct ProbeResult {
    bool started = false;  // Provider_Init accepted the rule
    int32_t initCode = 0;  // its code when not
    // Per row: the masked value when the provider masked it (status 0, row
    // not failed), else nullopt (NULL, passed on unchanged, or refused).
    std::vector<std::optional<std::string>> masked;
    long accepted = 0;  // rows with a masked value
};

ProbeResult ProbeRule(const Rule &rule, const std::vector<ColumnInfo> &columns, const std::vector<TextRow> &rows);

}  // namespace kelmask
