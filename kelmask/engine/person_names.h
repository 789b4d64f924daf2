// The person names kelmask recognises: the 100 most common US first names and
// surnames, and the made-up names of the demo's lookup table (provenance and
// licence in kelmask/data/names/README.md; the files are compiled in).
#pragma once

#include <string>
#include <vector>

namespace kelmask {

const std::vector<std::string> &PersonFirstNames();
const std::vector<std::string> &PersonSurnames();

}  // namespace kelmask
