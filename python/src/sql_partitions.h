// A job run in partitions: a database target is prepared once (created,
// emptied for if_exists: replace, refused for fail) and every partition
// appends to it. A source table is split by ranges of its integer key, each
// read by a query of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job.h"
#include "job_runs.h"
#include "table_io.h"

namespace kelpy {

struct KeyRange {
    bool empty = true;  // the table has no row with a key
    int64_t low = 0, high = 0;
};

// Throws kelmask::JobError (no table, the target is the source) and IoError.
KeyRange SourceKeyRange(const kelmask::Job &job, const std::string &key);
// `columns` empty: those of the job's source table.
void PrepareTarget(const kelmask::Job &job, const std::vector<kelmask::ColumnInfo> &columns);
// Masks the rows with low <= key <= high into the target (see
// OpenPartitionTarget).
JobRun RunKeyRange(const kelmask::Job &job, uint64_t jobKey, const std::string &key, int64_t low, int64_t high,
                   const std::string &csvPath);
// The target of one partition: a database table is appended to (it was
// prepared once); a CSV target is the partition's own file `csvPath`.
std::unique_ptr<kelmask::RowTarget> OpenPartitionTarget(const kelmask::Job &job, const std::string &csvPath);

}  // namespace kelpy
