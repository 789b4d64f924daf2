#include "endpoints.h"

#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>

#include "columns.h"
#include "text_util.h"

namespace kelmask {

namespace {

// Column counts travel to the framework as 16-bit numbers, names as 255
// UTF-16 units at most. The count is checked first, so a huge header costs
// no more than reading it.
constexpr size_t kMaxColumns = 32767;
constexpr size_t kMaxNameUnits = KEL_COLUMN_NAME_UNITS - 1;

void CheckColumnNames(const RowSource &source, const std::vector<ColumnInfo> &columns) {
    if (columns.size() > kMaxColumns)
        throw IoError(source.Describe() + ": " + std::to_string(columns.size()) + " columns; at most " +
                      std::to_string(kMaxColumns) + " are supported");
    // Column names are compared without case (the framework upper-cases
    // them), so two names that differ only in case cannot be told apart.
    std::unordered_map<std::string, size_t> seen;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string &name = columns[i].name;
        std::string number = "column " + std::to_string(i + 1);
        if (name.empty()) throw IoError(source.Describe() + ": " + number + " has no name");
        std::u16string wide;
        Utf8ToUtf16(name, &wide);
        if (wide.size() > kMaxNameUnits)
            throw IoError(source.Describe() + ": " + number + " ('" + name.substr(0, 32) + "...') has a name of " +
                          std::to_string(wide.size()) + " characters; at most " + std::to_string(kMaxNameUnits) +
                          " are supported");
        auto [it, added] = seen.emplace(ToUpperAscii(name), i);
        if (!added)
            throw IoError(source.Describe() + ": columns " + std::to_string(it->second + 1) + " and " +
                          std::to_string(i + 1) + " are both named '" + name + "' (names are compared without case)");
    }
}

// The file a CSV end names ("-": standard input or output), when it is a
// regular file.
bool RegularFileOf(const Endpoint &e, int standardFd, struct stat *st) {
    int rc = e.path == "-" ? fstat(standardFd, st) : stat(e.path.c_str(), st);
    return rc == 0 && S_ISREG(st->st_mode);
}

// Any two spellings of one file (links, "./", standard input redirected
// from it) name the same device and inode.
bool SameCsvFile(const Endpoint &source, const Endpoint &target) {
    if (source.kind != EndpointKind::Csv || target.kind != EndpointKind::Csv) return false;
    struct stat a, b;
    return RegularFileOf(source, STDIN_FILENO, &a) && RegularFileOf(target, STDOUT_FILENO, &b) &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::unique_ptr<RowSource> OpenSource(const Job &job) {
    std::unique_ptr<RowSource> source = OpenEndpointSource(job.source);
    std::vector<ColumnInfo> &columns = source->MutableColumns();
    CheckColumnNames(*source, columns);
    for (const DeclaredType &d : job.source.types) {
        int k = FindColumn(columns, d.column);
        if (k < 0)
            throw JobError(JobMessage(job.file, d.line, "source.columns." + d.column,
                                      "the source has no such column (it has: " + ColumnList(columns) + ")"));
        columns[static_cast<size_t>(k)].type = d.type;
    }
    return source;
}

std::unique_ptr<RowTarget> OpenTarget(const Job &job) {
    // Writing into the table being read would destroy it (replace) or feed
    // the job its own output.
    const Endpoint &s = job.source, &t = job.target;
    if (SameTable(s, t))
        throw JobError(JobMessage(job.file, t.tableLine, "target.table", "the target is the source table; write to another table"));
    if (SameCsvFile(s, t))
        throw JobError(JobMessage(job.file, t.line, "target.csv", "the target is the source file; write to another file"));
    return OpenEndpointTarget(job.target);
}

}  // namespace kelmask
