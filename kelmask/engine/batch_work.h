// One batch on its way through a run: the rows a worker read, the rows it
// made of them for the target, and what it has to tell (row errors, per-rule
// counts, a reason to stop), kept in the order a single thread would have
// told it, so whichever worker writes it replays it batch by batch in source
// order and every thread count reports alike.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "report.h"
#include "row_batch.h"

namespace kelmask {

// A record of the source as the reader got it: a row, or a record that could
// not be read as one (error set; it is not written). A source that splits
// records hands out their bytes (in WorkBatch::raw), which the worker parses;
// any other source a row of text.
struct SourceRecord {
    long number = 0;  // 1-based data row of the source
    std::string error;
    TextRow text;
};

// A split record: its bytes end at `end` in WorkBatch::raw and start where
// the one before ended. Small, because the reader writes one a record into
// memory another worker may have used for the batch before: every cache
// line written there is taken back from that worker's core.
struct SplitRecord {
    size_t end = 0;
    long line = 0;  // where the source says the record is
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
    WorkBatch(const RowSource &from, const RowTarget &to)
        : source(from), target(to), split(from.SplitsRecords()), formatted(to.TakesFormatted()) {}

    const RowSource &source;  // parses split records (ParseRecord)
    const RowTarget &target;  // formats rows (FormatRow)
    const bool split;         // records come as bytes in `raw`
    const bool formatted;     // rows go to the target as bytes in `bytes`

    // Written by the reader.
    long sequence = 0;
    std::string raw;                    // the bytes of split records
    std::vector<SplitRecord> splits;    // split records: reused; the first `recordCount` are this batch's
    std::vector<SourceRecord> records;  // rows of text otherwise: the same
    size_t recordCount = 0;
    long firstNumber = 0;               // the 1-based source row of the first record (split records)
    long readAfter = 0;                 // records the source had given after this batch
    double fractionAfter = 0;           // and how far through it that was
    // Written by the worker.
    size_t rows = 0;                    // rows for the target
    std::vector<TextRow> output;        // reused; the first `rows` are this batch's (unless `formatted`)
    std::string bytes;                  // the rows formatted for the target, when it takes them so
    std::vector<BatchEvent> events;
    std::vector<RuleStats> ruleStats;   // this batch's counts per rule (labels unset)
    long failedRows = 0;                // rows written with a failed value, and records not written
    std::exception_ptr error;           // what the worker threw, rethrown by the writer in turn

    void Reset() {
        recordCount = 0;
        raw.clear();
        bytes.clear();
        events.clear();
        failedRows = 0;
        error = nullptr;
    }
};

}  // namespace kelmask
