#include "report.h"

#include <cstdio>

namespace kelmask {

Reporter::Reporter(Progress *progress, bool quiet, int maxErrors)
    : progress_(progress), quiet_(quiet), maxErrors_(maxErrors) {}

void Reporter::Error(const std::string &text) {
    if (sink_) return sink_->Message(text);
    if (progress_) progress_->Clear();
    std::fprintf(stderr, "kelmask: %s\n", text.c_str());
}

void Reporter::Info(const std::string &text) {
    if (quiet_) return;
    if (sink_) return sink_->Message(text);
    if (progress_) progress_->Clear();
    std::fprintf(stderr, "kelmask: %s\n", text.c_str());
}

void Reporter::RowError(const std::string &group, long row, const std::string &column, const std::string &message) {
    if (sink_) return sink_->RowError(group, row, column, message);
    long &n = shown_[group];
    ++n;
    if (maxErrors_ > 0 && n > maxErrors_) {
        if (n == maxErrors_ + 1)
            Error(group + ": more errors are not shown (--max-errors " + std::to_string(maxErrors_) + ")");
        return;
    }
    std::string where = "row " + std::to_string(row);
    if (!column.empty()) where += ", column " + column;
    Error(group + ": " + where + ": " + message);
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
        for (const auto &[status, count] : r.byStatus)
            statuses += (statuses.empty() ? "" : ", ") +
                        (status < 0 ? std::string("not processed") : "status " + std::to_string(status)) + ": " +
                        std::to_string(count);
        std::fprintf(stderr, "  %s: %ld masked, %ld passed on unchanged, %ld NULL kept, %ld failed%s%s\n",
                     r.label.c_str(), r.masked, r.unchanged, r.nullKept, r.failed, statuses.empty() ? "" : "; ",
                     statuses.c_str());
    }
}

}  // namespace kelmask
