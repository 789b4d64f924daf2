// CSV files as sources and targets; standard input and output ("-") are
// streamed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "csv_io.h"
#include "endpoints.h"

namespace kelmask {

namespace {

std::string SystemError() { return std::strerror(errno); }

class CsvSource : public RowSource {
public:
    explicit CsvSource(const Endpoint &e) : path_(e.path), delimiter_(e.delimiter) {
        if (path_ == "-") {
            file_ = stdin;
        } else {
            file_ = std::fopen(path_.c_str(), "rb");
            if (!file_) throw IoError(path_ + ": cannot open: " + SystemError());
            owned_ = true;
            struct stat st;
            if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
        }
        splitter_ = std::make_unique<CsvSplitter>(fileno(file_), delimiter_);
        char *data;
        size_t size;
        std::string error;
        if (!splitter_->Next(&data, &size, &error))
            throw IoError(Describe() + ": the input is empty (a header row is needed)");
        if (!error.empty()) throw IoError(Describe() + ": header: " + error);
        FieldRow header;
        ParseCsvRecord(data, size, delimiter_, &header);
        for (const auto &name : header) {
            ColumnInfo c;
            c.name = std::string(name.value_or(""));
            c.type.code = KEL_DT_CHARZ;
            c.type.length = kDefaultTextLength;
            columns_.push_back(c);
        }
    }
    ~CsvSource() override {
        if (owned_) std::fclose(file_);
    }

    bool Next(TextRow *row, std::string *rowError) override {
        char *data;
        size_t size;
        if (!NextLine(&data, &size)) return false;
        ParseRecord(data, size, splitter_->RecordLine(), &views_, rowError);
        row->resize(views_.size());
        for (size_t i = 0; i < views_.size(); ++i) {
            if (!views_[i]) (*row)[i].reset();
            else if ((*row)[i]) (*row)[i]->assign(*views_[i]);
            else (*row)[i].emplace(*views_[i]);
        }
        return true;
    }

    bool SplitsRecords() const override { return true; }
    bool NextRecord(std::string *bytes, long *line) override {
        char *data;
        size_t size;
        if (!NextLine(&data, &size)) return false;
        bytes->append(data, size);
        *line = splitter_->RecordLine();
        return true;
    }
    void ParseRecord(char *data, size_t size, long line, FieldRow *fields, std::string *rowError) const override {
        ParseCsvRecord(data, size, delimiter_, fields);
        if (fields->size() != columns_.size())
            *rowError = "line " + std::to_string(line) + " has " + std::to_string(fields->size()) +
                        " fields, the header has " + std::to_string(columns_.size());
    }

    double FractionDone() const override {
        return size_ > 0 ? static_cast<double>(splitter_->BytesRead()) / static_cast<double>(size_) : -1;
    }
    std::string Describe() const override { return path_ == "-" ? "standard input" : path_; }

private:
    // The next record that is not a blank line (one NULL field where the
    // header has several: skipped, as CSV readers do). False at the end.
    bool NextLine(char **data, size_t *size) {
        for (;;) {
            std::string error;
            if (!splitter_->Next(data, size, &error)) return false;
            if (!error.empty()) throw IoError(Describe() + ": " + error);
            if (*size > 0 || columns_.size() == 1) return true;
        }
    }

