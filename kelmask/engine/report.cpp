/*
 * Writes kelmask's messages to stderr, clearing the progress bar before each one, and masks values
 * in messages unless ShowValues(true) was called. RowError counts errors per group in shown_; past
 * maxErrors it prints one notice and then only counts. RowNote goes through RowError, so notes
 * share that limit. Summary prints the totals and one line per rule from RuleStats.
 */
#include "report.h"

#include <cstdio>
#include <vector>

namespace kelmask {

namespace {

bool g_showValues = false;

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t SequenceLength(unsigned char lead) {
    // ASCII and continuation bytes (0x80 to 0xBF) count as one byte each.
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace

void ShowValues(bool show) { g_showValues = show; }

std::string ShownValue(std::string_view value) {
    if (g_showValues) return std::string(value);
    // Characters, by their UTF-8 sequences: where each one starts.
    std::vector<size_t> starts;
    for (size_t i = 0; i < value.size(); i += SequenceLength(static_cast<unsigned char>(value[i])))
        starts.push_back(i);
    size_t n = starts.size();
    constexpr size_t kLongest = 32;
    // Short values give away nothing but their length.
    if (n < 4) return std::string(n, '*');
    // For example, "Jonathan" (8 characters) gives "J******n". A 40-character value gives its
    // first and last characters around "*...*" plus "(40 characters)".
    std::string first(value.substr(0, starts[1])), last(value.substr(starts[n - 1]));
    if (n > kLongest) return first + "*...*" + last + " (" + std::to_string(n) + " characters)";
    return first + std::string(n - 2, '*') + last;
}

Reporter::Reporter(Progress *progress, bool quiet, int maxErrors)
    : progress_(progress), quiet_(quiet), maxErrors_(maxErrors) {}

void Reporter::Error(const std::string &text) {
    if (progress_) progress_->Clear();
    std::fprintf(stderr, "kelmask: %s\n", text.c_str());
}

void Reporter::Info(const std::string &text) {
    if (quiet_) return;
    if (progress_) progress_->Clear();
    std::fprintf(stderr, "kelmask: %s\n", text.c_str());
}

void Reporter::RowError(const std::string &group, long row, const std::string &column, const std::string &message) {
    // The entry starts at 0 on a group's first error, so each group keeps its own count.
    long &n = shown_[group];
    ++n;
    if (maxErrors_ > 0 && n > maxErrors_) {
        // Only the first error past the limit prints the notice: with --max-errors 5, error 6
        // prints it and errors 7 onward print nothing.
        if (n == maxErrors_ + 1)
            Error(group + ": more errors are not shown (--max-errors " + std::to_string(maxErrors_) + ")");
        return;
    }
    std::string where = "row " + std::to_string(row);
    if (!column.empty()) where += ", column " + column;
    Error(group + ": " + where + ": " + message);
}

void Reporter::RowNote(const std::string &group, long row, const std::string &column, const std::string &message) {
    if (verbose_ && !quiet_) RowError(group, row, column, "note: " + message);
}

void Reporter::Summary(long rowsRead, long rowsWritten, long rowsFailed, double seconds,
                       const std::vector<RuleStats> &rules) {
    if (quiet_) return;
    if (progress_) progress_->Clear();
    double rate = seconds > 0 ? rowsRead / seconds : 0;
    std::fprintf(stderr, "kelmask: %ld rows read, %ld written, %ld failed in %s (%.0f rows/s)\n", rowsRead,
                 rowsWritten, rowsFailed, FormatDuration(seconds).c_str(), rate);
    for (const RuleStats &r : rules) {
        std::string statuses;
        // byStatus is an ordered map, so statuses appear in ascending order, with -1 ("not
        // processed") first.
        for (const auto &[status, count] : r.byStatus)
            statuses += (statuses.empty() ? "" : ", ") +
                        (status < 0 ? std::string("not processed") : "status " + std::to_string(status)) + ": " +
                        std::to_string(count);
        std::string notes;
        if (r.notes > 0)
            notes = "; " + std::to_string(r.notes) + " note" + (r.notes == 1 ? "" : "s") +
                    (verbose_ ? "" : " (--verbose shows them)");
        std::fprintf(stderr, "  %s: %ld masked, %ld passed on unchanged, %ld NULL kept, %ld failed%s%s%s\n",
                     r.label.c_str(), r.masked, r.unchanged, r.nullKept, r.failed, statuses.empty() ? "" : "; ",
                     statuses.c_str(), notes.c_str());
    }
}

}  // namespace kelmask
