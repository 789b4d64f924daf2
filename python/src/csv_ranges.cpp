#include "csv_ranges.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "csv_io.h"
#include "endpoints.h"

namespace kelpy {

using kelmask::IoError;
using kelmask::TextRow;

namespace {

std::string SystemError() { return std::strerror(errno); }

struct RecordStart {
    uint64_t offset = 0;
    long line = 0;
};

// Finds record starts in a CSV file as CsvReader reads it: a quote opens a
// quoted field only at the start of a field; "" inside quotes is a quote; a
// record ends with LF, CR or CRLF outside quotes; lines count record ends
// and the line feeds inside quotes.
class RecordScanner {
public:
    // `targets`: ascending offsets; each gets the first data record start
    // at or after it (the file's size, past the last record).
    RecordScanner(char delimiter, const std::vector<uint64_t> &targets)
        : delimiter_(static_cast<unsigned char>(delimiter)), targets_(targets), starts_(targets.size()) {}

    void Scan(const std::string &path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw IoError(path + ": cannot open: " + SystemError());
        std::vector<unsigned char> buffer(size_t{1} << 20);
        uint64_t at = 0;
        for (;;) {
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                std::string error = SystemError();
                ::close(fd);
                throw IoError(path + ": read error: " + error);
            }
            if (n == 0) break;
            size_t size = static_cast<size_t>(n), from = 0;
            if (at == 0 && size >= 3 && buffer[0] == 0xEF && buffer[1] == 0xBB && buffer[2] == 0xBF) from = 3;
            if (headerDone_ && !inQuote_ && !pendingCr_ && !std::memchr(buffer.data(), '"', size) &&
                !std::memchr(buffer.data(), '\r', size))
                ScanPlain(buffer.data(), size, at);
            else
                ScanBytes(buffer.data(), from, size, at);
            at += size;
        }
        ::close(fd);
        if (pendingCr_) Start(at);
        Start(at);  // what is left points past the last record
        size_ = at;
    }

    const std::vector<RecordStart> &Starts() const { return starts_; }
    uint64_t Size() const { return size_; }

private:
    // The record starting at `offset`; the first one follows the header.
    void Start(uint64_t offset) {
        headerDone_ = true;
        while (next_ < targets_.size() && targets_[next_] <= offset) starts_[next_++] = {offset, line_};
    }

    void ScanBytes(const unsigned char *data, size_t from, size_t size, uint64_t at) {
        for (size_t i = from; i < size; ++i) {
            int c = data[i];
            uint64_t offset = at + i;
            if (pendingCr_) {
                pendingCr_ = false;
                if (c == '\n') {
                    Start(offset + 1);
                    continue;
                }
                Start(offset);
            }
            if (inQuote_) {
                if (quoteSeen_) {
                    quoteSeen_ = false;
                    if (c == '"') continue;  // "" is one quote
                    inQuote_ = false;
                    fieldStart_ = false;  // the quote closed; c is read outside
                } else {
                    if (c == '"') quoteSeen_ = true;
                    else if (c == '\n') ++line_;
                    continue;
                }
            }
            if (c == '"' && fieldStart_) {
                inQuote_ = true;
            } else if (c == delimiter_) {
                fieldStart_ = true;
            } else if (c == '\n') {
                ++line_;
                fieldStart_ = true;
                Start(offset + 1);
            } else if (c == '\r') {
                ++line_;
                fieldStart_ = true;
                pendingCr_ = true;
            } else {
                fieldStart_ = false;
            }
        }
    }

    // A buffer with no quote and no CR, outside quotes: records end at line feeds.
    void ScanPlain(const unsigned char *data, size_t size, uint64_t at) {
        const unsigned char *end = data + size, *counted = data;
        while (next_ < targets_.size() && targets_[next_] < at + size) {
            uint64_t t = targets_[next_];
            const unsigned char *from = data + (t > at ? t - 1 - at : 0);
            auto *lf = static_cast<const unsigned char *>(std::memchr(from, '\n', static_cast<size_t>(end - from)));
            if (!lf) break;
            line_ += std::count(counted, lf + 1, '\n');
            counted = lf + 1;
            Start(at + static_cast<uint64_t>(lf + 1 - data));
        }
        line_ += std::count(counted, end, '\n');
        int last = end[-1];
        fieldStart_ = last == '\n' || last == delimiter_;
        if (last == '\n') Start(at + size);
    }

    int delimiter_;
    const std::vector<uint64_t> &targets_;
    std::vector<RecordStart> starts_;
    size_t next_ = 0;
    long line_ = 1;
    bool headerDone_ = false, inQuote_ = false, quoteSeen_ = false, fieldStart_ = true, pendingCr_ = false;
    uint64_t size_ = 0;
};

kelmask::Job WithCsvSource(const kelmask::Job &job, const std::string &path) {
    kelmask::Job part = job;
    part.source.kind = kelmask::EndpointKind::Csv;
    part.source.path = path;
    return part;
}

std::vector<std::string> Names(const std::vector<kelmask::ColumnInfo> &columns) {
    std::vector<std::string> names;
    for (const kelmask::ColumnInfo &c : columns) names.push_back(c.name);
    return names;
}

// Reads the records of its ranges, one range after the other, each with a
// CsvReader of its own placed just before the range's first record.
class CsvRangeSource : public kelmask::RowSource {
public:
    CsvRangeSource(const kelmask::Job &job, std::vector<CsvRange> ranges)
        : ranges_(std::move(ranges)), delimiter_(job.source.delimiter) {
        columns_ = kelmask::OpenSource(WithCsvSource(job, ranges_.empty() ? job.source.path : ranges_[0].path))
                       ->Columns();
        for (const CsvRange &r : ranges_) total_ += r.end - r.begin;
    }
    ~CsvRangeSource() override { Close(); }

