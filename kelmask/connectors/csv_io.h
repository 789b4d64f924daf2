// CSV files as RFC 4180 describes them: fields separated by a delimiter,
// quoted with '"' when needed ("" inside quotes is one quote), records ended
// by CRLF or LF, line breaks allowed inside quotes, UTF-8 text.
// NULL convention: an empty unquoted field is NULL, a quoted empty field ("")
// is an empty text; the writer writes them the same way, so files round-trip.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "table_io.h"

namespace kelmask {

class CsvReader {
public:
    // Reads from `file` (not owned; may be stdin).
    CsvReader(std::FILE *file, char delimiter);

    // Reads the next record into `fields`. Returns false at the end of input.
    // A quote left open at the end of input is an error: returns true and
    // sets *error (the record is incomplete).
    bool Next(TextRow *fields, std::string *error);

    // 1-based line number on which the last record returned began.
    long RecordLine() const { return recordLine_; }
    uint64_t BytesRead() const { return bytes_; }

private:
    int Get();
    int GetSlow();
    void Unget(int c);
    void Put(TextRow *fields, size_t *count, bool null);

    std::FILE *file_;
    int delimiter_;  // as Get() returns bytes: 0..255
    long line_ = 1;
    long recordLine_ = 0;
    uint64_t bytes_ = 0;
    std::vector<int> pending_;  // characters pushed back
    bool readError_ = false;
    bool started_ = false;
    std::vector<char> buffer_;
    size_t bufferPos_ = 0, bufferLen_ = 0;
    std::string field_;  // the field being read, reused
};

class CsvWriter {
public:
    CsvWriter(std::FILE *file, char delimiter);
    // Writes one record; false on a write error.
    bool Write(const TextRow &fields);

private:
    std::FILE *file_;
    char delimiter_;
    std::string line_;
    bool special_[256] = {};  // bytes that make a field quoted
};

}  // namespace kelmask
