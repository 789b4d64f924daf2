// Fuzzes the job file reader: arbitrary text as a job file. It must either
// give a Job or throw JobError, never crash, hang or throw anything else.
#include <cstdint>
#include <string>

#include "job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    try {
        kelmask::Job job = kelmask::ParseJob(text, "fuzz.yaml");
        (void)job;
    } catch (const kelmask::JobError &) {
    }
    return 0;
}
