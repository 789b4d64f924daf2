// What kelmask tells the user: row errors (the first ones of each rule, all
// of them counted), other messages, and the per-rule summary at the end.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "progress.h"

namespace kelmask {

// Source values in messages: by default a value is shown shortened and
// masked (its first and last character around one '*' per hidden character,
// or only its length when it is long), so a log of a masking run does not
// leak what it masks. ShowValues(true) shows values in full, for a private
// debugging run. Set before any message is made.
void ShowValues(bool show);
std::string ShownValue(std::string_view value);

// Results of one rule over the whole job.
struct RuleStats {
    std::string label;     // "rule 'cards' (CCN, column CARD)"
    long masked = 0;       // status 0
    long unchanged = 0;    // passed on unchanged (74, 75, 255, or ignored invalid values)
    long failed = 0;       // row failed or not processed
    long nullKept = 0;     // NULL sources the provider refused to mask, left NULL
    long notes = 0;        // provider notes on rows that did not fail (why a value was passed on)
    std::map<int32_t, long> byStatus;  // status code -> values; -1: not processed
};

class Reporter {
public:
    // maxErrors: row errors shown per rule (0: all).
    Reporter(Progress *progress, bool quiet, int maxErrors);

    // Notes (why a value was passed on unchanged) are shown only when verbose.
    void SetVerbose(bool verbose) { verbose_ = verbose; }
    // A note on a row that did not fail: shown as "note: ..." when verbose.
    void RowNote(const std::string &group, long row, const std::string &column, const std::string &message);

    // A message that is always shown.
    void Error(const std::string &text);
    // A message shown unless --quiet.
    void Info(const std::string &text);
    // An error of one row: "row N, column C: message" under `group` (a rule
    // label or "input"); after maxErrors of a group only counted.
    void RowError(const std::string &group, long row, const std::string &column, const std::string &message);
    // Prints the summary of the run.
    void Summary(long rowsRead, long rowsWritten, long rowsFailed, double seconds,
                 const std::vector<RuleStats> &rules);

private:
    Progress *progress_;
    bool quiet_;
    bool verbose_ = false;
    int maxErrors_;
    std::map<std::string, long> shown_;
};

}  // namespace kelmask
