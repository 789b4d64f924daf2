// The framework's life in a kelmask process: Provider_FrmwInit with the
// message catalogue's folder (beside libKELProvider10.so unless given) and
// the optional trace file; Provider_FrmwTerm at the end.
#pragma once

#include <string>

#include "kel_host.hpp"

namespace kelmask {

class FrameworkSession {
public:
    // Throws std::runtime_error when the framework cannot start.
    FrameworkSession(const std::string &traceFile, const std::string &messageDir);
    FrameworkSession(const FrameworkSession &) = delete;
    FrameworkSession &operator=(const FrameworkSession &) = delete;

    bool Tracing() const { return tracing_; }

private:
    kel::host::Framework framework_;
    bool tracing_ = false;
};

// Folder of the loaded libKELProvider10.so, with a trailing '/'.
std::string FrameworkFolder();

}  // namespace kelmask
