#include "csv_io.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "interrupt.h"

namespace kelmask {

namespace {

constexpr size_t kBufferBytes = size_t{1} << 20;

// Per byte of a word, the high bit set where the byte equals `pattern`'s
// (one byte repeated). Above the lowest byte found, a bit may be set
// wrongly; whether any is set, and the lowest, are exact.
inline uint64_t ByteMatches(uint64_t word, uint64_t pattern) {
    const uint64_t x = word ^ pattern;
    return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

inline bool HasByte(uint64_t word, uint64_t pattern) { return ByteMatches(word, pattern) != 0; }

// The first byte `c` in [p, end), or end: eight bytes at a time, no call
// for the short fields a record mostly holds.
inline char *FindByte(char *p, char *end, unsigned char c) {
    if constexpr (std::endian::native == std::endian::little) {
        // The bytes of a word are in memory order from its low end.
        const uint64_t pattern = 0x0101010101010101ull * c;
        for (; end - p >= 8; p += 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (const uint64_t m = ByteMatches(word, pattern)) return p + (std::countr_zero(m) >> 3);
        }
    }
    while (p < end && static_cast<unsigned char>(*p) != c) ++p;
    return p;
}

}  // namespace

CsvSplitter::CsvSplitter(int fd, char delimiter)
    : fd_(fd), delimiter_(static_cast<unsigned char>(delimiter)),
      plainBreaks_(delimiter != '"' && delimiter != '\n' && delimiter != '\r'), buffer_(kBufferBytes) {}

bool CsvSplitter::Fill() {
    if (eof_) return false;
    if (begin_ == end_) {
        base_ += begin_;
        begin_ = end_ = 0;
    } else if (buffer_.size() - end_ < buffer_.size() / 4) {
        // Little room left: move the record begun to the front, or make room
        // for a record longer than the buffer.
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            base_ += begin_;
            end_ -= begin_;
            begin_ = 0;
        }
        if (buffer_.size() - end_ < buffer_.size() / 4) buffer_.resize(buffer_.size() * 2);
    }
    // read(2) returns what a pipe holds now, so kelmask streams as a filter.
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    } while (n < 0 && errno == EINTR && !Interrupted());
    if (n <= 0) {
        eof_ = true;
        readError_ = n < 0;
        return false;
    }
    end_ += static_cast<size_t>(n);
    return true;
}

void CsvSplitter::Take(char **data, size_t *size, size_t length, size_t breakBytes) {
    *data = buffer_.data() + begin_;
    *size = length;
    begin_ += length + breakBytes;
}

