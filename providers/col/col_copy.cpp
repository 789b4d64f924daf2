// ProcessCopy: the copy parameter, a list of items (start,length) or
// (start,length,"literal"), optionally enclosed in one more pair of
// parentheses. Spans keep their characters, or take the literal.
#include <cstdint>
#include <cstdlib>

#include "col_state.h"
#include "kel/common.h"

namespace kel::col {
namespace {

constexpr const char *kFunction = "ProcessCopy";
// The largest work buffer an instance can have (the largest fixed length).
// A copy item reaching beyond it could never fit any row, so it is refused
// here, which also bounds the literal buffer.
constexpr int64_t kLargestWorkSize = 32767;

int32_t Refuse(ControlBlock *cb, int32_t code) {
    Report(cb, 0, code, kFunction, "Invalid input copy parameter");
    return code;
}

// Reads a decimal number at *pos (spaces and a sign may precede it) and
// moves *pos past it. False when there is no digit or it exceeds 32 bits.
bool ReadNumber(const kel_utf16 *text, size_t *pos, int64_t *value) {
    size_t p = *pos;
    while (text[p] == u' ') ++p;
    bool negative = false;
    if (text[p] == u'+' || text[p] == u'-') negative = text[p++] == u'-';
    if (text[p] < u'0' || text[p] > u'9') return false;
    int64_t v = 0;
    for (; text[p] >= u'0' && text[p] <= u'9'; ++p) {
        v = 10 * v + (text[p] - u'0');
        if (v > INT32_MAX) return false;
    }
    *value = negative ? -v : v;
    *pos = p;
    return true;
}

size_t Find(const kel_utf16 *text, size_t from, kel_utf16 a, kel_utf16 b = 0) {
    size_t p = from;
    while (text[p] && text[p] != a && (b == 0 || text[p] != b)) ++p;
    return p;  // at the terminator when not found
}

struct Parsed {
    size_t literalAt;  // position after the opening quote, or 0: no literal
};

// Reads the items' starts and lengths; literalAt of each item notes where
// its literal begins.
int32_t ReadItems(ControlBlock *cb, ColState *st, const kel_utf16 *text, Parsed *parsed) {
    // The first item begins at a second "(" that follows the first one before
    // any comma (a list enclosed in parentheses), otherwise at the text's start.
    size_t pos = 0;
    const size_t first = Find(text, 0, u'(');
    if (text[first]) {
        const size_t afterFirst = Find(text, first + 1, u'(', u',');
        if (text[afterFirst] == u'(') pos = afterFirst;
    }
    int64_t previousEnd = 0;
    int16_t count = 0;
    while (true) {
        int64_t start = 0, length = 0;
        size_t p = pos + 1;
        if (text[pos] != u'(' || !ReadNumber(text, &p, &start) || start < 1)
            return Refuse(cb, KEL_COL_ERR_COPY_START);
        while (text[p] == u' ') ++p;
        if (text[p] != u',') return Refuse(cb, KEL_COL_ERR_COPY_COMMA);
        const size_t comma = p++;
        if (!ReadNumber(text, &p, &length) || length < 1) return Refuse(cb, KEL_COL_ERR_COPY_LENGTH);
        if (start - 1 < previousEnd) return Refuse(cb, KEL_COL_ERR_COPY_ORDER);
        previousEnd = start - 1 + length;
        CopyItem &item = st->copyItems[count];
        item.start = static_cast<int32_t>(start - 1);
        item.length = static_cast<int32_t>(length);
        parsed[count].literalAt = 0;
        size_t mark = Find(text, comma + 1, u'"', u')');
        if (text[mark] == u'"') {
            parsed[count].literalAt = mark + 1;
            mark = Find(text, mark + 1, u'"');  // the closing quote: quotes are paired
        }
        ++count;
        if (!text[mark]) break;
        size_t next = Find(text, mark + 1, u'(');
        if (!text[next]) break;
        pos = next;
    }
    st->copyCount = count;
    if (previousEnd > kLargestWorkSize) {
        Report(cb, 0, KEL_COL_ERR_COPY_BEYOND_WORK, kFunction, "Invalid input copy parameter");
        return KEL_COL_ERR_COPY_BEYOND_WORK;
    }
    return 0;
}

int32_t ReadLiterals(ControlBlock *cb, ColState *st, const kel_utf16 *text, const Parsed *parsed) {
    size_t units = 0;
    for (int16_t i = 0; i < st->copyCount; ++i)
        units += static_cast<size_t>(st->copyItems[i].length) + 1;
    st->literals = static_cast<kel_utf16 *>(calloc(units, sizeof(kel_utf16)));
    if (!st->literals) {
        Report(cb, 0, KEL_COL_ERR_ALLOC, kFunction, "Mem Alloc failed for Literal string", nullptr,
               0, VRAX_TRACE_ERROR, -1);
        return KEL_COL_ERR_ALLOC;
    }
    kel_utf16 *out = st->literals;
    for (int16_t i = 0; i < st->copyCount; ++i) {
        if (parsed[i].literalAt == 0) continue;
        CopyItem &item = st->copyItems[i];
        const kel_utf16 *lit = text + parsed[i].literalAt;
        int32_t n = 0;
        while (lit[n] && lit[n] != u'"') ++n;
        if (n == 0) return Refuse(cb, KEL_COL_ERR_COPY_EMPTY_LITERAL);
        if (n > item.length) return Refuse(cb, KEL_COL_ERR_COPY_LONG_LITERAL);
        // A shorter literal is repeated from its beginning up to the length.
        for (int32_t k = 0; k < item.length; ++k) out[k] = lit[k % n];
        out[item.length] = 0;
        item.literal = out;
        out += item.length + 1;
    }
    return 0;
}

}  // namespace

int32_t ProcessCopy(ControlBlock *cb, ColState *st, const kel_utf16 *text) {
    static const kel_utf16 kEmpty[1] = {0};
    if (!text) text = kEmpty;
    int32_t groups = 0, commas = 0, quotes = 0, balance = 0;
    for (const kel_utf16 *p = text; *p; ++p) {
        if (*p == u'(') ++groups, ++balance;
        if (*p == u')') --balance;
        if (*p == u',') ++commas;
        if (*p == u'"') ++quotes;
    }
    if (balance != 0) return Refuse(cb, KEL_COL_ERR_COPY_PARENS);
    if (commas < groups) return Refuse(cb, KEL_COL_ERR_COPY_COMMA);
    if (quotes % 2 != 0) return Refuse(cb, KEL_COL_ERR_COPY_QUOTES);

    const size_t items = groups > 0 ? static_cast<size_t>(groups) : 1;
    st->copyItems = static_cast<CopyItem *>(calloc(items, sizeof(CopyItem)));
    Parsed *parsed = static_cast<Parsed *>(calloc(items, sizeof(Parsed)));
    if (!st->copyItems || !parsed) {
        free(parsed);
        Report(cb, 0, KEL_COL_ERR_ALLOC, kFunction, "Mem Alloc failed for Provider Control Block");
        return KEL_COL_ERR_ALLOC;
    }
    int32_t rc = ReadItems(cb, st, text, parsed);
    if (rc == 0 && quotes > 0) rc = ReadLiterals(cb, st, text, parsed);
    free(parsed);
    return rc;
}

}  // namespace kel::col
