// The seven built-in providers and the file-name rule of provider libraries.
#pragma once

#include <iterator>
#include <string>

#include "builtin_providers.h"

namespace kelfw {

// Eleven-byte fields of upper-case ASCII names, in enumeration order.
inline constexpr char kBuiltinNames[][11] = {KEL_BUILTIN_PROVIDER_NAMES};
inline constexpr int kBuiltinCount = static_cast<int>(std::size(kBuiltinNames));

// Short name of built-in provider i (0 .. kBuiltinCount - 1).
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
