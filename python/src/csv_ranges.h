// CSV sources split into partitions by bytes. The split points are record
// starts, found by one pass over the files that follows quotes as the CSV
// reader does (a line break inside a quoted field never splits a record);
// every partition is then read by the engine's CSV reader over its ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job.h"
#include "table_io.h"

namespace kelpy {

// The records of `path` that start at byte offsets begin..end-1 (an `end`
// at or past the file's size: up to its end); `line` is the 1-based line on
// which the record at `begin` starts.
struct CsvRange {
    std::string path;
    uint64_t begin = 0, end = 0;
    long line = 0;
};

struct CsvPlan {
    std::vector<std::string> columns;                // the header's names
    std::vector<std::vector<CsvRange>> partitions;  // ranges of each partition (possibly none)
};

// Splits the data records of `files` (CSV files with the job's delimiter,
// each with a header naming the same columns) into `count` partitions of
// about equal bytes. Throws kelmask::IoError and kelmask::JobError.
CsvPlan PlanCsvPartitions(const kelmask::Job &job, const std::vector<std::string> &files, size_t count);

// The rows of `ranges` (of files with the same header), typed as the job
// declares. Throws kelmask::IoError and kelmask::JobError.
std::unique_ptr<kelmask::RowSource> OpenCsvRanges(const kelmask::Job &job, std::vector<CsvRange> ranges);

}  // namespace kelpy
