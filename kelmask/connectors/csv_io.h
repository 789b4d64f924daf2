// CSV files as RFC 4180 describes them: fields separated by a delimiter,
// quoted with '"' when needed ("" inside quotes is one quote), records ended
// by CRLF or LF, line breaks allowed inside quotes, UTF-8 text.
// NULL convention: an empty unquoted field is NULL, a quoted empty field ("")
// is an empty text; the writer writes them the same way, so files round-trip.
//
// Reading is split in two steps so that they can run on different threads:
// CsvSplitter finds where records end (quote-aware, memchr over a large
// buffer) and ParseCsvRecord cuts one record into fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "table_io.h"

namespace kelmask {

class CsvSplitter {
public:
    // Reads from the file descriptor `fd` (not owned; may be standard input).
    CsvSplitter(int fd, char delimiter);

    // The next record, without its line break, as `*size` bytes at `*data`
    // inside the splitter's buffer: valid (and writable, for ParseCsvRecord)
    // until the next call. False at the end of input. A quote left open at the
    // end of input, or a read error, returns true with *error set.
    bool Next(char **data, size_t *size, std::string *error);

    // 1-based line number on which the last record returned began.
    long RecordLine() const { return recordLine_; }
    uint64_t BytesRead() const { return base_ + begin_; }

private:
    // Reads more input after end_, keeping [begin_, end_). False at the end
    // of input (or on a read error).
    bool Fill();
    // Ends the record at `length` bytes after begin_, its line break taking
    // `breakBytes` more.
    void Take(char **data, size_t *size, size_t length, size_t breakBytes);

    int fd_;
    unsigned char delimiter_;
    bool plainBreaks_;  // the delimiter is no quote or line break: the fast path applies
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;  // unread bytes of buffer_
    uint64_t base_ = 0;           // input offset of buffer_[0]
    bool eof_ = false, readError_ = false, started_ = false;
    long line_ = 1, recordLine_ = 0;
};

// Cuts a record CsvSplitter returned into fields (views into `data`; quoted
// fields are unescaped in place). Always at least one field.
void ParseCsvRecord(char *data, size_t size, char delimiter, FieldRow *fields);

// Writes records in the form CsvSplitter and ParseCsvRecord read back.
class CsvFormat {
public:
    explicit CsvFormat(char delimiter);
    // Appends one record and its line break to *out.
    void Append(const FieldRow &fields, std::string *out) const;

private:
    // Sixteen bytes compared at once (the compiler's vector extension).
    using Block16 = unsigned char __attribute__((vector_size(16)));
    // Bytes that make a field quoted: a quote, a line break, the delimiter.
    bool NeedsQuotes(std::string_view field) const;
    // Whether the 16 bytes at `block`, or the 8 bytes of `word`, hold one of them.
    bool HasSpecial(const unsigned char *block) const;
    bool HasSpecialWord(uint64_t word) const;

    static constexpr uint64_t kRepeat = 0x0101010101010101ull;  // times a byte: the byte in every place
    char delimiter_;
};

class CsvReader {
public:
    // Reads from `file` (not owned; may be stdin), through its descriptor.
    CsvReader(std::FILE *file, char delimiter);

    // Reads the next record into `fields`. Returns false at the end of input.
    // A quote left open at the end of input is an error: returns true and
    // sets *error (the record is incomplete).
    bool Next(TextRow *fields, std::string *error);

    long RecordLine() const { return splitter_.RecordLine(); }
    uint64_t BytesRead() const { return splitter_.BytesRead(); }

private:
    CsvSplitter splitter_;
    char delimiter_;
    FieldRow views_;
};

class CsvWriter {
public:
    CsvWriter(std::FILE *file, char delimiter);
    // Writes one record; false on a write error.
    bool Write(const TextRow &fields);

private:
    std::FILE *file_;
    CsvFormat format_;
    FieldRow views_;
    std::string line_;
};

}  // namespace kelmask
