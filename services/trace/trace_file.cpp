// The process's one trace file: opened and closed by the framework, written
// by every library. One lock guards the file; each record is written as a
// whole line and flushed, so lines of concurrent threads never mix and the
// trace survives a crash of the host.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "VRAXDataCnv.h"
#include "VRAXTrace.h"
#include "trace_internal.h"

namespace {

// Option bit: append to an existing trace file instead of starting afresh.
constexpr int32_t kOptionAppend = 1;
constexpr int kPathBytes = 4096;

std::mutex traceLock;
std::FILE *traceFile = nullptr;
std::atomic<bool> traceOpen{false};

constexpr const char *kTitleLine = "          Cendrel Diagnostic Trace\n";
constexpr const char *kColumnLine =
    "Timestamp,ThID,CompID,SvcTkn,Func,Row,MsgType,MsgCode,Tokens,UserText\n";

void CloseLocked() {
    traceOpen = false;
    if (traceFile != nullptr) std::fclose(traceFile);
    traceFile = nullptr;
}

}  // namespace

namespace vraxtrace {

bool WriteLine(const std::string &line) {
    std::lock_guard<std::mutex> guard(traceLock);
    if (traceFile == nullptr) return false;
    std::fwrite(line.data(), 1, line.size(), traceFile);
    std::fputc('\n', traceFile);
    std::fflush(traceFile);
    return true;
}

}  // namespace vraxtrace

extern "C" {

// file: UTF-16 path; null or empty: no trace (an open trace is closed).
// option: bit value 1 appends to an existing file; otherwise the file is
// started afresh. The title and column lines open every new or empty file.
VRAXTRACE_API int32_t VRAXTrace_Open(const uint16_t *file, int32_t option) {
    std::lock_guard<std::mutex> guard(traceLock);
    CloseLocked();
    if (file == nullptr || file[0] == 0) return 0;
    char path[kPathBytes];
    if (VRAXCnv_WToN(file, path, kPathBytes) != VRAXCNV_OK) return VRAXTRACE_ERR_OPEN;
    const bool append = (option & kOptionAppend) != 0;
    std::FILE *opened = std::fopen(path, append ? "ae" : "we");
    if (opened == nullptr) return VRAXTRACE_ERR_OPEN;
    std::fseek(opened, 0, SEEK_END);
    if (std::ftell(opened) == 0 &&
        (std::fputs(kTitleLine, opened) < 0 || std::fputs(kColumnLine, opened) < 0 ||
         std::fflush(opened) != 0)) {
        std::fclose(opened);
        return VRAXTRACE_ERR_OPEN;
    }
    traceFile = opened;
    traceOpen = true;
    return 0;
}

VRAXTRACE_API void VRAXTrace_Close(void) {
    std::lock_guard<std::mutex> guard(traceLock);
    CloseLocked();
}

VRAXTRACE_API int32_t VRAXTrace_IsOpen(void) {
    return traceOpen ? 1 : 0;
}

}  // extern "C"
