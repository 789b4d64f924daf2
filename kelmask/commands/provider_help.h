// What `kelmask providers NAME` says about a built-in provider: its operand
// range and the meaning of each operand, its methods, its flag constants and
// an example rule. Operand names and kinds come from the headers (the
// generated operand table); the meanings are written here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelmask {

struct ProviderHelp {
    const char *name;          // short name
    const char *title;         // one line
    uint16_t firstOperand, lastOperand;  // the provider's own operand ids
    std::vector<const char *> flagPrefixes;  // its constants: VRAX_FLAG_CCN_, ...
    const char *methods;       // what mask and random do
    const char *example;       // a rule of a job file (YAML)
};

// Null for a name that is no built-in provider (compared without case).
const ProviderHelp *FindProviderHelp(const std::string &name);
// One-line meaning of an operand, or "".
const char *OperandMeaning(const std::string &operand);

}  // namespace kelmask
