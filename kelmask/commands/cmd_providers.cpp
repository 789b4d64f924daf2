// `kelmask providers`: what Provider_Enumerate reports.
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands.h"
#include "exit_codes.h"
#include "framework_session.h"
#include "kel_provider.h"
#include "text_util.h"

namespace kelmask {


int ListProviders(const RunOptions &options) {
    try {
        FrameworkSession session(options.traceFile, options.messageDir);
        int16_t count = 0;
        int32_t rc = Provider_Enumerate(nullptr, &count);
        if (rc != 0 || count <= 0) {
            std::fprintf(stderr, "kelmask: Provider_Enumerate returned %d\n", rc);
            return kExitInitFailed;
        }
        // Filled records carry the eye-catcher; the others stay zeroed.
        std::vector<DetailsRecord> records(static_cast<size_t>(count));
        std::memset(records.data(), 0, records.size() * sizeof(DetailsRecord));
        rc = Provider_Enumerate(records.data(), &count);
        if (rc != 0) {
            std::fprintf(stderr, "kelmask: Provider_Enumerate returned %d\n", rc);
            return kExitInitFailed;
        }
        int found = 0;
        for (const DetailsRecord &r : records) {
            if (std::memcmp(r.eyeCatcher, "ZQRT", 4) != 0) continue;
            ++found;
            std::printf("%-24s %s\n", TerminatedUtf16ToUtf8(r.displayName, KEL_DETAILS_NAME_UNITS).c_str(),
                        TerminatedUtf16ToUtf8(r.description, KEL_DETAILS_DESC_UNITS).c_str());
        }
        if (found == 0) std::fprintf(stderr, "kelmask: no provider library was found beside %s\n",
                                     FrameworkFolder().c_str());
        return found ? kExitOk : kExitInitFailed;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kelmask: %s\n", e.what());
        return kExitInitFailed;
    }
}

}  // namespace kelmask
