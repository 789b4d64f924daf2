// Trace records: begun with the caller's values, given tokens, written as
// one line "Timestamp,ThID,CompID,SvcTkn,Func,Row,MsgType,MsgCode,Tokens,
// UserText". Tokens read NAME=value;NAME=value with the names of the token
// table (without their VRAX_TOKID_ prefix).
#include <sys/syscall.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "VRAXDataCnv.h"
#include "VRAXTokenNames.h"
#include "VRAXTrace.h"
#include "trace_internal.h"

namespace {

// Token texts longer than this are cut: the trace is a diagnostic.
constexpr int32_t kTokenUnits = 4096;
constexpr const char *kTokenPrefix = "VRAX_TOKID_";

struct Record {
    std::string head;  // Timestamp .. MsgCode, each followed by a comma
    std::string tokens;
    std::string userText;
};

std::string Timestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%06ld", now.tv_nsec / 1000);
    return text;
}

std::string TokenLabel(int32_t tokenId) {
    const char *name = vrax::TokenName(tokenId);
    if (name == nullptr) return std::to_string(tokenId);
    const size_t prefix = std::strlen(kTokenPrefix);
    return std::strncmp(name, kTokenPrefix, prefix) == 0 ? name + prefix : name;
}

// The value as UTF-8 text, or "?" for a type without text form.
std::string TokenText(const void *value, int16_t dataType, int32_t length) {
    std::vector<kel_utf16> wide(kTokenUnits + 1);
    int32_t units = 0;
    const int32_t rc =
        VRAXCnv_ValueToWText(value, dataType, length, wide.data(), kTokenUnits + 1, &units);
    // A text cut to the room is kept; a value without text form shows a mark.
    if (units < 0 || units > kTokenUnits) units = 0;
    if (units == 0) return rc == 0 ? std::string() : std::string("?");
    wide[units] = 0;
    std::vector<char> narrow(3 * static_cast<size_t>(units) + 1);
    if (VRAXCnv_WToN(wide.data(), narrow.data(), static_cast<int32_t>(narrow.size())) != 0)
        return "?";
    return narrow.data();
}

}  // namespace

extern "C" {

VRAXTRACE_API void VRAXTrace_Begin(int32_t row, int32_t msgType, int32_t code, uint32_t svcToken,
                                   int16_t tokenCount, const char *component,
                                   const char *function, const char *userText,
                                   VRAXTraceHandle *handle) {
    if (handle == nullptr) return;
    *handle = nullptr;
    if (VRAXTrace_IsOpen() == 0) return;
    try {
        auto *record = new Record;
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, "%ld,", static_cast<long>(syscall(SYS_gettid)));
        record->head = vraxtrace::CsvField(Timestamp()) + "," + numbers;
        record->head += vraxtrace::CsvField(component != nullptr ? component : "") + ",";
        std::snprintf(numbers, sizeof numbers, "0x%08" PRIX32 ",", svcToken);
        record->head += numbers;
        record->head += vraxtrace::CsvField(function != nullptr ? function : "") + ",";
        std::snprintf(numbers, sizeof numbers, "%" PRId32 ",%" PRId32 ",%" PRId32 ",", row,
                      msgType, code);
        record->head += numbers;
        record->userText = vraxtrace::CsvField(userText != nullptr ? userText : "");
        *handle = record;
    } catch (...) {  // nothing may cross the C interface; the record is lost
        *handle = nullptr;
    }
}

// reserved: 0, or the byte length of a fixed-length text value (types 1, 4,
// 25, 27), which has no length of its own. Source values are never written.
VRAXTRACE_API void VRAXTrace_AddToken(VRAXTraceHandle handle, const void *value, int16_t dataType,
                                      int32_t tokenId, int32_t reserved) {
    if (handle == nullptr || tokenId == VRAX_TOKID_SRCDATA) return;
    auto *record = static_cast<Record *>(handle);
    try {
        if (!record->tokens.empty()) record->tokens += ';';
        record->tokens += TokenLabel(tokenId) + "=";
        if (value != nullptr)
            record->tokens += vraxtrace::TokenValue(TokenText(value, dataType, reserved));
    } catch (...) {
    }
}

VRAXTRACE_API void VRAXTrace_Write(VRAXTraceHandle handle) {
    if (handle == nullptr) return;
    auto *record = static_cast<Record *>(handle);
    try {
        vraxtrace::WriteLine(record->head + vraxtrace::CsvField(record->tokens) + "," +
                             record->userText);
    } catch (...) {
    }
    delete record;
}

}  // extern "C"
