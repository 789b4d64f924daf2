// `kelmask mask`: a one-column job whose rows come from the command line or
// standard input and whose results go to standard output, one per line.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "commands.h"
#include "exit_codes.h"
#include "text_util.h"

namespace kelmask {

namespace {

class ValuesSource : public RowSource {
public:
    // `extra`: an integer column (NULL in every row) the provider writes to.
    ValuesSource(const ColumnType &type, const std::vector<std::string> &values, const std::string &extra)
        : values_(values) {
        columns_.push_back({"VALUE", type});
        if (!extra.empty()) {
            ColumnType integer;
            std::string error;
            ParseColumnType("integer", &integer, &error);
            columns_.push_back({extra, integer});
        }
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
        row->assign(columns_.size(), std::nullopt);
        (*row)[0] = line;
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
    LinesTarget(bool interactive, size_t column) : interactive_(interactive), column_(column) {}
    void Begin(const std::vector<ColumnInfo> &) override {}
    void Write(const TextRow &row) override {
        const std::optional<std::string> &value = row[column_];
        if (value) std::fwrite(value->data(), 1, value->size(), stdout);
        std::fputc('\n', stdout);
        if (interactive_) std::fflush(stdout);
    }
    void Commit() override { std::fflush(stdout); }
    std::string Describe() const override { return "standard output"; }

private:
    bool interactive_;
    size_t column_;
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
    // The hash provider writes a column of its own and wants more values in a
    // row than it has sources: it gets an integer column MASKED (its range
    // follows from the type), written and printed unless --opt names
    // another destination (VALUE or MASKED).
    std::string extra, output = "VALUE";
    if (EqualsNoCase(rule.provider, "HASH")) {
        extra = output = "MASKED";
        auto dest = std::find_if(rule.operands.begin(), rule.operands.end(),
                                 [](const OperandSetting &o) { return o.id == VRAX_OPR_HASH_DEST_COLNAME; });
        if (dest == rule.operands.end())
            rule.operands.insert(rule.operands.begin(),
                                 ParseOperandSetting("VRAX_OPR_HASH_DEST_COLNAME", output, false, "mask: "));
        else
            output = EqualsNoCase(dest->text, "VALUE") ? "VALUE" : "MASKED";
    }
    job.rules.push_back(rule);
    // Typed at a terminal: answer every line at once.
    bool interactive = options.values.empty() && isatty(STDIN_FILENO);
    job.batchSize = interactive ? 1 : 1000;
    ValuesSource source(type, options.values, extra);
    RunOptions run = options.run;
    run.quiet = true;  // results only; errors still go to standard error
    return RunJobWith(job, run, source, std::make_unique<LinesTarget>(interactive, output == "VALUE" ? 0 : 1));
}

}  // namespace kelmask
