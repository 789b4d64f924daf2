/*
 * Builds the first-name and surname lists once each, on first call, from compiled-in text: ranked
 * CSV lists followed by the tagged demo names. Callers get a reference to a function-local static
 * that lives for the rest of the program.
 */
#include "person_names.h"

#include <sstream>

#include "person_names_data.h"

namespace kelmask {
namespace {

// "rank,name" lines after a header line.
void AddRanked(const char *csv, std::vector<std::string> *out) {
    std::istringstream in(csv);
    std::string line;
    // The first line is the CSV header and is dropped.
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t comma = line.find(',');
        // Lines without a comma, or with nothing after it, are skipped; the name keeps any text
        // after a second comma.
        if (comma != std::string::npos && comma + 1 < line.size()) out->push_back(line.substr(comma + 1));
    }
}

// "first:Name" / "last:Name" lines.
void AddTagged(const char *text, const std::string &tag, std::vector<std::string> *out) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(tag, 0) == 0 && line.size() > tag.size()) out->push_back(line.substr(tag.size()));
}

}  // namespace

const std::vector<std::string> &PersonFirstNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        AddRanked(kUsTopFirstNamesCsv, &n);
        AddTagged(kDemoReplacementNames, "first:", &n);
        return n;
    }();
    return names;
}

const std::vector<std::string> &PersonSurnames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        AddRanked(kUsTopSurnamesCsv, &n);
        AddTagged(kDemoReplacementNames, "last:", &n);
        return n;
    }();
    return names;
}

}  // namespace kelmask
