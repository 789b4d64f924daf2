#include "framework_session.h"

#include <dlfcn.h>

#include <stdexcept>
#include <vector>

#include "kel_provider.h"
#include "text_util.h"

namespace kelmask {

std::string FrameworkFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&Provider_FrmwInit), &info) == 0 || !info.dli_fname) return "";
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

FrameworkSession::FrameworkSession(const std::string &traceFile, const std::string &messageDir) {
    std::string dir = messageDir.empty() ? FrameworkFolder() : messageDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';  // the framework appends the file name directly
    std::u16string wideDir, wideTrace;
    Utf8ToUtf16(dir, &wideDir);
    Utf8ToUtf16(traceFile, &wideTrace);
    std::vector<Operand> operands;
    Operand o{};
    o.id = VRAX_OPR_MSG_DIR;
    o.text = reinterpret_cast<const kel_utf16 *>(wideDir.c_str());
    operands.push_back(o);
    if (!traceFile.empty()) {
        o = Operand{};
        o.id = VRAX_OPR_TRACE_FILE;
        o.text = reinterpret_cast<const kel_utf16 *>(wideTrace.c_str());
        operands.push_back(o);
        tracing_ = true;
    }
    int32_t rc = Provider_FrmwInit(operands.data(), static_cast<int16_t>(operands.size()));
    if (rc != 0)
        throw std::runtime_error("the masking framework did not start (Provider_FrmwInit returned " +
                                 std::to_string(rc) + "; message catalogue folder " + dir +
                                 (traceFile.empty() ? "" : ", trace file " + traceFile) + ")");
}

FrameworkSession::~FrameworkSession() { Provider_FrmwTerm(); }

}  // namespace kelmask
