// Which rules of a job give results that depend on how the rows are split:
// a counter or a random draw carried by the instance, which restarts in every
// partition (or thread) that has an instance of its own. All other rules are
// deterministic: a source value gets the same result wherever it is masked.
#pragma once

#include <string>
#include <vector>

#include "job.h"

namespace kelmask {

struct UnstableRule {
    std::string rule;    // the rule's name
    std::string reason;  // "random method", "prefix and counter", ...
};

std::vector<UnstableRule> PartitionUnstableRules(const Job &job);

}  // namespace kelmask
