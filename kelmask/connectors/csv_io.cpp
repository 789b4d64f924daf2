#include "csv_io.h"

#include <cerrno>
#include <unistd.h>

#include "interrupt.h"

namespace kelmask {

CsvReader::CsvReader(std::FILE *file, char delimiter)
    : file_(file), delimiter_(static_cast<unsigned char>(delimiter)), buffer_(1 << 16) {}

int CsvReader::Get() {
    if (pending_.empty() && bufferPos_ < bufferLen_) {
        ++bytes_;
        return static_cast<unsigned char>(buffer_[bufferPos_++]);
    }
    return GetSlow();
}

int CsvReader::GetSlow() {
    if (!pending_.empty()) {
        int c = pending_.back();
        pending_.pop_back();
        return c;
    }
    if (bufferPos_ == bufferLen_) {
        // read(2) returns what a pipe holds now, so kelmask streams as a filter.
        ssize_t n;
        do {
            n = ::read(fileno(file_), buffer_.data(), buffer_.size());
        } while (n < 0 && errno == EINTR && !Interrupted());
        if (n < 0) readError_ = true;
        bufferLen_ = n > 0 ? static_cast<size_t>(n) : 0;
        bufferPos_ = 0;
        if (bufferLen_ == 0) return EOF;
    }
    ++bytes_;
    return static_cast<unsigned char>(buffer_[bufferPos_++]);
}

void CsvReader::Unget(int c) { pending_.push_back(c); }

void CsvReader::Put(TextRow *fields, size_t *count, bool null) {
    if (*count < fields->size()) {
        std::optional<std::string> &slot = (*fields)[*count];
        if (null) slot.reset();
        else if (slot) slot->assign(field_);
        else slot.emplace(field_);
    } else if (null) {
        fields->emplace_back();
    } else {
        fields->emplace_back(field_);
    }
    ++*count;
}

bool CsvReader::Next(TextRow *fields, std::string *error) {
    // The strings of *fields are reused: a row costs no allocation once they
    // are as long as the longest values.
    size_t count = 0;
    int c = Get();
    if (!started_) {
        started_ = true;
        // Skip a UTF-8 byte order mark.
        if (c == 0xEF) {
            int c2 = Get(), c3 = Get();
            if (c2 == 0xBB && c3 == 0xBF) {
                c = Get();
            } else {
                Unget(c3);
                Unget(c2);
            }
        }
    }
    if (c == EOF) {
        fields->clear();
        if (readError_) *error = "read error on the input";
        return readError_;
    }
    recordLine_ = line_;
    std::string &field = field_;
    field.clear();
    bool quoted = false;
    for (;;) {
        if (c == '"' && field.empty() && !quoted) {
            quoted = true;
            for (;;) {
                c = Get();
                if (c == EOF) {
                    *error = "quoted field opened on line " + std::to_string(recordLine_) +
                             " is not closed before the end of the input";
                    Put(fields, &count, false);
                    fields->resize(count);
                    return true;
                }
                if (c == '\n') ++line_;
                if (c == '"') {
                    int next = Get();
                    if (next == '"') {
                        field.push_back('"');
                        continue;
                    }
                    Unget(next);
                    break;
                }
                field.push_back(static_cast<char>(c));
            }
            c = Get();
            continue;  // text after the closing quote is kept as is (lenient)
        }
        // EOF first: no delimiter may be taken for the end of the input.
        if (c == EOF || c == delimiter_ || c == '\n' || c == '\r') {
            Put(fields, &count, !quoted && field.empty());
            field.clear();
            quoted = false;
            if (c == delimiter_) {
                c = Get();
                continue;
            }
            if (c == '\r') {
                int next = Get();
                if (next != '\n') Unget(next);
            }
            if (c != EOF) ++line_;
            fields->resize(count);
            return true;
        }
        field.push_back(static_cast<char>(c));
        // The rest of a plain run straight from the buffer.
        if (pending_.empty()) {
            const char *start = buffer_.data() + bufferPos_, *end = buffer_.data() + bufferLen_, *p = start;
            // Bytes compare unsigned, as Get() returns them: a delimiter of
            // 0x80-0xFF must end the run too.
            while (p < end) {
                int b = static_cast<unsigned char>(*p);
                if (b == delimiter_ || b == '\n' || b == '\r') break;
                ++p;
            }
            field.append(start, static_cast<size_t>(p - start));
            bufferPos_ += static_cast<size_t>(p - start);
            bytes_ += static_cast<uint64_t>(p - start);
        }
        c = Get();
    }
}

CsvWriter::CsvWriter(std::FILE *file, char delimiter) : file_(file), delimiter_(delimiter) {
    for (char ch : {'"', '\r', '\n', delimiter}) special_[static_cast<unsigned char>(ch)] = true;
}

bool CsvWriter::Write(const TextRow &fields) {
    line_.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line_.push_back(delimiter_);
        if (!fields[i]) continue;
        const std::string &f = *fields[i];
        bool quote = f.empty() || f.front() == ' ' || f.back() == ' ';
        for (size_t k = 0; k < f.size() && !quote; ++k) quote = special_[static_cast<unsigned char>(f[k])];
        if (!quote) {
            line_ += f;
            continue;
        }
        line_.push_back('"');
        for (char c : f) {
            if (c == '"') line_.push_back('"');
            line_.push_back(c);
        }
        line_.push_back('"');
    }
    line_.push_back('\n');
    return fwrite_unlocked(line_.data(), 1, line_.size(), file_) == line_.size();
}

}  // namespace kelmask
