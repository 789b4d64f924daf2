// `kelmask preview`: the job's rules over the first rows of its source, shown
// before and after, column by column; nothing is written to the target.
#include <unistd.h>

#include <cstdio>

#include "columns.h"
#include "commands.h"
#include "endpoints.h"
#include "exit_codes.h"
#include "report.h"
#include "text_table.h"

namespace kelmask {
namespace {

// The first rows of a source, kept as read.
class FirstRows : public RowSource {
public:
    FirstRows(RowSource &inner, long limit) : inner_(inner), limit_(limit) { columns_ = inner.Columns(); }
    bool Next(TextRow *row, std::string *rowError) override {
        if (count_ >= limit_ || !inner_.Next(row, rowError)) return false;
        ++count_;
        // A record that is no row is reported by the run and not written.
        if (rowError->empty()) read_.push_back(*row);
        return true;
    }
    std::string Describe() const override { return inner_.Describe(); }
    const std::vector<TextRow> &Read() const { return read_; }

private:
    RowSource &inner_;
    long limit_;
    long count_ = 0;
    std::vector<TextRow> read_;
};

class Captured : public RowTarget {
public:
    explicit Captured(std::vector<TextRow> *rows) : rows_(rows) {}
    void Begin(const std::vector<ColumnInfo> &) override {}
    void Write(const TextRow &row) override { rows_->push_back(row); }
    void Commit() override {}
    std::string Describe() const override { return "the preview"; }

private:
    std::vector<TextRow> *rows_;
};

// Source values as every message shows them: shortened and masked unless
// --show-values asks for them in full.
std::string Before(const std::optional<std::string> &v) { return v ? ShownValue(*v) : "NULL"; }
std::string After(const std::optional<std::string> &v) { return v ? *v : "NULL"; }

}  // namespace

int PreviewJob(const Job &job, long rows, const RunOptions &options) {
    std::unique_ptr<RowSource> source;
    if (int rc = OpenJobEnds(job, TargetUse::Skip, &source, nullptr); rc != kExitOk) return rc;
    FirstRows first(*source, rows);
    std::vector<TextRow> after;
    RunOptions quiet = options;
    quiet.quiet = true;  // the preview is the output; errors still show
    int rc = RunJobWith(job, quiet, first, std::make_unique<Captured>(&after));
    if (rc != kExitOk && rc != kExitRowsFailed) return rc;

    // Masked columns: those the rules name, and any other a rule changed.
    const std::vector<ColumnInfo> &columns = first.Columns();
    std::vector<bool> shown(columns.size(), false);
    for (const Rule &r : job.rules)
        for (const std::string &c : r.columns)
            if (int k = FindColumn(columns, c); k >= 0) shown[static_cast<size_t>(k)] = true;
    const std::vector<TextRow> &before = first.Read();
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        for (size_t c = 0; c < columns.size(); ++c)
            if (before[i][c] != after[i][c]) shown[c] = true;

    std::vector<std::vector<std::string>> table(1, std::vector<std::string>{"row"});
    for (size_t c = 0; c < columns.size(); ++c)
        if (shown[c]) {
            table[0].push_back(columns[c].name);
            table[0].push_back(columns[c].name + " (masked)");
        }
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        std::vector<std::string> line{std::to_string(i + 1)};
        for (size_t c = 0; c < columns.size(); ++c)
            if (shown[c]) {
                line.push_back(Before(before[i][c]));
                line.push_back(After(after[i][c]));
            }
        table.push_back(line);
    }
    PrintTable(table, isatty(STDOUT_FILENO) != 0);
    return rc;
}

}  // namespace kelmask
