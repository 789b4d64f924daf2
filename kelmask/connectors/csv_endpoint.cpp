// CSV files as sources and targets. A CSV target is written to a temporary
// file beside the target and renamed over it only when the job succeeds;
// standard output ("-") is streamed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "csv_io.h"
#include "endpoints.h"

namespace kelmask {

namespace {

std::string SystemError() { return std::strerror(errno); }

class CsvSource : public RowSource {
public:
    explicit CsvSource(const Endpoint &e) : path_(e.path) {
        if (path_ == "-") {
            file_ = stdin;
        } else {
            file_ = std::fopen(path_.c_str(), "rb");
            if (!file_) throw IoError(path_ + ": cannot open: " + SystemError());
            owned_ = true;
            struct stat st;
            if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
        }
        reader_ = std::make_unique<CsvReader>(file_, e.delimiter);
        TextRow header;
        std::string error;
        if (!reader_->Next(&header, &error)) throw IoError(Describe() + ": the input is empty (a header row is needed)");
        if (!error.empty()) throw IoError(Describe() + ": header: " + error);
        for (size_t i = 0; i < header.size(); ++i) {
            ColumnInfo c;
            c.name = header[i].value_or("");
            c.type.code = KEL_DT_CHARZ;
            c.type.length = kDefaultTextLength;
            columns_.push_back(c);
        }
    }
    ~CsvSource() override {
        if (owned_) std::fclose(file_);
    }

    bool Next(TextRow *row, std::string *rowError) override {
        std::string error;
        if (!reader_->Next(row, &error)) return false;
        if (!error.empty()) throw IoError(Describe() + ": " + error);
        if (row->size() != columns_.size()) {
            // A blank line holds one NULL field: skip it, as CSV readers do.
            if (row->size() == 1 && !(*row)[0]) return Next(row, rowError);
            *rowError = "line " + std::to_string(reader_->RecordLine()) + " has " + std::to_string(row->size()) +
                        " fields, the header has " + std::to_string(columns_.size());
        }
        return true;
    }

    double FractionDone() const override {
        return size_ > 0 ? static_cast<double>(reader_->BytesRead()) / static_cast<double>(size_) : -1;
    }
    std::string Describe() const override { return path_ == "-" ? "standard input" : path_; }

private:
    std::string path_;
    std::FILE *file_ = nullptr;
    bool owned_ = false;
    uint64_t size_ = 0;
    std::unique_ptr<CsvReader> reader_;
};

class CsvTarget : public RowTarget {
public:
    explicit CsvTarget(const Endpoint &e) : path_(e.path), delimiter_(e.delimiter) {
        if (path_ == "-") return;
        // Fail early when the folder is not writable, before any row is read.
        std::string folder = path_.find('/') == std::string::npos ? "." : path_.substr(0, path_.rfind('/') + 1);
        if (access(folder.c_str(), W_OK) != 0)
            throw IoError(path_ + ": cannot write into " + folder + ": " + SystemError());
    }
    ~CsvTarget() override {
        if (file_ && file_ != stdout) std::fclose(file_);
        if (!temp_.empty() && !committed_) unlink(temp_.c_str());
    }

    void Begin(const std::vector<ColumnInfo> &columns) override {
        if (path_ == "-") {
            file_ = stdout;
        } else {
            std::string pattern = path_ + ".kelmask-XXXXXX";
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back('\0');
            int fd = mkstemp(name.data());
            if (fd < 0) throw IoError(path_ + ": cannot create a temporary file: " + SystemError());
            temp_ = name.data();
            mode_t mask = umask(0);
            umask(mask);
            fchmod(fd, 0666 & ~mask);
            file_ = fdopen(fd, "wb");
            if (!file_) {
                close(fd);
                throw IoError(temp_ + ": " + SystemError());
            }
        }
        writer_ = std::make_unique<CsvWriter>(file_, delimiter_);
        TextRow header;
        for (const ColumnInfo &c : columns) header.push_back(c.name);
        Write(header);
    }

    void Write(const TextRow &row) override {
        if (!writer_->Write(row)) throw IoError(Describe() + ": write failed: " + SystemError());
    }

    void Commit() override {
        if (std::fflush(file_) != 0) throw IoError(Describe() + ": write failed: " + SystemError());
        if (file_ == stdout) return;
        if (fsync(fileno(file_)) != 0 || std::fclose(file_) != 0) {
            file_ = nullptr;
            throw IoError(Describe() + ": write failed: " + SystemError());
        }
        file_ = nullptr;
        if (std::rename(temp_.c_str(), path_.c_str()) != 0)
            throw IoError(path_ + ": cannot rename " + temp_ + " to it: " + SystemError());
        committed_ = true;
    }

    std::string Describe() const override { return path_ == "-" ? "standard output" : path_; }

private:
    std::string path_;
    char delimiter_;
    std::string temp_;
    std::FILE *file_ = nullptr;
    bool committed_ = false;
    std::unique_ptr<CsvWriter> writer_;
};

}  // namespace

std::unique_ptr<RowSource> OpenCsvSource(const Endpoint &endpoint) { return std::make_unique<CsvSource>(endpoint); }
std::unique_ptr<RowTarget> OpenCsvTarget(const Endpoint &endpoint) { return std::make_unique<CsvTarget>(endpoint); }

}  // namespace kelmask
