// The text walk as it was before it was rewritten to be table-driven and
// branch-light: one character at a time, one branch per decision. Kept as
// the reference the rewritten walk must match for every key, every option
// and every text (col_walk_equivalence_test.cpp).
#pragma once

#include <algorithm>
#include <cstring>

#include "col_state.h"
#include "col_tables.h"

namespace coltest::previous {

using namespace kel::col;
namespace {

enum Class { kOther = 0, kDigit = 1, kLetter = 2 };

int LetterNo(kel_utf16 c) {
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'a' && c <= u'z') return c - u'a';
    return -1;
}
Class ClassOf(kel_utf16 c) {
    if (c >= u'0' && c <= u'9') return kDigit;
    return LetterNo(c) >= 0 ? kLetter : kOther;
}
bool IsCapital(kel_utf16 c) { return (c & 0x60) == 0x40; }
kel_utf16 AsciiLower(kel_utf16 c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }
kel_utf16 AsciiUpper(kel_utf16 c) { return c >= u'a' && c <= u'z' ? c - 32 : c; }

// v mod n for 0 <= v < 2n. The key schedule keeps every index below its
// modulus and every step below it too (digit steps 3-6, letter steps 9-16,
// strides 1-19), so one subtraction does: no division on the walk's chain.
inline int Wrap(int v, int n) { return v >= n ? v - n : v; }

// Running values of one value's transform, copied from the state.
struct Walk {
    const ColState *st;
    kel_utf16 *text;
    int32_t len;
    int D, L, r6, r24, t;
    bool first;     // until the first run of three or four is transformed
    bool numeric;   // numeric text mode
    bool leading;   // numeric: before the first digit that is not a leading zero
    int32_t exponentAt;

    Walk(const ColState *s, kel_utf16 *x, int32_t n, bool numericMode)
        : st(s), text(x), len(n), D(s->digitIndex), L(s->letterIndex), r6(s->rowIndex6),
          r24(s->rowIndex24), t(0), first(true), numeric(numericMode), leading(numericMode),
          exponentAt(-1) {}

    bool Guarded() const { return numeric && first; }

    kel_utf16 MapDigit(int d, bool zeroGuard) const {
        kel_utf16 out = st->digits[Wrap(D + 9 - d, 10)];
        // The first digit of a number never becomes 0: take the image of 0.
        if (zeroGuard && out == u'0') out = st->digits[Wrap(D + 9, 10)];
        return out;
    }
    kel_utf16 MapLetter(kel_utf16 ch, kel_utf16 caseOf) const {
        kel_utf16 out = st->letters[Wrap(L + 25 - LetterNo(ch), 26)];
        return IsCapital(caseOf) ? AsciiUpper(out) : out;
    }

    const uint8_t *Arrangement(int m) {
        static const uint8_t kIdentity[4] = {0, 1, 2, 3};
        if (Guarded()) return kIdentity;
        const uint8_t *row;
        if (m == 4) {
            row = kArrangementTable[r24];
            r24 = Wrap(r24 + st->stride24, 24);
        } else {
            row = kArrangementTable[r6];
            r6 = Wrap(r6 + st->stride6, 6);
        }
        return row;
    }
    void AfterLongRun() {
        t = Wrap(t + 1, 3);
        first = false;
    }

    void DigitRun(kel_utf16 *s, int m) {
        const int c = st->digitStep;
        int d[4];
        for (int q = 0; q < m; ++q) d[q] = s[q] & 0x0F;
        if (m == 1) {
            s[0] = MapDigit(d[0], false);
            D = Wrap(D + c + t, 10);
            return;
        }
        if (m == 2) {
            const bool guard = Guarded();
            const kel_utf16 o0 = MapDigit(d[0], guard);
            D = Wrap(D + c + t + 1, 10);
            const kel_utf16 o1 = MapDigit(d[1], false);
            D = Wrap(D + c + t, 10);
            s[0] = guard ? o0 : o1;
            s[1] = guard ? o1 : o0;
            return;
        }
        const bool guard = Guarded();
        const uint8_t *row = Arrangement(m);
        for (int q = 0; q < m; ++q) {
            const kel_utf16 o = MapDigit(d[q], guard && q == 0);
            D = Wrap(D + c + q, 10);
            s[row[q]] = o;
        }
        D = Wrap(D + c + t, 10);
        AfterLongRun();
    }

    void LetterRun(kel_utf16 *s, int m) {
        const int e = st->letterStep;
        kel_utf16 ch[4];
        for (int q = 0; q < m; ++q) ch[q] = s[q];
        if (m == 1) {
            s[0] = MapLetter(ch[0], ch[0]);
            L = Wrap(L + e + t, 26);
            return;
        }
        if (m == 2) {  // swapped; each position keeps its case
            s[0] = MapLetter(ch[1], ch[0]);
            L = Wrap(L + e + t + 1, 26);
            s[1] = MapLetter(ch[0], ch[1]);
            L = Wrap(L + e + t, 26);
            return;
        }
        const uint8_t *row = Arrangement(m);
        for (int q = 0; q < m; ++q) {
            const kel_utf16 o = MapLetter(ch[q], ch[row[q]]);
            L = Wrap(L + e + q, 26);
            s[row[q]] = o;
        }
        L = Wrap(L + e + t, 26);
        AfterLongRun();
    }