    std::string path_;
    char delimiter_;
    std::FILE *file_ = nullptr;
    bool owned_ = false;
    uint64_t size_ = 0;
    std::unique_ptr<CsvSplitter> splitter_;
    FieldRow views_;
};

// Follows symbolic links to the file they finally name (which may not exist
// yet), so that a linked target is replaced where it lives and the link stays.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return path;
        std::string link(buffer.data(), static_cast<size_t>(n));
        size_t slash = path.rfind('/');
        path = link.front() == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    throw IoError(path + ": too many levels of symbolic links");
}

std::string FolderOf(const std::string &path) {
    return path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
}

// A CSV file target. A regular file (or a new one) is written to an unnamed
// temporary file in the same folder and linked in place only when the job
// succeeds, so a killed run leaves nothing behind; where the file system has
// no unnamed files, a named temporary file is used instead. Pipes, devices
// and other special files are written directly: replacing them would break
// whatever reads them.
class CsvTarget : public RowTarget {
public:
    explicit CsvTarget(const Endpoint &e) : path_(e.path), delimiter_(e.delimiter), format_(e.delimiter) {
        if (path_ == "-") return;
        final_ = FollowLinks(path_);
        struct stat st;
        if (stat(final_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            if (S_ISDIR(st.st_mode)) throw IoError(path_ + ": is a folder");
            direct_ = true;
            if (access(final_.c_str(), W_OK) != 0) throw IoError(path_ + ": cannot write: " + SystemError());
            return;
        }
        // Fail early when the folder is not writable, before any row is read.
        std::string folder = FolderOf(final_);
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
            int fd = direct_ ? open(final_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC) : CreateTemporary();
            if (fd < 0) throw IoError(path_ + ": cannot open for writing: " + SystemError());
            file_ = fdopen(fd, "wb");
            if (!file_) {
                close(fd);
                throw IoError(path_ + ": " + SystemError());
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
    bool TakesFormatted() const override { return true; }
    void FormatRow(const FieldRow &row, std::string *out) const override { format_.Append(row, out); }
    void WriteFormatted(const std::string &bytes) override {
        if (fwrite_unlocked(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            throw IoError(Describe() + ": write failed: " + SystemError());
    }

    void Commit() override {
        if (std::fflush(file_) != 0) throw IoError(Describe() + ": write failed: " + SystemError());
        if (file_ == stdout) return;
        if (direct_) {
            int rc = std::fclose(file_);
            file_ = nullptr;
            if (rc != 0) throw IoError(Describe() + ": write failed: " + SystemError());
            committed_ = true;
            return;
        }
        if (fsync(fileno(file_)) != 0) throw IoError(Describe() + ": write failed: " + SystemError());
        if (temp_.empty()) LinkUnnamed();
        int rc = std::fclose(file_);
        file_ = nullptr;
        if (rc != 0) throw IoError(Describe() + ": write failed: " + SystemError());
        if (std::rename(temp_.c_str(), final_.c_str()) != 0)
            throw IoError(path_ + ": cannot rename " + temp_ + " to it: " + SystemError());
        committed_ = true;
    }

    std::string Describe() const override { return path_ == "-" ? "standard output" : path_; }

private:
    // An unnamed file (O_TMPFILE) when the file system has them, else a named
    // one (temp_) that the destructor removes unless it was renamed.
    int CreateTemporary() {
        int fd = open(FolderOf(final_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        std::string pattern = final_ + ".kelmask-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd = mkstemp(name.data());
        if (fd < 0) throw IoError(path_ + ": cannot create a temporary file: " + SystemError());
        temp_ = name.data();
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        return fd;
    }

    // Gives the unnamed file a unique name beside the target (linkat cannot
    // replace a file); Commit then renames it over the target.
    void LinkUnnamed() {
        std::string proc = "/proc/self/fd/" + std::to_string(fileno(file_));
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            std::string name = final_ + ".kelmask-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
            if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                linkat(fileno(file_), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
                temp_ = name;
                return;
            }
            if (errno != EEXIST) break;
        }
        throw IoError(path_ + ": cannot link the temporary file: " + SystemError());
    }

    std::string path_;
    std::string final_;  // path_ with its symbolic links followed
    char delimiter_;
    CsvFormat format_;
    bool direct_ = false;
    std::string temp_;
    std::FILE *file_ = nullptr;
    bool committed_ = false;
    std::unique_ptr<CsvWriter> writer_;
};

}  // namespace

std::unique_ptr<RowSource> OpenCsvSource(const Endpoint &endpoint) { return std::make_unique<CsvSource>(endpoint); }
std::unique_ptr<RowTarget> OpenCsvTarget(const Endpoint &endpoint) { return std::make_unique<CsvTarget>(endpoint); }

}  // namespace kelmask
