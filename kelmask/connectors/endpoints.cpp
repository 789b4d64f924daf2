#include "endpoints.h"

#include "columns.h"
#include "text_util.h"

namespace kelmask {

std::unique_ptr<RowSource> OpenSource(const Job &job) {
    std::unique_ptr<RowSource> source = OpenEndpointSource(job.source);
    std::vector<ColumnInfo> &columns = source->MutableColumns();
    // Column names are compared without case (the framework upper-cases
    // them), so two names that differ only in case cannot be told apart.
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name.empty())
            throw IoError(source->Describe() + ": column " + std::to_string(i + 1) + " has no name");
        for (size_t j = 0; j < i; ++j)
            if (EqualsNoCase(columns[i].name, columns[j].name))
                throw IoError(source->Describe() + ": columns " + std::to_string(j + 1) + " and " +
                              std::to_string(i + 1) + " are both named '" + columns[i].name +
                              "' (names are compared without case)");
    }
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
    return OpenEndpointTarget(job.target);
}

}  // namespace kelmask
