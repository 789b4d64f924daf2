// Tables printed by scan and preview: aligned columns on a terminal (widths
// in characters, not bytes), or CSV records.
#pragma once

#include <string>
#include <vector>

namespace kelmask {

void PrintTable(const std::vector<std::vector<std::string>> &lines, bool aligned);

}  // namespace kelmask
