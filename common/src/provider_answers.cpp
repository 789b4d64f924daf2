// Answers that every provider gives the same way: its details record and
// the size rules of GetInfo.
#include <cstring>

#include "kel/common.h"

namespace kel {

void FillDetails(DetailsRecord *record, const char *displayName, const char *description) {
    if (record == nullptr) return;
    std::memcpy(record->eyeCatcher, "ZQRT", 4);
    record->field1 = 0;
    record->field2 = 1;
    record->field3 = 1;
    record->field5 = 0;
    record->field6 = 1;
    AsciiToW(displayName, record->displayName, KEL_DETAILS_NAME_UNITS);
    AsciiToW(description, record->description, KEL_DETAILS_DESC_UNITS);
}

int32_t AnswerInfo(const void *answer, uint32_t size, void *buffer, uint32_t *room) {
    if (room == nullptr) return KEL_ERR_INFO_BUFFER_SMALL;
    if (buffer != nullptr) {
        if (*room < size) return KEL_ERR_INFO_BUFFER_SMALL;
        std::memcpy(buffer, answer, size);
    }
    *room = size;
    return 0;
}

}  // namespace kel
