// The seven built-in providers and the file-name rule of provider libraries.
#pragma once

#include <string>

namespace kelfw {

inline constexpr int kBuiltinCount = 7;

// Short name of built-in provider i (0..6): NID, EML, CCN, COL, HASH, AGE, LKP.
const char *BuiltinName(int i);

// Index of the built-in provider named `name` (case-insensitive, at most 10
// characters), or -1.
int FindBuiltin(const char *name);

// "libKEL" + at most 10 characters of the name as spelled + "PrvLib".
std::string GetLibName(const char *shortName);

// Library file name for a provider name: for a table entry (any case) the
// name built from the table's spelling, otherwise exactly the caller's name
// (custom = true).
std::string LibraryFileName(const char *providerName, bool *custom);

}  // namespace kelfw
