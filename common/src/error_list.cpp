// The error and token list of an instance: entries appended by AddError,
// typed tokens turned into UTF-16 text at once by AddToken.
//
// Sizes: `current` and `largest` are the bytes of the copy the framework
// delivers to the host (entry header and slots as laid out on this
// platform, then every token text with its terminator), so the size the
// host is told always holds the delivered entry.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "VRAXDataCnv.h"
#include "kel/common.h"

namespace kel {

namespace {

int32_t EntryBytes(int16_t tokens) {
    const int32_t slots = std::max<int32_t>(1, tokens);
    return static_cast<int32_t>(offsetof(ErrorEntry, tokens) + slots * sizeof(ErrorToken));
}

void Grow(ErrorList *list, int64_t bytes) {
    const int64_t current = std::min<int64_t>(INT32_MAX, list->current + bytes);
    list->current = static_cast<int32_t>(current);
    list->largest = std::max(list->largest, list->current);
}

// Values need not be aligned: read them bytewise.
bool IsZero(const void *value, int16_t dataType) {
    uint32_t v32 = 0;
    uint16_t v16 = 0;
    switch (dataType) {
    case KEL_DT_INT32: case KEL_DT_UINT32: std::memcpy(&v32, value, sizeof v32); return v32 == 0;
    case KEL_DT_INT16: case KEL_DT_UINT16: std::memcpy(&v16, value, sizeof v16); return v16 == 0;
    default: return false;
    }
}

}  // namespace

int32_t AddErrorTo(ErrorList *list, int32_t row, int32_t code, int16_t tokens) {
    if (list == nullptr) return -1;
    if (list->count == INT16_MAX) return -1;  // the count field is full
    if (tokens < 0) tokens = 0;
    const int32_t bytes = EntryBytes(tokens);
    auto *entry = static_cast<ErrorEntry *>(std::calloc(1, static_cast<size_t>(bytes)));
    if (entry == nullptr) return -1;
    entry->tokenCount = tokens;
    entry->code = code;
    entry->row = row;
    if (list->first == nullptr || list->last == nullptr)
        list->first = entry;
    else
        list->last->next = entry;
    list->last = entry;
    ++list->count;
    list->current = 0;
    Grow(list, bytes);
    return 0;
}

int32_t AddTokenTo(ErrorList *list, const void *value, int16_t dataType, int32_t tokenId,
                   int32_t length) {
    // Id 0 marks a free slot, so it cannot be attached either.
    if (tokenId < 1 || tokenId >= VRAX_TOKID_COUNT) return 1;
    // An emptied list may still name its former last entry: trust `first`.
    ErrorEntry *entry = list != nullptr && list->first != nullptr ? list->last : nullptr;
    if (entry == nullptr) return 2;
    ErrorToken *slot = nullptr;
    for (int16_t i = 0; i < entry->tokenCount; ++i) {
        if (entry->tokens[i].id == 0) {
            slot = &entry->tokens[i];
            break;
        }
    }
    if (slot == nullptr) return 2;
    slot->id = tokenId;

    const int32_t room = TokenTextRoom(value, dataType, length);
    if (room == 0) return 3;
    auto *text = static_cast<kel_utf16 *>(std::calloc(static_cast<size_t>(room), sizeof(kel_utf16)));
    if (text == nullptr) return -1;
    int32_t units = 0;
    if (IsZero(value, dataType)) {
        text[0] = u'0';
        units = 1;
    } else {
        // The result code is not needed: a text cut to the room is kept, and
        // a value without text leaves the text empty.
        VRAXCnv_ValueToWText(value, dataType, length, text, room, &units);
        if (units < 0 || units >= room) units = 0;
    }
    text[units] = 0;
    slot->text = text;
    Grow(list, 2 * static_cast<int64_t>(units) + 2);
    return 0;
}

int32_t AddError(ControlBlock *cb, int32_t row, int32_t code, int16_t tokens) {
    return AddErrorTo(cb != nullptr ? cb->errors : nullptr, row, code, tokens);
}

int32_t AddToken(ControlBlock *cb, const void *value, int16_t dataType, int32_t tokenId,
                 int32_t length) {
    return AddTokenTo(cb != nullptr ? cb->errors : nullptr, value, dataType, tokenId, length);
}

void ReleaseErrorList(ErrorList *list, bool freeList) {
    if (list == nullptr) return;
    for (ErrorEntry *entry = list->first; entry != nullptr;) {
        ErrorEntry *next = entry->next;
        for (int16_t i = 0; i < std::max<int16_t>(1, entry->tokenCount); ++i)
            std::free(entry->tokens[i].text);
        std::free(entry);
        entry = next;
    }
    if (freeList) {
        std::free(list);
        return;
    }
    list->first = list->last = nullptr;
    list->count = 0;
    list->largest = list->current = 0;
}

}  // namespace kel
