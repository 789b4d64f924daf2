// The four error exports: counting, popping into the host's buffer,
// formatting through the catalogue, and discarding an instance's errors.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "catalogue.h"
#include "framework_state.h"
#include "kel/common.h"
#include "message_format.h"
#include "registry.h"
#include "thread_blocks.h"

using namespace kelfw;

namespace {

// The list a token names: the calling thread's list of its failed
// Provider_Init (tokens up to 0x10000000) or the instance's list.
// 0, -1 (no thread block), 18 (token not registered) or 72 (no list).
int32_t FindErrorList(SvcToken token, ErrorList **list) {
    *list = nullptr;
    if (token <= KEL_TOKEN_BASE) {
        if (int32_t rc = GetThBlk(kThBlkInitErrors, list)) return rc;
    } else {
        ControlBlock *cb = FindControlBlock(token);
        if (!cb) return KEL_ERR_TOKEN_UNKNOWN;
        *list = cb->errors;
    }
    return *list ? 0 : KEL_ERR_NO_ERRORLIST;
}

// Copies the entry into buffer as header, slots, then the slot texts; the
// copy's slots point at the texts behind them. Writes exactly the bytes the
// list counted for the entry (never more than its largest size). The
// buffer need not be aligned: every field is written bytewise.
void MoveEntry(ErrorEntry *entry, unsigned char *buffer) {
    const int16_t slots = std::max<int16_t>(1, entry->tokenCount);
    const size_t header = offsetof(ErrorEntry, tokens) + slots * sizeof(ErrorToken);
    std::memcpy(buffer, entry, header);
    ErrorEntry *const noNext = nullptr;
    std::memcpy(buffer + offsetof(ErrorEntry, next), &noNext, sizeof noNext);

    unsigned char *text = buffer + header;
    for (int16_t k = 0; k < slots; ++k) {
        ErrorToken &slot = entry->tokens[k];
        kel_utf16 *copied = nullptr;
        if (slot.text) {
            size_t bytes = (kel::WLen(slot.text) + 1) * sizeof(kel_utf16);
            std::memcpy(text, slot.text, bytes);
            copied = reinterpret_cast<kel_utf16 *>(text);
            text += bytes;
            std::free(slot.text);
            slot.text = nullptr;
        }
        size_t at = offsetof(ErrorEntry, tokens) + k * sizeof(ErrorToken) + offsetof(ErrorToken, text);
        std::memcpy(buffer + at, &copied, sizeof copied);
    }
}

}  // namespace

extern "C" KEL_EXPORT int32_t Provider_GetErrorCount(SvcToken token, int16_t *count,
                                                     int32_t *largestSize) {
    if (!Initialised()) return KEL_ERR_NOT_INITIALISED;
    if (!count || !largestSize) return KEL_ERR_NULL_ARGUMENT;
    ErrorList *list = nullptr;
    if (int32_t rc = FindErrorList(token, &list)) return rc;
    *count = list->count;
    *largestSize = list->largest;
    return 0;
}

extern "C" KEL_EXPORT int32_t Provider_GetError(SvcToken token, void *buffer) {
    if (!Initialised()) return KEL_ERR_NOT_INITIALISED;
    if (!buffer) return KEL_ERR_NULL_ARGUMENT;
    ErrorList *list = nullptr;
    if (int32_t rc = FindErrorList(token, &list)) return rc;
    ErrorEntry *entry = list->first;
    if (!entry) return KEL_ERR_NO_ERROR_ENTRY;  // nothing is written

    MoveEntry(entry, static_cast<unsigned char *>(buffer));
    list->first = entry->next;
    if (!list->first) list->last = nullptr;
    list->count -= 1;
    std::free(entry);
    return 0;
}

extern "C" KEL_EXPORT int32_t Provider_GetFormattedErrorMsg(const ErrorEntry *entry, void *reserved,
                                                            kel_utf16 *source, kel_utf16 *message,
                                                            kel_utf16 *detail) {
    if (!Initialised()) return KEL_ERR_NOT_INITIALISED;
    if (!entry || !source || !message || !detail) return KEL_ERR_NULL_ARGUMENT;
    // One look-up at a time.
    ScopedLock lock(&State().messageLock);
    if (lock.rc() != 0) return lock.rc();
    CatalogueMessage msg;
    if (int32_t rc = LookupMessage(entry->code, &msg)) return rc;
    FormatMessage(msg, entry, source, message, detail);
    return 0;
}

extern "C" KEL_EXPORT int32_t Provider_TermErrors(SvcToken token) {
    if (!Initialised()) return KEL_ERR_NOT_INITIALISED;
    if (token < KEL_TOKEN_BASE) return KEL_ERR_TOKEN_RANGE;
    ControlBlock *cb = FindControlBlock(token);
    if (!cb) return KEL_ERR_TOKEN_UNKNOWN;
    // The list stays attached (emptied), so later errors are collected again.
    kel::ReleaseErrorList(cb->errors, false);
    return 0;
}
