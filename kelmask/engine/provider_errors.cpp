#include "provider_errors.h"

#include "kel_host.hpp"
#include "operand_names.h"
#include "report.h"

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
    // Values of the data are formatted as kelmask shows them, in the message too.
    auto shown = [](int32_t id, const std::string &text) { return IsValueToken(id) ? ShownValue(text) : text; };
    std::vector<ProviderError> errors;
    for (const kel::host::Error &entry : kel::host::drainErrors(token, nullptr, shown)) {
        ProviderError e;
        e.code = entry.code;
        e.row = entry.row;
        e.column = entry.columnName;
        e.columnIndex = entry.column;
        if (entry.formatRc == 0 && !entry.message.empty()) {
            e.message = entry.message;
        } else {
            std::string tokens;
            for (const kel::host::Error::Token &t : entry.tokens)
                tokens += (tokens.empty() ? "" : ", ") + TokenIdName(t.id) + "=" + (t.hasText ? t.text : "(none)");
            // -1 is the data conversion service's failure, which some
            // providers pass on as their row's code: say what it means.
            const char *what = e.code == -1 ? " (the value could not be converted to or from the column's type)"
                                            : " (no catalogue entry)";
            e.message = "error " + std::to_string(e.code) + what + (tokens.empty() ? "" : ": " + tokens);
        }
        errors.push_back(std::move(e));
    }
    return errors;
}

}  // namespace kelmask