    // Takes and transforms the group at p within limit characters; returns
    // its length, or -1 when numeric text mode must start again as plain text.
    int32_t Group(int32_t p, int32_t limit) {
        const int32_t end = std::min(len, p + limit);
        int32_t i = p, runStart = -1;
        Class runClass = kOther;
        for (; i < end; ++i) {
            const kel_utf16 ch = text[i];
            const Class cls = ClassOf(ch);
            if (runStart >= 0) {
                if (cls != runClass) break;  // another class, or a passed-over character
                continue;
            }
            if (numeric) {
                const bool exponent = cls == kLetter && LetterNo(ch) == 4 && exponentAt < 0;
                const kel_utf16 lower = AsciiLower(ch);
                if (!exponent && lower >= 0x61 && lower <= 0xA9) return -1;
                if (exponent) {
                    exponentAt = i;
                    LetterRun(text + i, 1);
                    return i + 1 - p;
                }
                if (leading && ch == u'0' && i + 1 < len) continue;  // leading zero
            }
            if (cls == kOther) continue;
            if (cls == kDigit) leading = false;
            runStart = i;
            runClass = cls;
        }
        if (runStart >= 0) {
            if (runClass == kDigit)
                DigitRun(text + runStart, i - runStart);
            else
                LetterRun(text + runStart, i - runStart);
        }
        return i - p;
    }

    // Walks the text; false when numeric text mode must start again.
    bool Run() {
        const CopyItem *items = st->copyItems;
        const int16_t count = st->copyItems ? st->copyCount : 0;
        int16_t next = 0;
        int32_t p = 0;
        while (p < len) {
            while (next < count && items[next].start < p) ++next;
            if (next < count && items[next].start == p) {
                const CopyItem &item = items[next++];
                if (item.literal) {
                    const int32_t n = std::min(item.length, len - p);
                    memcpy(text + p, item.literal, static_cast<size_t>(n) * sizeof(kel_utf16));
                }
                p += item.length;
                continue;
            }
            int32_t limit = 4;
            if (next < count) limit = std::min(limit, items[next].start - p);
            const int32_t g = Group(p, limit);
            if (g < 0) return false;
            p += g;
        }
        if (exponentAt >= 0) text[exponentAt] = IsCapital(text[exponentAt]) ? u'E' : u'e';
        return true;
    }
};

bool Removable(const ColState *st, kel_utf16 c) {
    if (c < 32 || c >= 127) return false;
    if (st->flags & VRAX_COL_FLAG_UPPER) c = AsciiUpper(c);
    return (st->removeSet[(c - 32) / 8] & (0x80u >> (c % 8))) != 0;
}

// Drops the characters of the remove set; -1 when nothing was kept.
int32_t PrePass(const ColState *st, kel_utf16 *text, int32_t length) {
    int32_t out = 0, spacesFrom = -1;
    for (int32_t i = 0; i < length; ++i) {
        const kel_utf16 c = text[i];
        if (c != u' ')
            spacesFrom = -1;  // any other character, kept or dropped, ends a run of spaces
        else if (spacesFrom < 0)
            spacesFrom = out;
        if (!Removable(st, c)) text[out++] = c;
    }
    if (out == 0) return -1;
    if ((st->flags & VRAX_COL_FLAG_RTRIM) && spacesFrom >= 0) out = spacesFrom;
    return out;
}

// Cuts or fills the text up to the fixed length by repeating its beginning.
int32_t FixLength(int32_t fixedLength, kel_utf16 *text, int32_t length) {
    if (length > fixedLength) return fixedLength;
    while (length > 0 && length < fixedLength) {
        const int32_t n = std::min(length, fixedLength - length);
        memmove(text + length, text, static_cast<size_t>(n) * sizeof(kel_utf16));
        length += n;
    }
    return length;
}

}  // namespace

inline int32_t PreviousTransformText(const ColState *st, kel_utf16 *text, int32_t length, int32_t capacity) {
    bool numeric = (st->flags & VRAX_COL_FLAG_NUMTEXT) != 0;
    // The caller's buffer holds the fixed length; never go past it anyway.
    const int32_t fixedLength = std::min(st->fixedLength, capacity - 1);
    while (true) {
        if (st->flags & VRAX_COL_FLAG_CHARSET) {
            length = PrePass(st, text, length);
            if (length < 0) {
                text[0] = 0;
                return 0;
            }
        }
        if (fixedLength > 0) length = FixLength(fixedLength, text, length);
        Walk walk(st, text, length, numeric);
        if (walk.Run()) break;
        // Start again in plain text mode over the text as it now stands.
        numeric = false;
    }
    text[length] = 0;
    return length;
}

}  // namespace coltest::previous
