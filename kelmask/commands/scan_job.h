// The draft job `kelmask scan` writes: the scanned source, a target beside
// it, the declared types the rules need, and one commented rule per column
// found sensitive.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "column_detect.h"
#include "scan_source.h"

namespace kelmask {

// What scan found for one column.
struct ColumnFinding {
    std::string column;
    std::optional<Proposal> chosen;  // the rule proposed, if any
    double share = 0;                // valid share of the chosen (or best) proposal
    std::string example;             // a masked value of the sample
    std::string note;                // why nothing is proposed
};

// YAML text of the draft job; `stem` names the masked copy; paths are
// written relative to the folder of `jobPath`, as a job file takes them.
std::string DraftJob(const ScanSource &source, const std::string &stem, const std::string &jobPath,
                     const std::vector<ColumnFinding> &findings);

// A YAML scalar in double quotes.
std::string YamlQuote(const std::string &text);

}  // namespace kelmask
