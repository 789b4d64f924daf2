// Quoted-token parser for operand lists such as "A, \"b c\",D".
//
// A token beginning with a double quote keeps its quotes and its case, and
// separators inside the quotes do not end it; any other token is
// upper-cased. A backslash makes the next character literal. Tokens longer
// than the caller's room are cut to fit; parsing still goes on to the
// separator, so the returned position is always right.
#include "kel/common.h"

namespace kel {

namespace {

constexpr kel_utf16 kQuote = u'"';
constexpr kel_utf16 kBackslash = u'\\';
constexpr kel_utf16 kSpace = u' ';

constexpr int32_t kLastToken = -1;
constexpr int32_t kNothingLeft = -2;
constexpr int32_t kMisplacedQuote = -3;

// Bounded token writer: keeps what fits, counts what was kept.
struct TokenSink {
    kel_utf16 *token;
    int32_t room;     // units, terminator included
    int32_t length = 0;
    int32_t kept = 0; // length that trailing-space removal never goes below

    void Put(kel_utf16 c, bool literal) {
        if (token != nullptr && length + 1 < room) {
            token[length++] = c;
            if (literal) kept = length;
        }
    }
    void Finish(int32_t *tokenLength) {
        if (token != nullptr && room > 0) token[length] = 0;
        if (tokenLength != nullptr) *tokenLength = length;
    }
};

}  // namespace

int32_t ParseQuotedToken(const kel_utf16 *text, kel_utf16 *token, int32_t tokenRoom,
                         int32_t *tokenLength, kel_utf16 separator, int32_t start) {
    TokenSink sink{token, tokenRoom};
    if (text == nullptr || start < 0 || static_cast<size_t>(start) > WLen(text)) {
        sink.Finish(tokenLength);
        return kNothingLeft;
    }
    int32_t pos = start;
    while (text[pos] == kSpace) ++pos;
    if (text[pos] == 0) {
        sink.Finish(tokenLength);
        return kNothingLeft;
    }

    const bool quoted = text[pos] == kQuote;
    bool insideQuotes = quoted;
    bool closed = false;  // closing quote seen: the rest up to the separator is dropped
    int32_t result = kLastToken;
    if (quoted) {
        sink.Put(kQuote, true);
        ++pos;
    }
    while (text[pos] != 0) {
        const kel_utf16 c = text[pos];
        if (c == kBackslash) {
            ++pos;
            if (text[pos] == 0) break;
            if (!closed) sink.Put(text[pos], true);
            ++pos;
            continue;
        }
        if (c == kQuote) {
            if (!insideQuotes) {
                result = kMisplacedQuote;
                break;
            }
            sink.Put(kQuote, true);
            insideQuotes = false;
            closed = true;
            ++pos;
            continue;
        }
        if (c == separator && !insideQuotes) {
            result = pos + 1;
            break;
        }
        if (!closed) sink.Put(c, false);
        ++pos;
    }

    if (!closed) {
        while (sink.length > sink.kept && sink.token[sink.length - 1] == kSpace) --sink.length;
    }
    if (!quoted && sink.token != nullptr) {
        for (int32_t i = 0; i < sink.length; ++i) sink.token[i] = ToUpperW(sink.token[i]);
    }
    sink.Finish(tokenLength);
    return result;
}

}  // namespace kel
