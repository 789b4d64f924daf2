// `kelmask scan`: reads a sample of a table, finds what every column holds
// (by the providers' own validation of the values, the name lists, and the
// column's name), prints what it found and writes a draft job with one rule
// per sensitive column.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

#include "column_detect.h"
#include "commands.h"
#include "exit_codes.h"
#include "framework_session.h"
#include "rule_probe.h"
#include "scan_job.h"
#include "scan_source.h"
#include "text_table.h"
#include "text_util.h"

namespace kelmask {
namespace {

// Any successful stat counts, so a directory of that name also blocks the default draft path.
bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Rounds half up to a whole percent: 0.875 gives 87.5 + 0.5 = 88, so "88%"; 0.874 gives 87.9,
// truncated to "87%".
std::string Percent(double share) { return std::to_string(static_cast<int>(share * 100 + 0.5)) + "%"; }

// Random key for the draft job's column transform and hash rules: each scan
// gets its own, so two tables scanned apart are not masked with one key.
std::string NewSeed() {
    // Each call draws 16 hex digits from the random device, so two scans never share a seed unless
    // the device repeats.
    std::random_device device;
    static const char kHex[] = "0123456789abcdef";
    std::string seed = "scan-";
    for (int i = 0; i < 16; ++i) seed += kHex[device() % 16];
    return seed;
}

// Drops the folder and the last extension: "/data/customers.csv" gives "customers", "a.b.c" gives
// "a.b", and ".env" stays ".env" because a leading dot is not taken as an extension.
std::string Stem(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = file.rfind('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

// Builds one line per column: a chosen proposal shows its share, a masked example and the rule's
// provider with its first operand; a column without one shows its note, and its share only when
// some proposal scored above zero.
void PrintFindings(const std::vector<ColumnFinding> &findings) {
    std::vector<std::vector<std::string>> lines;
    lines.push_back({"COLUMN", "HOLDS", "VALID", "MASKED EXAMPLE", "RULE"});
    for (const ColumnFinding &f : findings) {
        if (f.chosen) {
            const Proposal &p = *f.chosen;
            lines.push_back({f.column, p.what, Percent(f.share), ShortenValue(f.example, 24),
                             p.rule.provider + (p.operands.empty() ? "" : " " + p.operands.front().name + "=" +
                                                                              ShortenValue(p.operands.front().value, 24))});
        } else {
            lines.push_back({f.column, f.note, f.share > 0 ? Percent(f.share) : "-", "-", "-"});
        }
    }
    PrintTable(lines, true);
}

// Judges one column: every proposal is tried on the sample through its
// provider; the best share at or above its minimum wins.
ColumnFinding Judge(const ColumnInfo &column, const std::vector<std::optional<std::string>> &sampled,
                    const DetectionContext &context) {
    // Only trimmed, non-blank values count, so NULLs and blanks neither help nor hurt a column's
    // share.
    ColumnFinding f;
    f.column = column.name;
    std::vector<std::string> values;
    for (const auto &v : sampled)
        if (v && !Trim(*v).empty()) values.emplace_back(Trim(*v));
    if (values.empty()) {
        f.note = "no values in the sample";
        return f;
    }
    // The key-name test runs after the empty test, so an empty key column reports "no values in
    // the sample".
    if (LooksLikeKeyName(column.name)) {
        f.note = "key column (not masked)";
        return f;
    }
    std::vector<Proposal> proposals = ProposalsFor(column, values, context);
    // Starts below any real share, so the first proposal at or above its minimum is always taken.
    double best = -1;
    std::string bestBelow;
    double bestBelowShare = 0;
    for (Proposal &p : proposals) {
        ColumnInfo probeColumn = column;
        // A proposal may probe the column as another type than the table declares.
        if (p.declaredType) probeColumn.type = *p.declaredType;
        // A spare NULL column: the hash provider wants more values in a row
        // than it has source columns, as any table it masks offers.
        ColumnInfo spare{"KELMASK_SCAN_SPARE", ColumnType{}};
        std::string error;
        ParseColumnType("integer", &spare.type, &error);
        std::vector<TextRow> rows;
        rows.reserve(values.size());
        // Each probe row is the value plus NULL for the spare column.
        for (const std::string &v : values) rows.push_back(TextRow{v, std::nullopt});
        p.probe.columns = {column.name};
        ProbeResult r = ProbeRule(p.probe, {probeColumn, spare}, rows);
        // Either the provider decides, as the share of values it accepted (870 accepted of 1000
        // values gives 0.87), or the proposal's own content share is used.
        double share = p.providerDecides ? static_cast<double>(r.accepted) / static_cast<double>(values.size())
                                         : p.contentShare;
        // A rule whose provider masks nothing of the sample is no proposal.
        if (!r.started || r.accepted == 0) continue;
        // Proposals under their minimum are remembered only to name the closest one in the note.
        if (share < p.minShare) {
            if (share > bestBelowShare) {
                bestBelowShare = share;
                bestBelow = p.what;
            }
            continue;
        }
        // Strictly greater, so on a tie the earlier proposal from ProposalsFor keeps its place.
        if (share > best) {
            best = share;
            f.chosen = p;
            f.share = share;
            // The example is the first non-NULL masked value of the winning probe.
            for (const auto &m : r.masked)
                if (m) {
                    f.example = *m;
                    break;
                }
        }
    }
    // The note names the best proposal that fell short, if any; its share is shown in place of a
    // chosen one.
    if (!f.chosen) {
        f.share = bestBelowShare;
        f.note = bestBelow.empty() ? "nothing sensitive found"
                                   : "nothing above the threshold (best: " + bestBelow + ")";
    }
    return f;
}

}  // namespace

// Resolves the source, picks the table, settles the draft path, reads the sample, judges every
// column under one framework session, prints the findings and writes the draft job. JobError maps
// to kExitUsage, IoError to kExitIoError, any other exception to kExitInitFailed.
int ScanSourceCommand(const ScanOptions &options) {
    try {
        ScanSource source = ResolveScanSource(options.source, options.table);
        // A SQLite file without --table must hold exactly one table, which then becomes the
        // scanned one.
        if (source.kind == ScanSourceKind::Sqlite && options.table.empty()) {
            std::vector<std::string> tables = SqliteTables(source);
            if (tables.size() != 1) {
                std::string list;
                for (const std::string &t : tables) list += (list.empty() ? "" : ", ") + t;
                std::fprintf(stderr, "kelmask: %s holds %s; name the table to scan with --table\n",
                             options.source.c_str(), tables.empty() ? "no table" : ("the tables " + list).c_str());
                return kExitUsage;
            }
            source.endpoint.table = tables[0];
        }
        // Named after the file, or the table of a database server.
        std::string stem = Stem(source.path.empty() ? source.endpoint.table : source.path);
        std::string jobPath = options.output.empty() ? stem + "_job.yaml" : options.output;
        // The default path is never overwritten; a path given with -o is truncated and replaced.
        if (options.output.empty() && Exists(jobPath)) {
            std::fprintf(stderr, "kelmask: %s exists; name the draft job with -o FILE\n", jobPath.c_str());
            return kExitUsage;
        }
        std::vector<ColumnInfo> columns;
        long seen = 0;
        std::vector<TextRow> sample = ReadSample(source, options.sample, &columns, &seen);

        DetectionContext context;
        // The draft's column-transform key and hash seed are fresh for each scan; the hash seed
        // lies between 0 and 999999999, which fits int32_t.
        context.seed = NewSeed();
        std::random_device device;
        context.hashSeed = static_cast<int32_t>(device() % 1000000000u);
        // The lookup database is set only when the scanned SQLite file itself holds a
        // replacement_names table; a bare file name gets "./" so the operand reads it as a path.
        if (source.kind == ScanSourceKind::Sqlite) {
            std::vector<std::string> tables = SqliteTables(source);
            // The lookup operand takes a path with a '/' as a SQLite file.
            if (std::find(tables.begin(), tables.end(), "replacement_names") != tables.end())
                context.lookupDatabase = source.path.find('/') == std::string::npos ? "./" + source.path : source.path;
        }

        FrameworkSession session(options.run.traceFile, options.run.messageDir);
        std::vector<ColumnFinding> findings;
        for (size_t c = 0; c < columns.size(); ++c) {
            std::vector<std::optional<std::string>> values;
            values.reserve(sample.size());
            // A row shorter than the column list gives NULL for the missing columns.
            for (const TextRow &row : sample) values.push_back(c < row.size() ? row[c] : std::nullopt);
            findings.push_back(Judge(columns[c], values, context));
        }
        if (!options.run.quiet)
            std::printf("%s: %zu rows sampled%s; a column is proposed when at least %d%% of its sampled values "
                        "are valid (person names: %d%%)\n\n",
                        source.description.c_str(), sample.size(),
                        source.kind == ScanSourceKind::Csv ? (" of " + std::to_string(seen)).c_str() : "",
                        static_cast<int>(kMinValidShare * 100), static_cast<int>(kMinNameShare * 100));
        PrintFindings(findings);

        std::string job = DraftJob(source, stem, jobPath, findings);
        std::ofstream out(jobPath, std::ios::binary | std::ios::trunc);
        // Both the write and the flush must succeed before the draft counts as written.
        if (!(out << job) || !out.flush()) {
            std::fprintf(stderr, "kelmask: cannot write %s\n", jobPath.c_str());
            return kExitIoError;
        }
        // One rule per column that got a chosen proposal.
        long rules = std::count_if(findings.begin(), findings.end(), [](const ColumnFinding &f) { return f.chosen.has_value(); });
        if (!options.run.quiet) {
            std::printf("\ndraft job with %ld rule%s written to %s (check it, then: kelmask run %s)\n", rules,
                        rules == 1 ? "" : "s", jobPath.c_str(), jobPath.c_str());
            if (!source.passwordNote.empty()) std::printf("note: %s\n", source.passwordNote.c_str());
        }
        return kExitOk;
    } catch (const JobError &e) {
        std::fprintf(stderr, "kelmask: %s\n", e.what());
        return kExitUsage;
    } catch (const IoError &e) {
        std::fprintf(stderr, "kelmask: %s\n", e.what());
        return kExitIoError;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kelmask: %s\n", e.what());
        return kExitInitFailed;
    }
}

}  // namespace kelmask
