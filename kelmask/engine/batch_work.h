// One batch on its way through a run: the rows the reader read, the rows a
// worker made of them for the target, and what the worker has to tell (row
// errors, per-rule counts, a reason to stop), kept in the order a single
// thread would have told it, so the writer replays it batch by batch in
// source order and every thread count reports alike.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "report.h"
#include "row_batch.h"

namespace kelmask {

// A record of the source as the reader got it: a row, or a record that could
// not be read as one (error set; it is not written).
struct SourceRecord {
    long number = 0;  // 1-based data row of the source
    std::string error;
    TextRow text;
};

struct BatchEvent {
    enum class Kind {
        RowError,  // reporter.RowError(group, row, column, message); with on_error abort, stop when `stopWhy` is set
        RowNote,   // reporter.RowNote(group, row, column, message): why a value was passed on
        Message,   // reporter.Error(message)
        RuleDone,  // rule `rule` has served the batch: add its counts, apply on_error and error_limit
        Stop,      // the job stops: message, exitCode
    };
    explicit BatchEvent(Kind k) : kind(k) {}
    Kind kind;
    std::string group;
    long row = 0;
    std::string column;
    std::string message;
    std::string stopWhy;
    int rule = -1;
    bool anyFailed = false;
    int exitCode = 0;
};

struct WorkBatch {
    explicit WorkBatch(const std::vector<ColumnInfo> &columns) : native(columns) {}

    // Written by the reader.
    long sequence = 0;
    std::vector<SourceRecord> records;  // reused; the first `recordCount` are this batch's
    size_t recordCount = 0;
    // Written by the worker.
    RowBatch native;
    std::vector<TextRow> output;        // reused; the first `native.Size()` are this batch's
    std::vector<BatchEvent> events;
    std::vector<RuleStats> ruleStats;   // this batch's counts per rule (labels unset)
    long failedRows = 0;                // rows written with a failed value, and records not written
    std::exception_ptr error;           // what the worker threw, rethrown by the writer in turn

    void Reset() {
        recordCount = 0;
        events.clear();
        failedRows = 0;
        error = nullptr;
    }
};

}  // namespace kelmask
