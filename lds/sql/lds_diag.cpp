// SQL/CLI diagnostics into the trace. The password of the connection is
// blotted out of every message, and so is any PWD=... of a connection text.
#include <cstring>

#include "kel/common.h"
#include "lds_state.h"

namespace lds {
namespace {

// Encodes each UTF-16 unit on its own as UTF-8. For example, 0xE9 becomes 0xC3 (0xC0|3) followed
// by 0xA9 (0x80|0x29).
std::string Narrow(const std::u16string &text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// An empty secret would match everywhere, so it returns early. The search resumes 8 bytes after a
// hit, just past the "********" that replaced it.
void Blot(std::string *message, const std::string &secret) {
    if (secret.empty()) return;
    for (size_t at = message->find(secret); at != std::string::npos;
         at = message->find(secret, at + 8))
        message->replace(at, secret.size(), "********");
}

// PWD=value up to the next ';' (any case of the keyword).
void BlotPasswordKeys(std::string *message) {
    // Masks only the value, up to the next ';' or the end of the message. "x PWD=abc;y" becomes "x
    // PWD=********;y".
    for (size_t i = 0; i + 4 <= message->size(); ++i) {
        if (kel::CompareNoCase(message->c_str() + i, "PWD=", 4) != 0 &&
            kel::CompareNoCase(message->c_str() + i, "PASSWORD=", 9) != 0)
            continue;
        // The '=' found here is the keyword's own, so start is the first byte of the value.
        size_t start = message->find('=', i) + 1;
        size_t end = message->find(';', start);
        if (end == std::string::npos) end = message->size();
        message->replace(start, end - start, "********");
        // Continues just past the mask; the loop's ++i then steps beyond it.
        i = start + 8;
    }
}

}  // namespace

// Traces every diagnostic record, starting at 1, until SQLGetDiagRec stops returning SQL_SUCCESS.
// A null handle writes nothing. Without a connection there is no control block and no password to
// blot, but PWD= values are still masked.
void WriteDiagnostics(const LdsConnection *connection, SQLSMALLINT handleType, SQLHANDLE handle,
                      int32_t code, const char *function, int32_t msgType) {
    if (!handle) return;
    const ControlBlock *cb = connection ? connection->cb : nullptr;
    std::string secret = connection ? Narrow(connection->password) : std::string();
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLCHAR text[1025] = {0};
        SQLSMALLINT length = 0;
        if (SQLGetDiagRec(handleType, handle, record, state, &native, text, sizeof text, &length) !=
            SQL_SUCCESS)
            break;
        std::string message(reinterpret_cast<const char *>(text));
        Blot(&message, secret);
        BlotPasswordKeys(&message);
        int32_t nativeCode = native;
        kel::TraceTok tokens[3] = {{state, KEL_DT_CHARZ, VRAX_TOKID_SQLSTATE},
                                   {&nativeCode, KEL_DT_INT32, VRAX_TOKID_SQLCODE},
                                   {message.c_str(), KEL_DT_CHARZ, VRAX_TOKID_SQLMESSAGE}};
        kel::TraceRecord(cb, 0, msgType, code, kComponent, function, "TRX CLI diagnostic error",
                         tokens, 3);
    }
}

// Returns an empty string when there is no record. A message longer than the 8-byte buffer comes
// back as SQL_SUCCESS_WITH_INFO, which is accepted, so the state is still returned.
std::string FirstSqlState(SQLSMALLINT handleType, SQLHANDLE handle) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLCHAR text[8] = {0};
    SQLSMALLINT length = 0;
    // A message longer than the buffer still yields the state.
    SQLRETURN rc = SQLGetDiagRec(handleType, handle, 1, state, &native, text, sizeof text, &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return {};
    return std::string(reinterpret_cast<const char *>(state));
}

// Does nothing for a null handle. If freeing fails, diagnostics are read from diagHandle when it
// is given, otherwise from the handle itself.
void FreeHandleLogged(const LdsConnection *connection, SQLSMALLINT type, SQLHANDLE handle,
                      SQLHANDLE diagHandle, SQLSMALLINT diagType, const char *function) {
    if (!handle) return;
    if (!SQL_SUCCEEDED(SQLFreeHandle(type, handle)))
        WriteDiagnostics(connection, diagType, diagHandle ? diagHandle : handle, -1, function);
}

}  // namespace lds