bool CsvSplitter::Next(char **data, size_t *size, std::string *error) {
    if (!started_) {
        started_ = true;
        // Skip a UTF-8 byte order mark.
        while (end_ - begin_ < 3 && Fill()) {
        }
        if (end_ - begin_ >= 3 && std::memcmp(buffer_.data() + begin_, "\xEF\xBB\xBF", 3) == 0) begin_ += 3;
    }
    if (begin_ == end_ && !Fill()) {
        if (!readError_) return false;
        readError_ = false;  // told once
        *error = "read error on the input";
        Take(data, size, 0, 0);
        return true;
    }
    recordLine_ = line_;
    // Most records hold no quote and no carriage return: they end at the next
    // line feed.
    if (plainBreaks_) {
        const char *start = buffer_.data() + begin_;
        const size_t available = end_ - begin_;
        const char *lf = static_cast<const char *>(std::memchr(start, '\n', available));
        if (lf) {
            const size_t length = static_cast<size_t>(lf - start);
            if (!std::memchr(start, '"', length) && !std::memchr(start, '\r', length)) {
                ++line_;
                Take(data, size, length, 1);
                return true;
            }
        }
    }
    // Byte by byte, quotes followed: a quote opens a quoted part only at the
    // start of a field; text after the closing quote is kept as it is.
    enum class State { FieldStart, Unquoted, Quoted, QuoteSeen } state = State::FieldStart;
    size_t at = 0;        // offset from begin_ of the next byte (begin_ moves when Fill compacts)
    long quotedLines = 0; // line feeds inside quotes
    for (;;) {
        if (begin_ + at == end_ && !Fill()) {
            // The end of input ends the record.
            if (state == State::Quoted)
                *error = "quoted field opened on line " + std::to_string(recordLine_) +
                         " is not closed before the end of the input";
            line_ += quotedLines;
            Take(data, size, at, 0);
            return true;
        }
        if (state == State::Quoted) {
            const char *p = buffer_.data() + begin_ + at, *end = buffer_.data() + end_;
            const char *quote = static_cast<const char *>(std::memchr(p, '"', static_cast<size_t>(end - p)));
            const char *stop = quote ? quote : end;
            quotedLines += std::count(p, stop, '\n');
            at = static_cast<size_t>(stop - (buffer_.data() + begin_));
            if (quote) {
                state = State::QuoteSeen;
                ++at;
            }
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(buffer_[begin_ + at]);
        if (b == '"' && (state == State::FieldStart || state == State::QuoteSeen)) {
            state = State::Quoted;  // an opening quote, or "" inside quotes
            ++at;
            continue;
        }
        if (b == delimiter_) {
            state = State::FieldStart;
            ++at;
            continue;
        }
        if (b == '\n' || b == '\r') {
            size_t breakBytes = 1;
            if (b == '\r' && (begin_ + at + 1 < end_ || Fill()) && buffer_[begin_ + at + 1] == '\n') breakBytes = 2;
            line_ += quotedLines + 1;
            Take(data, size, at, breakBytes);
            return true;
        }
        state = State::Unquoted;
        ++at;
    }
}

void ParseCsvRecord(char *data, size_t size, char delimiter, FieldRow *fields) {
    size_t count = 0;
    char *p = data, *const end = data + size;
    for (;;) {
        std::optional<std::string_view> field;
        if (p < end && *p == '"') {
            // Unescape in place: the text never grows.
            char *w = p;
            const char *r = p + 1;
            bool closed = false;
            while (r < end) {
                if (*r == '"') {
                    if (r + 1 < end && r[1] == '"') {
                        *w++ = '"';
                        r += 2;
                        continue;
                    }
                    ++r;
                    closed = true;
                    break;
                }
                *w++ = *r++;
            }
            if (closed)  // text after the closing quote is kept as it is
                while (r < end && *r != delimiter) *w++ = *r++;
            field.emplace(p, static_cast<size_t>(w - p));
            p = const_cast<char *>(r);
        } else {
            char *d = FindByte(p, end, static_cast<unsigned char>(delimiter));
            if (d > p) field.emplace(p, static_cast<size_t>(d - p));
            p = d;
        }
        if (count < fields->size()) (*fields)[count] = field;
        else fields->push_back(field);
        ++count;
        if (p >= end) break;
        ++p;  // the delimiter
    }
    fields->resize(count);
}

CsvFormat::CsvFormat(char delimiter) : delimiter_(delimiter) {}

bool CsvFormat::HasSpecial(const unsigned char *block) const {
    Block16 v;
    std::memcpy(&v, block, sizeof v);
    const Block16 found = (v == Block16{} + '"') | (v == Block16{} + '\n') | (v == Block16{} + '\r') |
                          (v == Block16{} + static_cast<unsigned char>(delimiter_));
    uint64_t halves[2];
    std::memcpy(halves, &found, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

bool CsvFormat::HasSpecialWord(uint64_t word) const {
    return HasByte(word, kRepeat * '"') || HasByte(word, kRepeat * '\n') || HasByte(word, kRepeat * '\r') ||
           HasByte(word, kRepeat * static_cast<unsigned char>(delimiter_));
}

bool CsvFormat::NeedsQuotes(std::string_view f) const {
    if (f.empty() || f.front() == ' ' || f.back() == ' ') return true;
    const size_t n = f.size();
    const auto *data = reinterpret_cast<const unsigned char *>(f.data());
    // Short fields are read as overlapping words straight from the field:
    // copying them into a padded block first would make the processor wait
    // for the copy before the block could be read.
    if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            if (data[i] == '"' || data[i] == '\n' || data[i] == '\r' || data[i] == static_cast<unsigned char>(delimiter_))
                return true;
        return false;
    }
    if (n < 8) {
        uint32_t head, tail;
        std::memcpy(&head, data, sizeof head);
        std::memcpy(&tail, data + n - 4, sizeof tail);
        return HasSpecialWord(uint64_t{head} | uint64_t{tail} << 32);
    }
    if (n < sizeof(Block16)) {
        uint64_t head, tail;
        std::memcpy(&head, data, sizeof head);
        std::memcpy(&tail, data + n - 8, sizeof tail);
        return HasSpecialWord(head) || HasSpecialWord(tail);
    }
    // Sixteen bytes at a time; the last block overlaps the one before it.
    for (size_t k = 0; k + sizeof(Block16) <= n; k += sizeof(Block16))
        if (HasSpecial(data + k)) return true;
    return HasSpecial(data + n - sizeof(Block16));
}

void CsvFormat::Append(const FieldRow &fields, std::string *out) const {
    // Appended piece by piece: the string's spare capacity is written once,
    // never filled first.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out->push_back(delimiter_);
        if (!fields[i]) continue;
        const std::string_view f = *fields[i];
        if (!NeedsQuotes(f)) {
            out->append(f);
            continue;
        }
        out->push_back('"');
        for (std::string_view rest = f;;) {
            // A quote inside is doubled.
            const size_t q = rest.find('"');
            if (q == std::string_view::npos) {
                out->append(rest);
                break;
            }
            out->append(rest.substr(0, q + 1));
            out->push_back('"');
            rest.remove_prefix(q + 1);
        }
        out->push_back('"');
    }
    out->push_back('\n');
}

CsvReader::CsvReader(std::FILE *file, char delimiter) : splitter_(fileno(file), delimiter), delimiter_(delimiter) {}

bool CsvReader::Next(TextRow *fields, std::string *error) {
    // The strings of *fields are reused: a row costs no allocation once they
    // are as long as the longest values.
    char *data;
    size_t size;
    if (!splitter_.Next(&data, &size, error)) {
        fields->clear();
        return false;
    }
    ParseCsvRecord(data, size, delimiter_, &views_);
    fields->resize(views_.size());
    for (size_t i = 0; i < views_.size(); ++i) {
        std::optional<std::string> &slot = (*fields)[i];
        if (!views_[i]) slot.reset();
        else if (slot) slot->assign(*views_[i]);
        else slot.emplace(*views_[i]);
    }
    return true;
}

CsvWriter::CsvWriter(std::FILE *file, char delimiter) : file_(file), format_(delimiter) {}

bool CsvWriter::Write(const TextRow &fields) {
    ViewRow(fields, &views_);
    line_.clear();
    format_.Append(views_, &line_);
    return fwrite_unlocked(line_.data(), 1, line_.size(), file_) == line_.size();
}

}  // namespace kelmask
