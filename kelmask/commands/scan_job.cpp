/*
 * Builds the YAML text of a draft masking job from a scanned source and its per-column findings.
 * DraftJob writes, in order, a comment header, the source endpoint, any declared column types, a
 * target endpoint and one commented rule per column with a chosen proposal. EndpointYaml renders
 * both endpoints and switches the file or table name to a masked copy for the target. File paths
 * pass through FromJob so they are written relative to the job file's folder, and free text goes
 * through YamlQuote.
 */
#include "scan_job.h"

#include <cstdio>
#include <filesystem>

#include "text_util.h"

namespace kelmask {
namespace {

// Keeps the trailing slash, so "data/a.csv" gives "data/" and a bare "a.csv" gives "", which
// callers prepend directly to a file name.
std::string Folder(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A path as the job file names it: relative paths of a job are taken from
// the job file's folder.
std::string FromJob(const std::string &path, const std::string &jobPath) {
    namespace fs = std::filesystem;
    fs::path folder = fs::absolute(fs::path(jobPath)).parent_path().lexically_normal();
    fs::path target = fs::absolute(fs::path(path)).lexically_normal();
    // Both paths are absolute and normalized first, so job "jobs/j.yaml" and path "data/a.csv"
    // give "../data/a.csv"; when no relative form exists (empty result), the absolute target is
    // written instead.
    fs::path relative = target.lexically_relative(folder);
    return relative.empty() ? target.string() : relative.string();
}

// For the target, file sources get "<folder><stem>_masked.csv" or ".db" beside the source, and
// database tables get "_masked" appended while the schema stays; PostgreSQL and ODBC share the
// default branch and write jobConnection, which for PostgreSQL is the URI without its password.
std::string EndpointYaml(const ScanSource &s, const std::string &stem, const std::string &jobPath, bool target) {
    std::string y;
    switch (s.kind) {
    case ScanSourceKind::Csv:
        y += "  csv: " + YamlQuote(FromJob(target ? Folder(s.path) + stem + "_masked.csv" : s.path, jobPath)) + "\n";
        break;
    case ScanSourceKind::Sqlite:
        y += "  sqlite: " + YamlQuote(FromJob(target ? Folder(s.path) + stem + "_masked.db" : s.path, jobPath)) + "\n";
        y += "  table: " + YamlQuote(s.endpoint.table) + "\n";
        break;
    default:
        y += std::string(s.kind == ScanSourceKind::Postgres ? "  postgresql: " : "  odbc: ") + YamlQuote(s.jobConnection) + "\n";
        if (!s.endpoint.schema.empty()) y += "  schema: " + YamlQuote(s.endpoint.schema) + "\n";
        y += "  table: " + YamlQuote(target ? s.endpoint.table + "_masked" : s.endpoint.table) + "\n";
        break;
    }
    // Database targets are replaced when they exist; a CSV target gets no if_exists line.
    if (target && s.kind != ScanSourceKind::Csv) y += "  if_exists: replace\n";
    return y;
}

}  // namespace

// Escapes only double quote and backslash, and writes each byte below 0x20 as \xNN, so a tab
// becomes \x09; bytes from 0x20 up, UTF-8 included, pass unchanged.
std::string YamlQuote(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string DraftJob(const ScanSource &source, const std::string &stem, const std::string &jobPath,
                     const std::vector<ColumnFinding> &findings) {
    // The listed unruled columns are exactly the findings without a chosen proposal.
    std::string y = "# Draft job written by kelmask scan from a sample of " + HideSecrets(source.description) +
                    ".\n# One rule per column found sensitive; check every rule before masking real data.\n"
                    "# Columns without a rule are copied unchanged:";
    for (const ColumnFinding &f : findings)
        if (!f.chosen) y += " " + f.column;
    y += "\n# The seeds below are the keys of the masking: the same seed masks alike in every run,\n"
         "# so keep this file as private as the data.\n";
    y += "source:\n" + EndpointYaml(source, stem, jobPath, false);
    // The columns: block appears only when some chosen proposal declares a type, with its header
    // written once before the first such column.
    bool typesHeader = false;
    for (const ColumnFinding &f : findings) {
        if (!f.chosen || !f.chosen->declaredType) continue;
        if (!typesHeader) y += "  columns:\n";
        typesHeader = true;
        y += "    " + YamlQuote(f.column) + ": " + ColumnTypeName(*f.chosen->declaredType) + "\n";
    }
    y += "target:\n" + EndpointYaml(source, stem, jobPath, true);
    // rules: is left open so that rule entries follow on new lines or, when no finding is chosen,
    // " []" closes it as an empty list.
    y += "batch_size: 1000\nrules:";
    bool any = false;
    for (const ColumnFinding &f : findings) {
        if (!f.chosen) continue;
        any = true;
        const Proposal &p = *f.chosen;
        // The share is rounded to the nearest percent: 0.874 gives 87.9, truncated to 87, and
        // 0.875 gives 88.
        y += "\n  # " + f.column + ": " + p.what + ", " + std::to_string(static_cast<int>(f.share * 100 + 0.5)) +
             "% of the sampled values valid. " + p.why + "\n";
        y += "  - name: " + YamlQuote(p.rule.name) + "\n";
        y += "    provider: " + p.rule.provider + "\n";
        y += "    column: " + YamlQuote(f.column) + "\n";
        if (!p.operands.empty()) {
            y += "    operands:\n";
            for (const Written &o : p.operands) {
                std::string value = o.value;
                // The lookup database is the scanned file; a path with a '/'
                // is a SQLite file to the lookup provider.
                if (o.name == "VRAX_OPR_LKP_DATABASE" && source.kind == ScanSourceKind::Sqlite) {
                    value = FromJob(source.path, jobPath);
                    // A bare file name such as "a.db" becomes "./a.db" so that it still contains a
                    // slash.
                    if (value.find('/') == std::string::npos) value = "./" + value;
                }
                y += "      " + o.name + ": " + YamlQuote(value) + "\n";
            }
        }
    }
    if (!any) y += " []\n";
    return y;
}

}  // namespace kelmask
