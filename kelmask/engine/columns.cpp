/*
 * Checks a job's rule columns against the columns the source reports. FindColumn is a
 * case-insensitive linear search that returns the first match. ColumnList joins the names for
 * messages. CheckRuleColumns throws a JobError at the first rule column the source lacks, naming
 * the rule's column line and listing every column the source has.
 */
#include "columns.h"

#include "text_util.h"

namespace kelmask {

int FindColumn(const std::vector<ColumnInfo> &columns, const std::string &name) {
    for (size_t i = 0; i < columns.size(); ++i)
        if (EqualsNoCase(columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

std::string ColumnList(const std::vector<ColumnInfo> &columns) {
    std::string list;
    // The separator goes in only once the list holds a name, so an empty vector gives "" and a
    // single column gives its bare name.
    for (const ColumnInfo &c : columns) list += (list.empty() ? "" : ", ") + c.name;
    return list;
}

void CheckRuleColumns(const Job &job, const std::vector<ColumnInfo> &columns) {
    for (size_t i = 0; i < job.rules.size(); ++i) {
        const Rule &r = job.rules[i];
        for (const std::string &c : r.columns)
            if (FindColumn(columns, c) < 0)
                throw JobError(JobMessage(job.file, r.columnsLine,
                                          "rules[" + std::to_string(i) + "]." + (r.columns.size() > 1 ? "columns" : "column"),
                                          "rule '" + r.name + "': the source has no column '" + c +
                                              "' (it has: " + ColumnList(columns) + ")"));
    }
}

}  // namespace kelmask
