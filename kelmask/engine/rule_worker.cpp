/*
 * Runs a job's rules over batches of source records. Start creates and initialises one
 * RuleInstance per rule and marks the columns no rule touches. Process then encodes a batch's
 * records into native_, loads the shared row set, serves the rules in job order and decodes the
 * rows back to text or formatted bytes. Every step reports through BatchEvents appended to the
 * batch rather than printing, and a refused row set ends the batch before Decode. Start must come
 * before Process.
 */
#include "rule_worker.h"

#include "exit_codes.h"
#include "provider_errors.h"
#include "text_util.h"

namespace kelmask {

namespace {

// The column comes from the error's name, else from its index when in range, else from the
// fallback column; a negative fallback gives an empty name.
std::string ColumnOf(const ProviderError &e, const std::vector<ColumnInfo> &columns, int fallback) {
    if (!e.column.empty()) return e.column;
    if (e.columnIndex >= 0 && e.columnIndex < static_cast<int>(columns.size()))
        return columns[static_cast<size_t>(e.columnIndex)].name;
    return fallback >= 0 ? columns[static_cast<size_t>(fallback)].name : "";
}

BatchEvent RowEvent(const std::string &group, long row, const std::string &column, const std::string &message) {
    BatchEvent e(BatchEvent::Kind::RowError);
    e.group = group;
    e.row = row;
    e.column = column;
    e.message = message;
    return e;
}

// Whether every source of a row is NULL (`targetWasNull`: the target's value
// before the rule's result replaced it).
bool SourcesNull(const BatchRow &row, const std::vector<int> &sources, int target, bool targetWasNull) {
    // The target is judged by its value before the rule wrote it, since the row now holds the
    // result.
    for (int c : sources)
        if (!(c == target ? targetWasNull : row.values[static_cast<size_t>(c)].null)) return false;
    // A rule without sources returns false, so it never keeps a NULL.
    return !sources.empty();
}

BatchEvent MessageEvent(const std::string &message) {
    BatchEvent e(BatchEvent::Kind::Message);
    e.message = message;
    return e;
}

}  // namespace

std::string RuleLabel(const Rule &rule) {
    std::string columns;
    for (const std::string &c : rule.columns) columns += (columns.empty() ? "" : ", ") + c;
    // A rule 'm' of provider p on columns a and b gives "rule 'm' (p, columns a, b)".
    return "rule '" + rule.name + "' (" + rule.provider + ", column" + (rule.columns.size() > 1 ? "s " : " ") +
           columns + ")";
}

RuleWorker::RuleWorker(const Job &job, const std::vector<ColumnInfo> &columns)
    : job_(job), columns_(columns), native_(columns), rowSet_(columns) {}

bool RuleWorker::Start(int32_t traceFlags, Reporter &reporter) {
    bool ok = true;
    for (const Rule &rule : job_.rules) {
        auto instance = std::make_unique<RuleInstance>(rule, columns_, traceFlags);
        std::vector<ProviderError> errors;
        int32_t rc = instance->Init(&errors);
        // A rule that fails to start is still stored, so every failure is reported and rules_ and
        // labels_ keep one entry per job rule, in order.
        if (rc != 0) {
            ok = false;
            std::string where = JobMessage(job_.file, rule.providerLine, "", RuleLabel(rule));
            reporter.Error(where + ": the provider did not start (Provider_Init returned " + std::to_string(rc) + ")");
            for (const ProviderError &e : errors) {
                std::string column = ColumnOf(e, columns_, -1);
                reporter.Error("  " + (column.empty() ? "" : "column " + column + ": ") + e.message);
            }
        }
        labels_.push_back(RuleLabel(rule));
        rules_.push_back(std::move(instance));
    }
    // Every column starts untouched; each column a rule touches is cleared.
    untouched_.assign(columns_.size(), 1);
    for (const auto &r : rules_)
        for (int c : r->TouchedColumns()) untouched_[static_cast<size_t>(c)] = 0;
    return ok;
}

void RuleWorker::Process(WorkBatch &batch) {
    // Stats are reset per batch, one entry per rule, and rows stays 0 when a rule refuses the row
    // set, since Decode is then skipped.
    batch.ruleStats.assign(rules_.size(), RuleStats{});
    batch.rows = 0;
    Encode(batch);
    rowSet_.Load(native_);
    for (size_t k = 0; k < rules_.size(); ++k)
        if (!Serve(k, batch)) return;
    Decode(batch);
}

void RuleWorker::AddProblems(WorkBatch &batch, const char *group, const std::vector<ValueProblem> &problems) {
    for (const ValueProblem &p : problems) {
        const std::string &column = columns_[static_cast<size_t>(p.column)].name;
        BatchEvent e = RowEvent(group, p.row, column, p.message + "; written as NULL");
        e.stopWhy = "row " + std::to_string(p.row) + ", column " + column + " is invalid";
        batch.events.push_back(std::move(e));
    }
}

void RuleWorker::Encode(WorkBatch &batch) {
    native_.Clear();
    // fields_ only grows, so its rows are reused across batches.
    if (fields_.size() < batch.recordCount) fields_.resize(batch.recordCount);
    size_t begin = 0;
    for (size_t r = 0; r < batch.recordCount; ++r) {
        FieldRow &fields = fields_[r];
        // Fields hold only bytes of their record: a record of plain ASCII
        // (most are) spares checking each field for UTF-8 and NUL bytes.
        bool plain = false;
        long number;
        const std::string *error;
        if (batch.split) {
            const SplitRecord &record = batch.splits[r];
            // Split records lie back to back in batch.raw: with ends 10 and 25, record 0 is bytes
            // 0 to 10 and record 1 bytes 10 to 25.
            char *bytes = batch.raw.data() + begin;
            const size_t size = record.end - begin;
            begin = record.end;
            number = batch.firstNumber + static_cast<long>(r);
            plain = IsPlainAscii(std::string_view(bytes, size));
            // Cleared because ParseRecord only sets the error for a record that is no row.
            recordError_.clear();
            batch.source.ParseRecord(bytes, size, record.line, &fields, &recordError_);
            error = &recordError_;
        } else {
            const SourceRecord &record = batch.records[r];
            number = record.number;
            ViewRow(record.text, &fields);
            error = &record.error;
        }
        // An invalid record never enters native_, so row positions in native_ can differ from
        // record positions.
        if (!error->empty()) {
            ++batch.failedRows;
            BatchEvent e = RowEvent("input", number, "", *error + "; the row is not written");
            e.stopWhy = "input row " + std::to_string(number) + " is invalid";
            batch.events.push_back(std::move(e));
            continue;
        }
        problems_.clear();
        native_.Add(number, fields, &problems_, &untouched_, plain);
        // The record index lets Decode find this row's fields again.
        native_.Row(native_.Size() - 1).record = r;
        AddProblems(batch, "input", problems_);
    }
}

bool RuleWorker::Serve(size_t k, WorkBatch &batch) {
    RuleInstance &rule = *rules_[k];
    RuleRowSet &rowSet = rowSet_;
    RuleStats &stats = batch.ruleStats[k];
    const std::string &label = labels_[k];
    RowBatch &rows = native_;
    const size_t n = rows.Size();
    // An empty batch still reports the rule as done.
    if (n == 0) {
        BatchEvent done(BatchEvent::Kind::RuleDone);
        done.rule = static_cast<int>(k);
        batch.events.push_back(done);
        return true;
    }
    // (The rules after the first were prepared by the CollectAll of the rule before.)
    if (k == 0) rowSet.Prepare(rule.TouchedColumns());
    int32_t rc = Provider_Service(rule.Token(), VRAX_METHOD_DEFAULT, 0, rowSet.Get());
    const int target = rule.TargetColumn();
    const std::string &targetName = columns_[static_cast<size_t>(target)].name;
    std::vector<ProviderError> errors = DrainErrors(rule.Token());
    // A refused row set reports the provider's messages and a Stop naming the first and last row
    // numbers, and returns false so no later rule runs.
    if (rc != 0) {
        for (const ProviderError &e : errors) batch.events.push_back(MessageEvent(label + ": " + e.message));
        BatchEvent stop(BatchEvent::Kind::Stop);
        stop.message = label + ": the provider refused the rows " + std::to_string(rows.Row(0).number) + " to " +
                       std::to_string(rows.Row(n - 1).number) + " (Provider_Service returned " +
                       std::to_string(rc) + "); the job stops and the target is left as it was";
        stop.exitCode = kExitAborted;
        batch.events.push_back(std::move(stop));
        return false;
    }
    // A NULL source stays NULL: a provider that refuses to mask a NULL (and
    // writes none) leaves the row as good as passed on.
    nullKept_.assign(n, 0);
    failedHere_.assign(n, 0);
    // Statuses are counted here first, in runs (a batch holds few distinct
    // ones, mostly in long runs), then added to the map once; so are the
    // counts of the rule's stats.
    statusCounts_.clear();
    int32_t runStatus = 0;
    long runLength = 0;
    // Adds a run to its status's total, appending the status when new.
    auto countRun = [this](int32_t status, long count) {
        for (auto &[s, total] : statusCounts_)
            if (s == status) {
                total += count;
                return;
            }
        statusCounts_.emplace_back(status, count);
    };
    // Statuses 0,0,3,3,3,0 make runs (0,2), (3,3) and (0,1), which end as totals (0,3) and (3,3).
    auto countStatus = [&](int32_t status) {
        if (status == runStatus) {
            ++runLength;
            return;
        }
        if (runLength) countRun(runStatus, runLength);
        runStatus = status;
        runLength = 1;
    };
    long masked = 0, unchanged = 0, failed = 0, nullKept = 0;
    bool anyFailed = false;
    // Rows kept with status 0 are only counted; the others are told one by one.
    rowSet.CollectAll(target, &masked, &others_, k + 1 < rules_.size() ? &rules_[k + 1]->TouchedColumns() : nullptr);
    if (masked) countRun(0, masked);
    for (const RowOutcome &other : others_) {
        const size_t i = other.row;
        const ValueOutcome &o = other.outcome;
        const bool hasProblem = !other.problem.empty();
        // A processed row without failure or problem is only counted.
        if (o.processed && !o.rowFailed && !hasProblem) {
            countStatus(o.status);
            if (o.status == 0) ++masked;
            else ++unchanged;
            continue;
        }
        BatchRow &row = rows.Row(i);
        if (hasProblem) batch.events.push_back(RowEvent(label, row.number, targetName, other.problem));
        // An unprocessed row counts under status -1 and is marked failed.
        if (!o.processed) {
            ++failed;
            countStatus(-1);
            row.failed = true;
            failedHere_[i] = 1;
            anyFailed = true;
            batch.events.push_back(
                RowEvent(label, row.number, targetName, "the provider did not process the row; written as NULL"));
            continue;
        }
        countStatus(o.status);
        // A failed row whose target and every source were NULL counts as a kept NULL, not a
        // failure.
        if (o.rowFailed && !hasProblem && row.values[static_cast<size_t>(target)].null &&
            SourcesNull(row, rule.SourceColumns(), target, o.targetWasNull)) {
            nullKept_[i] = 1;
            ++nullKept;
        } else if (o.rowFailed) {
            ++failed;
            row.failed = true;
            failedHere_[i] = 1;
            anyFailed = true;
        } else if (o.status == 0) {
            ++masked;
        } else {
            ++unchanged;
        }
    }
    if (runLength) countRun(runStatus, runLength);
    for (const auto &[status, count] : statusCounts_) stats.byStatus[status] += count;
    stats.masked += masked;
    stats.unchanged += unchanged;
    stats.failed += failed;
    stats.nullKept += nullKept;
    // Provider row numbers are 1-based positions in the batch. Entries of kept NULLs are dropped,
    // those of rows that did not fail become notes, those of failed rows row errors, and those
    // outside the batch plain messages.
    for (const ProviderError &e : errors) {
        bool inBatch = e.row >= 1 && static_cast<size_t>(e.row) <= n;
        if (inBatch && nullKept_[static_cast<size_t>(e.row - 1)]) continue;
        // Entries of rows that did not fail tell why a value was passed on:
        // counted, shown only with --verbose.
        if (inBatch && !failedHere_[static_cast<size_t>(e.row - 1)]) {
            ++stats.notes;
            BatchEvent note = RowEvent(label, rows.Row(static_cast<size_t>(e.row - 1)).number,
                                       ColumnOf(e, columns_, target), e.message);
            note.kind = BatchEvent::Kind::RowNote;
            batch.events.push_back(note);
        } else if (inBatch)
            batch.events.push_back(RowEvent(label, rows.Row(static_cast<size_t>(e.row - 1)).number,
                                            ColumnOf(e, columns_, target), e.message));
        else
            batch.events.push_back(MessageEvent(label + ": " + e.message));
    }
    BatchEvent done(BatchEvent::Kind::RuleDone);
    done.rule = static_cast<int>(k);
    done.anyFailed = anyFailed;
    batch.events.push_back(done);
    return true;
}

void RuleWorker::Decode(WorkBatch &batch) {
    RowBatch &rows = native_;
    // Rows formatted here go to the target as bytes; any other target takes
    // the batch's rows of text.
    if (!batch.formatted && batch.output.size() < rows.Size()) batch.output.resize(rows.Size());
    batch.bytes.clear();
    for (size_t i = 0; i < rows.Size(); ++i) {
        problems_.clear();
        BatchRow &row = rows.Row(i);
        const FieldRow &source = fields_[row.record];
        if (batch.formatted) {
            rows.View(i, &source, &outRow_, &problems_);
            batch.target.FormatRow(outRow_, &batch.bytes);
        } else {
            rows.Text(i, &batch.output[i], &problems_, &source);
        }
        AddProblems(batch, "output", problems_);
        // A value that fails to convert back marks the row failed; failedRows then counts rows
        // failed by any rule or by output conversion.
        if (!problems_.empty()) row.failed = true;
        if (row.failed) ++batch.failedRows;
    }
    batch.rows = rows.Size();
}

}  // namespace kelmask
