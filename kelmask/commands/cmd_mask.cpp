// `kelmask mask`: a one-column job whose rows come from the command line or
// standard input and whose results go to standard output, one per line.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "commands.h"
#include "exit_codes.h"
#include "text_util.h"

namespace kelmask {

namespace {

class ValuesSource : public RowSource {
public:
    ValuesSource(const ColumnType &type, const std::vector<std::string> &values) : values_(values) {
        columns_.push_back({"VALUE", type});
        fromStdin_ = values.empty();
    }
    bool Next(TextRow *row, std::string *) override {
        std::string line;
        if (fromStdin_) {
            if (!std::getline(std::cin, line)) return false;
            if (!line.empty() && line.back() == '\r') line.pop_back();
        } else {
            if (next_ >= values_.size()) return false;
            line = values_[next_++];
        }
        row->assign(1, line);
        return true;
    }
    std::string Describe() const override { return fromStdin_ ? "standard input" : "the command line"; }

private:
    std::vector<std::string> values_;
    size_t next_ = 0;
    bool fromStdin_;
};

class LinesTarget : public RowTarget {
public:
    explicit LinesTarget(bool interactive) : interactive_(interactive) {}
    void Begin(const std::vector<ColumnInfo> &) override {}
    void Write(const TextRow &row) override {
        if (row[0]) std::fwrite(row[0]->data(), 1, row[0]->size(), stdout);
        std::fputc('\n', stdout);
        if (interactive_) std::fflush(stdout);
    }
    void Commit() override { std::fflush(stdout); }
    std::string Describe() const override { return "standard output"; }

private:
    bool interactive_;
};

}  // namespace

int MaskValues(const MaskOptions &options) {
    Job job;
    job.file = "command line";
    Rule rule;
    rule.name = "mask";
    rule.provider = options.provider;
    rule.columns = {"VALUE"};
    if (EqualsNoCase(options.method, "mask")) rule.method = VRAX_METHOD_MASK;
    else if (EqualsNoCase(options.method, "random")) rule.method = VRAX_METHOD_RANDOM;
    else {
        std::fprintf(stderr, "kelmask: --method must be mask or random\n");
        return kExitUsage;
    }
    ColumnType type;
    std::string error;
    if (!ParseColumnType(options.type, &type, &error)) {
        std::fprintf(stderr, "kelmask: --type: %s\n", error.c_str());
        return kExitUsage;
    }
    try {
        for (const std::string &o : options.operands) {
            size_t eq = o.find('=');
            std::string name(Trim(o.substr(0, eq)));
            rule.operands.push_back(ParseOperandSetting(name, eq == std::string::npos ? "" : o.substr(eq + 1),
                                                        eq == std::string::npos, "--opt " + name + ": "));
        }
    } catch (const JobError &e) {
        std::fprintf(stderr, "kelmask: %s\n", e.what());
        return kExitUsage;
    }
    job.rules.push_back(rule);
    // Typed at a terminal: answer every line at once.
    bool interactive = options.values.empty() && isatty(STDIN_FILENO);
    job.batchSize = interactive ? 1 : 1000;
    ValuesSource source(type, options.values);
    RunOptions run = options.run;
    run.quiet = true;  // results only; errors still go to standard error
    return RunJobWith(job, run, source, std::make_unique<LinesTarget>(interactive));
}

}  // namespace kelmask
