// The commands of kelmask besides run and check (batch_runner.h).
#pragma once

#include <string>
#include <vector>

#include "batch_runner.h"

namespace kelmask {

struct MaskOptions {
    std::string provider;
    std::string type = "text";
    std::string method = "mask";
    std::vector<std::string> operands;  // NAME=VALUE or NAME
    std::vector<std::string> values;    // empty: standard input, one per line
    RunOptions run;
};

// Masks values given on the command line or on standard input as a single
// column named VALUE; prints one result per line (NULL or failure: empty).
int MaskValues(const MaskOptions &options);

// Lists the providers the framework can load (Provider_Enumerate).
int ListProviders(const RunOptions &options);

}  // namespace kelmask
