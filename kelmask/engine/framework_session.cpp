/*
 * Starts the masking framework for the process through kel::host::Framework. Any nonzero start
 * code becomes a std::runtime_error that reports the code, the message catalogue folder (the
 * library's own folder when none was given) and the trace file, if any.
 */
#include "framework_session.h"

#include <stdexcept>

namespace kelmask {

std::string FrameworkFolder() { return kel::host::libraryFolder(); }

FrameworkSession::FrameworkSession(const std::string &traceFile, const std::string &messageDir)
    : framework_(kel::host::FrameworkOptions{messageDir, traceFile, 0}), tracing_(!traceFile.empty()) {
    if (framework_.rc() != 0) {
        std::string dir = messageDir.empty() ? FrameworkFolder() : messageDir;
        throw std::runtime_error("the masking framework did not start (Provider_FrmwInit returned " +
                                 std::to_string(framework_.rc()) + "; message catalogue folder " + dir +
                                 (traceFile.empty() ? "" : ", trace file " + traceFile) + ")");
    }
}

}  // namespace kelmask
