// Internals of the trace service shared by its source files.
#pragma once

#include <string>

namespace vraxtrace {

// Appends one whole line (a newline is added) to the open trace file, under
// the trace lock. Returns false when no trace is open.
bool WriteLine(const std::string &line);

// One CSV field: line breaks become \n and \r, other control characters a
// space, and a field holding a comma or a double quote is quoted with its
// double quotes doubled. A record therefore always stays on one line.
std::string CsvField(const std::string &text);

// A token value inside the Tokens field: backslash and ';' (the separator of
// tokens) are escaped with a backslash.
std::string TokenValue(const std::string &text);

}  // namespace vraxtrace