    bool Next(TextRow *row, std::string *rowError) override {
        for (;;) {
            if (!reader_ && !OpenNext()) return false;
            const CsvRange &range = ranges_[index_];
            std::string error;
            if ((!toEof_ && start_ + reader_->BytesRead() >= range.end) || !reader_->Next(row, &error)) {
                done_ += range.end - range.begin;
                Close();
                ++index_;
                continue;
            }
            long line = range.line + reader_->RecordLine() - 2;  // the reader counts from the line before `begin`
            if (!error.empty())
                throw IoError(range.path + ": quoted field opened on line " + std::to_string(line) +
                              " is not closed before the end of the input");
            if (row->size() == columns_.size()) return true;
            // A blank line holds one NULL field: skip it, as CSV readers do.
            if (row->size() == 1 && !(*row)[0]) continue;
            *rowError = "line " + std::to_string(line) + " has " + std::to_string(row->size()) +
                        " fields, the header has " + std::to_string(columns_.size());
            return true;
        }
    }

    double FractionDone() const override {
        if (total_ == 0) return 1;
        uint64_t now = done_ + (reader_ ? std::min(reader_->BytesRead(), ranges_[index_].end - start_) : 0);
        return static_cast<double>(now) / static_cast<double>(total_);
    }
    std::string Describe() const override {
        return ranges_.empty() ? "no CSV rows" : ranges_[std::min(index_, ranges_.size() - 1)].path;
    }

private:
    bool OpenNext() {
        while (index_ < ranges_.size() && ranges_[index_].begin >= ranges_[index_].end) ++index_;
        if (index_ >= ranges_.size()) return false;
        const CsvRange &range = ranges_[index_];
        if (range.begin == 0) throw IoError(range.path + ": a range of rows cannot start at the header");
        file_ = std::fopen(range.path.c_str(), "rb");
        if (!file_) throw IoError(range.path + ": cannot open: " + SystemError());
        struct stat st;
        toEof_ = fstat(fileno(file_), &st) == 0 && range.end >= static_cast<uint64_t>(st.st_size);
        if (::lseek(fileno(file_), static_cast<off_t>(range.begin - 1), SEEK_SET) < 0)
            throw IoError(range.path + ": cannot seek: " + SystemError());
        // The byte before `begin` ends the record before it: the reader's
        // first record is an empty one, and no byte order mark is looked for.
        start_ = range.begin - 1;
        reader_ = std::make_unique<kelmask::CsvReader>(file_, delimiter_);
        TextRow ignored;
        std::string error;
        reader_->Next(&ignored, &error);
        return true;
    }

    void Close() {
        reader_.reset();
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

    std::vector<CsvRange> ranges_;
    char delimiter_;
    size_t index_ = 0;
    std::FILE *file_ = nullptr;
    std::unique_ptr<kelmask::CsvReader> reader_;
    uint64_t start_ = 0;
    bool toEof_ = false;
    uint64_t total_ = 0, done_ = 0;
};

// Where partition k of `count` starts in `total` bytes.
uint64_t Bound(uint64_t total, size_t k, size_t count) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(total) * k / count);
}

}  // namespace

CsvPlan PlanCsvPartitions(const kelmask::Job &job, const std::vector<std::string> &files, size_t count) {
    CsvPlan plan;
    count = std::max<size_t>(count, 1);
    if (files.empty()) throw IoError("no CSV file to read");
    plan.partitions.resize(count);
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (const std::string &path : files) {
        std::vector<std::string> names = Names(kelmask::OpenSource(WithCsvSource(job, path))->Columns());
        if (plan.columns.empty()) plan.columns = names;
        else if (names != plan.columns)
            throw IoError(path + ": its header names other columns than " + files.front() + " has");
        struct stat st;
        if (stat(path.c_str(), &st) != 0) throw IoError(path + ": " + SystemError());
        sizes.push_back(static_cast<uint64_t>(st.st_size));
        total += sizes.back();
    }
    // Partition k takes the records starting in [k * total / count, (k + 1) * total / count)
    // of the files laid end to end.
    uint64_t fileStart = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        std::vector<uint64_t> targets;  // local offsets of the bounds 1..count-1 inside this file
        std::vector<size_t> after;      // the partition each bound starts
        for (size_t k = 1; k < count; ++k) {
            uint64_t bound = Bound(total, k, count);
            if (bound > fileStart && bound < fileStart + sizes[f]) {
                targets.push_back(bound - fileStart);
                after.push_back(k);
            }
        }
        targets.insert(targets.begin(), 0);  // the first record after the header
        size_t first = 0;
        while (first + 1 < count && Bound(total, first + 1, count) <= fileStart) ++first;
        after.insert(after.begin(), first);
        RecordScanner scanner(job.source.delimiter, targets);
        scanner.Scan(files[f]);
        const std::vector<RecordStart> &starts = scanner.Starts();
        for (size_t i = 0; i < starts.size(); ++i) {
            uint64_t end = i + 1 < starts.size() ? starts[i + 1].offset : scanner.Size();
            if (starts[i].offset < end)
                plan.partitions[after[i]].push_back({files[f], starts[i].offset, end, starts[i].line});
        }
        fileStart += sizes[f];
    }
    // A partition without records still reads the header of a file.
    for (std::vector<CsvRange> &ranges : plan.partitions)
        if (ranges.empty()) ranges.push_back({files.back(), sizes.back(), sizes.back(), 0});
    return plan;
}

std::unique_ptr<kelmask::RowSource> OpenCsvRanges(const kelmask::Job &job, std::vector<CsvRange> ranges) {
    return std::make_unique<CsvRangeSource>(job, std::move(ranges));
}

}  // namespace kelpy
