#include "provider_errors.h"

#include <cstdlib>
#include <deque>

#include "operand_names.h"
#include "report.h"
#include "text_util.h"

namespace kelmask {


std::string TokenIdName(int32_t id) {
    for (size_t i = 0; i < kNamedConstantCount; ++i) {
        std::string_view name = kNamedConstants[i].name;
        if (name.rfind("VRAX_TOKID_", 0) == 0 && name != "VRAX_TOKID_COUNT" && kNamedConstants[i].value == id)
            return std::string(name);
    }
    return "token " + std::to_string(id);
}

namespace {

// Tokens that carry values of the data, or secrets (seeds).
bool IsValueToken(int32_t id) {
    return id == VRAX_TOKID_SRCDATA || id == VRAX_TOKID_DSTDATA || id == VRAX_TOKID_SRCDST ||
           id == VRAX_TOKID_ENV_VALUE || id == VRAX_TOKID_SEED;
}

}  // namespace

std::vector<ProviderError> DrainErrors(SvcToken token) {
    std::vector<ProviderError> errors;
    int16_t count = 0;
    int32_t largest = 0;
    if (Provider_GetErrorCount(token, &count, &largest) != 0) return errors;
    // Entries hold pointers: keep the buffer aligned for them.
    std::vector<uint64_t> buffer(static_cast<size_t>(largest > 0 ? largest : 0) / 8 + 64);
    std::vector<kel_utf16> source(KEL_MSG_SOURCE_UNITS), message(KEL_MSG_MESSAGE_UNITS), detail(KEL_MSG_DETAIL_UNITS);
    for (int16_t i = 0; i < count; ++i) {
        if (Provider_GetError(token, buffer.data()) != 0) break;
        ErrorEntry *entry = reinterpret_cast<ErrorEntry *>(buffer.data());
        ProviderError e;
        e.code = entry->code;
        e.row = entry->row;
        std::string tokens;
        std::deque<std::u16string> shown;
        for (int16_t t = 0; t < entry->tokenCount && t < 64; ++t) {
            ErrorToken &tok = entry->tokens[t];
            std::string text = tok.text ? TerminatedUtf16ToUtf8(tok.text, 4096) : "";
            // The entry is this host's copy: values are formatted as kelmask shows them.
            if (tok.text && IsValueToken(tok.id)) {
                text = ShownValue(text);
                shown.emplace_back();
                Utf8ToUtf16(text, &shown.back());
                tok.text = reinterpret_cast<kel_utf16 *>(shown.back().data());
            }
            if (tok.id == VRAX_TOKID_COLNAME && e.column.empty()) e.column = text;
            if (tok.id == VRAX_TOKID_COLINDEX && e.columnIndex < 0 && !text.empty())
                e.columnIndex = std::atoi(text.c_str());
            tokens += (tokens.empty() ? "" : ", ") + TokenIdName(tok.id) + "=" + (tok.text ? text : "(none)");
        }
        source[0] = message[0] = detail[0] = 0;
        if (Provider_GetFormattedErrorMsg(entry, nullptr, source.data(), message.data(), detail.data()) == 0 &&
            message[0] != 0) {
            e.message = TerminatedUtf16ToUtf8(message.data(), message.size());
        } else {
            e.message = "error " + std::to_string(e.code) + " (no catalogue entry)" +
                        (tokens.empty() ? "" : ": " + tokens);
        }
        errors.push_back(e);
    }
    return errors;
}

}  // namespace kelmask
