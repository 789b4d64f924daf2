// Construction of an instance's ControlBlock from the host's InitBlock:
// column copies with empty ConvertBlocks, the shared operands (switch,
// source column(s), flags, method, error limit), their checks, and every
// refusal recorded with its tokens.
#pragma once

#include <cstdint>

#include "kel_provider.h"

namespace kelfw {

// 0, or a refusal code (5..73). Allocations hang from cb also on failure;
// ReleaseControlBlock frees them.
int32_t FillControlBlock(InitBlock *initBlock, ControlBlock *cb);

// Frees the entry table, switch text, column copies with their
// ConvertBlocks, the extra SourceRefs and cb itself. Not the error list.
void ReleaseControlBlock(ControlBlock *cb);

}  // namespace kelfw
