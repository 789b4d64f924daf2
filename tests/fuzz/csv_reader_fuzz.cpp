// Fuzzes the CSV reader: arbitrary bytes as a file, read to the end with the
// delimiter the first byte picks. Every record must come back in bounded
// time; a quote left open is an error, never a hang.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "csv_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const char kDelimiters[] = {',', ';', '\t', '|', ' ', 'a', '\x7f'};
    char delimiter = kDelimiters[data[0] % sizeof kDelimiters];
    // The reader works on a file descriptor: a memory file holds the input.
    std::FILE *file = tmpfile();
    if (!file) return 0;
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1) {
        std::fclose(file);
        return 0;
    }
    std::fflush(file);
    lseek(fileno(file), 0, SEEK_SET);
    kelmask::CsvReader reader(file, delimiter);
    kelmask::TextRow row;
    std::string error;
    size_t records = 0, bytes = 0;
    while (reader.Next(&row, &error)) {
        ++records;
        for (const auto &field : row) bytes += field ? field->size() : 0;
        // Each record takes at least one byte of input.
        if (records > size || bytes > size || !error.empty()) break;
    }
    if (records > size || bytes > size) __builtin_trap();
    std::fclose(file);
    return 0;
}
