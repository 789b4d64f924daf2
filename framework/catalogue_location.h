// Where the message catalogue is looked for when the host names no folder.
#pragma once

#include "kel_provider.h"

namespace kelfw {

// Folder to read the catalogue from when Provider_FrmwInit got no folder
// operand: empty (the current folder) when the catalogue is there, else the
// folder of libKELProvider10.so with its trailing '/'. Returns a calloc'ed
// UTF-16 text, or null when it cannot be allocated.
kel_utf16 *DefaultCatalogueFolder(const char16_t *catalogueFile);

}  // namespace kelfw
