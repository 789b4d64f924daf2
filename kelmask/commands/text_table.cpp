/*
 * Prints rows of text either as CSV records on standard output or as columns padded to each
 * column's widest cell, measured in UTF-8 characters.
 */
#include "text_table.h"

#include <algorithm>
#include <cstdio>

#include "csv_io.h"

namespace kelmask {
namespace {

// Skips UTF-8 continuation bytes (10xxxxxx), so the two-byte "é" counts as one character.
size_t Chars(const std::string &s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

void PrintTable(const std::vector<std::vector<std::string>> &lines, bool aligned) {
    std::vector<size_t> width;
    for (const auto &line : lines) {
        if (width.size() < line.size()) width.resize(line.size(), 0);
        for (size_t i = 0; i < line.size(); ++i) width[i] = std::max(width[i], Chars(line[i]));
    }
    if (!aligned) {
        CsvWriter csv(stdout, ',');
        for (const auto &line : lines) csv.Write(TextRow(line.begin(), line.end()));
        std::fflush(stdout);
        return;
    }
    for (const auto &line : lines) {
        std::string out;
        for (size_t i = 0; i < line.size(); ++i) {
            out += line[i];
            // Two spaces separate columns, and the last cell is never padded.
            if (i + 1 < line.size()) out += std::string(width[i] - Chars(line[i]) + 2, ' ');
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        std::printf("%s\n", out.c_str());
    }
}

}  // namespace kelmask
