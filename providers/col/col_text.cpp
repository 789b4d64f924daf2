// Text transform: the pre-pass of the character set, the fixed length, and
// the walk that rewrites the text group by group (runs of up to four digits
// or letters), keeping every other character and the copy spans in place.
//
// Letters are the ASCII letters. Other characters, whatever their case
// mappings in the process's locale, are never letters: the result must not
// depend on the locale, and currency signs and other symbols keep their place.
//
// The walk is one template over the character unit: UTF-16 work text, or
// the bytes of a text of ASCII characters only, which need no UTF-16 form.
//
// On free text, words and spaces come in lengths nothing can predict, and a
// mispredicted branch costs as much as the work of a whole group. So groups
// are not found character by character: the classes of a block of
// characters are computed first (compares that run many characters at a
// time), with the end of the text and the copy spans marked as stops, and
// the shape of a group (its length, where its run starts, the run's length
// and lane) is read from a table keyed by the classes of its four
// characters. Only the run itself is then rewritten by its lane and length.
//
// Short narrow values that only the walk changes (plain text mode, no
// character set, fixed length or copy spans) are masked straight into their
// target: the source is read, never written, and the runs are stored over
// the target's copy of it, so no block refills and no work buffer.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "col_state.h"
#include "col_tables.h"

namespace kel::col {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a shape key reads four codes as one word, low first");

enum Code : uint8_t { kOther = 0, kDigit = 1, kLetter = 2, kStop = 3 };

inline uint32_t UnitValue(char c) { return static_cast<unsigned char>(c); }
inline uint32_t UnitValue(kel_utf16 c) { return c; }
template <typename Unit>
bool IsCapital(Unit c) { return (UnitValue(c) & 0x60) == 0x40; }
uint32_t AsciiLower(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
uint32_t AsciiUpper(uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// v mod n for 0 <= v < 2n.
inline int Wrap(int v, int n) { return v >= n ? v - n : v; }

// A group starts where the previous one ended and holds at most four
// characters, up to a stop: characters other than digits and letters, then
// the run of digits or letters that follows them, up to another class.
struct GroupShape {
    uint8_t length;  // 0: at a stop
    uint8_t runAt;
    uint8_t runLength;  // 0: no run
    uint8_t lane;       // 0 digits, 1 letters
    uint16_t step;      // bytes from a state's first run step to the run's (lane and length)
    uint16_t unused;
    uint32_t runMask;   // the run's units in a word of four from its start
    uint32_t fold;      // letters: the bit of each unit that makes a letter small
};

constexpr std::array<GroupShape, 256> MakeShapes() {
    std::array<GroupShape, 256> shapes{};
    for (int key = 0; key < 256; ++key) {
        int i = 0, runAt = -1, runCode = kOther;
        for (; i < 4; ++i) {
            const int code = (key >> (2 * i)) & 3;
            if (code == kStop) break;
            if (runAt >= 0) {
                if (code != runCode) break;
                continue;
            }
            if (code == kOther) continue;
            runAt = i;
            runCode = code;
        }
        const int runLength = runAt < 0 ? 0 : i - runAt;
        shapes[key] = GroupShape{static_cast<uint8_t>(i), static_cast<uint8_t>(runAt < 0 ? 0 : runAt),
                                 static_cast<uint8_t>(runLength),
                                 static_cast<uint8_t>(runCode == kLetter),
                                 static_cast<uint16_t>(sizeof(RunStep) * ((runCode == kLetter ? kRunStates * 5 : 0) + runLength)),
                                 0,
                                 static_cast<uint32_t>((uint64_t{1} << (8 * runLength)) - 1),
                                 runCode == kLetter ? 0x20202020u : 0u};
    }
    return shapes;
}
constexpr std::array<GroupShape, 256> kShapes = MakeShapes();

// The lengths of kShapes on their own: a walk steps from one group to the
// next with a load of its key and one of this (fewer steps than through the
// shape's address, and this chain is what bounds the walk).
constexpr std::array<uint8_t, 256> MakeGroupLengths() {
    std::array<uint8_t, 256> lengths{};
    for (int key = 0; key < 256; ++key) lengths[key] = kShapes[key].length;
    return lengths;
}
constexpr std::array<uint8_t, 256> kGroupLengths = MakeGroupLengths();

// The key of kShapes from the codes of four characters, one a byte: each
// code lands in its two bits of the top byte, and no carry reaches it.
inline uint32_t ShapeKey(const uint8_t *codes) {
    uint32_t w;
    memcpy(&w, codes, sizeof w);
    return (w * 0x01041040u) >> 24;
}

// The code of one character: compares in the unit's own width rather than
// a table, so that the compiler runs them many characters at a time.
template <typename U>
inline uint8_t CodeOf(U c) {
    const U digit = static_cast<U>(c - U{'0'}) < U{10};
    const U letter = static_cast<U>((c | U{0x20}) - U{'a'}) < U{26};
    return static_cast<uint8_t>(digit | (letter << 1));
}

// The codes of count characters.
template <typename Unit>
void Classify(const Unit *__restrict in, uint8_t *__restrict code, int32_t count) {
    for (int32_t i = 0; i < count; ++i) code[i] = CodeOf(static_cast<std::make_unsigned_t<Unit>>(in[i]));
}

// The same on narrow text, keeping a copy of the characters.
inline void CopyClassify(const char *__restrict in, char *__restrict copy, uint8_t *__restrict code,
                         int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        copy[i] = in[i];
        code[i] = CodeOf(static_cast<uint8_t>(in[i]));
    }
}

// Classes are read this many characters at a time (and three more, for the
// group that starts at the block's last character).
constexpr int32_t kBlock = 64;
static_assert(kBlock <= kRingRuns, "the running indexes are reduced once a block");
// Narrow text copies and classifies a whole number of 16-byte vectors, at
// least a block and the word or codes read from its last character.
constexpr int32_t kNarrowBlock = kBlock + 16;

// The running values of one value's transform and the rewriting of a run.
// A walk keeps them in a local whose address never escapes, so that they
// stay in registers although the text's stores could, for the compiler,
// reach anything a character pointer can.
// Plain text mode has no guarded first run: kNumeric leaves its checks out.
template <typename Unit, bool kNumeric>
struct Rewriter {
    const ColState *st;
    Unit *text;
    int D, L, r6, r24, t;
    bool first;     // until the first run of three or four is transformed

    bool Guarded() const { return kNumeric && first; }

    // The image of digit d at the running index plus k; the first digit of
    // a number never becomes 0: it takes the image of 0 instead.
    uint32_t MapDigit(int k, uint32_t d, bool zeroGuard) const {
        const uint8_t *ring = st->rings + D + k + 9;
        const uint32_t out = ring[-static_cast<int>(d)];
        return zeroGuard && out == '0' ? ring[0] : out;
    }
    // The image of letter ch at the running index plus k, in the case of
    // the letter caseOf.
    uint32_t MapLetter(int k, uint32_t ch, uint32_t caseOf) const {
        const uint32_t out = st->rings[kDigitRing + L + k + 25 - static_cast<int>((ch | 0x20) - 'a')];
        return out - ((caseOf & 0x20) ^ 0x20);
    }

    const uint8_t *Arrangement(int m) {
        if (Guarded()) return kArrangementTable[5];  // in place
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

    // Runs of one or two characters, and of three or four arranged; the
    // index offsets of the characters of a long run are 0, step, 2 steps
    // + 1 and 3 steps + 3.
    void DigitRun(Unit *s, int m) {
        const int c = st->digitStep;
        uint32_t d[4];
        for (int q = 0; q < m; ++q) d[q] = UnitValue(s[q]) & 0x0F;
        if (m == 1) {
            s[0] = static_cast<Unit>(MapDigit(0, d[0], false));
            D = Wrap(D + c + t, 10);
            return;
        }
        if (m == 2) {
            const bool guard = Guarded();
            const uint32_t o0 = MapDigit(0, d[0], guard);
            const uint32_t o1 = MapDigit(c + t + 1, d[1], false);
            D = (D + 2 * c + 2 * t + 1) % 10;
            s[0] = static_cast<Unit>(guard ? o0 : o1);
            s[1] = static_cast<Unit>(guard ? o1 : o0);
            return;
        }
        const bool guard = Guarded();
        const uint8_t *row = Arrangement(m);
        for (int q = 0, k = 0; q < m; k += c + q, ++q)
            s[row[q]] = static_cast<Unit>(MapDigit(k, d[q], guard && q == 0));
        D = (D + m * c + m * (m - 1) / 2 + c + t) % 10;
        AfterLongRun();
    }

    void LetterRun(Unit *s, int m) {
        const int e = st->letterStep;
        uint32_t ch[4];
        for (int q = 0; q < m; ++q) ch[q] = UnitValue(s[q]);
        if (m == 1) {
            s[0] = static_cast<Unit>(MapLetter(0, ch[0], ch[0]));
            L = Wrap(L + e + t, 26);
            return;
        }
        if (m == 2) {  // swapped; each position keeps its case
            s[0] = static_cast<Unit>(MapLetter(0, ch[1], ch[0]));
            s[1] = static_cast<Unit>(MapLetter(e + t + 1, ch[0], ch[1]));
            L = (L + 2 * e + 2 * t + 1) % 26;
            return;
        }
        const uint8_t *row = Arrangement(m);
        for (int q = 0, k = 0; q < m; k += e + q, ++q)
            s[row[q]] = static_cast<Unit>(MapLetter(k, ch[q], ch[row[q]]));
        L = (L + m * e + m * (m - 1) / 2 + e + t) % 26;
        AfterLongRun();
    }

    // Rewrites the run of m (0 to 4) characters of the lane at text[at].
    void Run(int32_t at, int m, int lane) {
        if (m == 0) return;
        if (lane)
            LetterRun(text + at, m);
        else
            DigitRun(text + at, m);
    }
};

// The rewriting of runs in plain text mode on narrow text, one code path for
// every length and lane: the run of a group from text[at]. The four
// characters from there are read as one word from `source`, which holds
// them and is not written (reading the text itself would wait on the
// previous run's store, which covers them). Their ring indexes are worked
// out together in that word, with the offsets, the arrangement and the
// index's advance from the state's run step, and the images are put
// together in a word stored over the run, the characters past it written
// back as they were (a word is stored only when the buffer has room for it).
struct UniformRewriter {
    // Each lane's ring from its running index on: the running indexes grow
    // unreduced (see kRingRuns) until Reduce. (First: a lane's pointer is
    // found by the lane alone.)
    const uint8_t *lane[2];
    // The arrangement state's first RunStep: each step says where the next
    // state's is from there, so the loop needs no base address.
    const char *state;
    const ColState *st;
    char *text;

    UniformRewriter(const ColState *s, char *t)
        : lane{s->rings + s->digitIndex, s->rings + kDigitRing + s->letterIndex},
          state(reinterpret_cast<const char *>(s->runSteps)), st(s), text(t) {}

    void Reduce() {
        lane[0] = st->rings + (lane[0] - st->rings) % 10;
        lane[1] = st->rings + kDigitRing + (lane[1] - st->rings - kDigitRing) % 26;
    }

    // The run of the group `shape` whose four characters from the run's
    // start are `in` (in memory order, low first): the word of their images
    // over the run and the characters past it as they were. Advances the
    // lane's index and the arrangement state.
    uint32_t Image(const GroupShape &shape, uint32_t in) {
        const RunStep &step =
            *reinterpret_cast<const RunStep *>(state + shape.step);
        // Ring index of each character past the lane's running index: 9 -
        // digit, or 25 - the letter's number (0x39 or 0x7A less the code, in
        // small letters), plus the character's offset. No unit of the run
        // borrows from another; units past it are cleared, so that they
        // read inside the ring.
        const uint32_t runMask = shape.runMask;
        const uint32_t index4 = (step.add - (in | shape.fold)) & runMask;
        const uint8_t *ring = lane[shape.lane];
        uint32_t out = ring[index4 & 0xFF] * step.place[0];
        out |= ring[(index4 >> 8) & 0xFF] * step.place[1];
        out |= ring[(index4 >> 16) & 0xFF] * step.place[2];
        out |= ring[index4 >> 24] * step.place[3];
        // Letters take the case of the character they replace.
        out ^= ~in & shape.fold;
        lane[shape.lane] = ring + step.advance;
        state += step.next;
        return ((out ^ in) & runMask) ^ in;
    }

    // Stores the run's image at text[at]: the whole word when at <= lastWord,
    // else the run's characters only.
    void Store(int32_t at, const GroupShape &shape, uint32_t word, int32_t lastWord) {
        char *s = text + at;
        if (at <= lastWord) [[likely]] {
            memcpy(s, &word, sizeof word);
        } else {
            for (int q = 0; q < shape.runLength; ++q) s[q] = static_cast<char>(word >> (8 * q));
        }
    }

    // The run of the group `shape` at text[at], its four characters read
    // from `source`.
    void Rewrite(int32_t at, const GroupShape &shape, int32_t lastWord, const char *source) {
        uint32_t in;
        memcpy(&in, source, sizeof in);
        Store(at, shape, Image(shape, in), lastWord);
    }
};

template <typename Unit>
struct Walk {
    const ColState *st;
    Unit *text;
    int32_t len;
    int32_t room;   // units of the buffer, which a run's word may be read from
    bool numeric;   // numeric text mode
    bool leading;   // numeric: before the first digit that is not a leading zero
    int32_t exponentAt;
    const CopyItem *items;
    int16_t count;
    int16_t next;   // the first copy item not reached yet
    uint8_t codes[kNarrowBlock];  // of the characters from a block's start on
    // Narrow text: a copy of the units from a block's start on (those past
    // the buffer's end are 0), with room for the word a group at the block's
    // end reads.
    Unit units[sizeof(Unit) == 1 ? kNarrowBlock : 1];

    Walk(const ColState *s, Unit *x, int32_t n, int32_t capacity, bool numericMode)
        : st(s), text(x), len(n), room(capacity), numeric(numericMode), leading(numericMode), exponentAt(-1),
          items(s->copyItems), count(s->copyItems ? s->copyCount : 0), next(0) {}

    // Codes of the characters from `from` on; the end of the text and the
    // copy spans are stops.
    void Fill(int32_t from) {
        // A group reads four codes from a position before the text's end:
        // the codes up to four past it, or up to the block's end, are set.
        const int32_t n = std::min(kBlock + 4, len - from + 4);
        const int32_t chars = std::min(len - from, n);
        if constexpr (sizeof(Unit) == 1) {
            // Narrow text: the block is copied and classified in whole
            // 16-byte vectors, with no character-by-character tail (at the
            // buffer's end, the units past it are 0). Two fixed sizes, so
            // that no loop runs a count that varies from value to value:
            // enough for a short text (its characters and the four codes
            // after them), or a whole block.
            constexpr int32_t kShort = 48;
            const int32_t vectors = chars + 4 <= kShort ? kShort : kNarrowBlock;
            if (room - from >= kNarrowBlock) {
                if (vectors == kShort)
                    CopyClassify(text + from, units, codes, kShort);
                else
                    CopyClassify(text + from, units, codes, kNarrowBlock);
            } else {
                memcpy(units, text + from, static_cast<size_t>(room - from));
                memset(units + (room - from), 0, static_cast<size_t>(kNarrowBlock - (room - from)));
                Classify(units, codes, vectors);
            }
            memset(codes + chars, kStop, 4);
        } else {
            Classify(text + from, codes, chars);
            for (int32_t i = chars; i < n; ++i) codes[i] = kStop;
        }
        for (int16_t k = next; k < count && items[k].start < from + n; ++k) {
            const int32_t a = std::max(items[k].start, from);
            const int32_t b = std::min(items[k].start + items[k].length, from + n);
            for (int32_t j = a; j < b; ++j) codes[j - from] = kStop;
        }
    }

    // A group of numeric text mode: leading zeros and one exponent letter
    // (the first e or E) are passed over, any other letter ends the mode.
    // Returns its length, or -1 when numeric text mode must start again as
    // plain text.
    int32_t NumberGroup(Rewriter<Unit, true> &r, int32_t p, const uint8_t *code) {
        int k = 0, runAt = -1;
        uint8_t runCode = kOther;
        for (; k < 4 && code[k] != kStop; ++k) {
            if (runAt >= 0) {
                if (code[k] != runCode) break;  // another class, or a passed-over character
                continue;
            }
            const uint32_t ch = UnitValue(text[p + k]);
            const bool exponent = code[k] == kLetter && (ch | 0x20) == 'e' && exponentAt < 0;
            const uint32_t lower = AsciiLower(ch);
            if (!exponent && lower >= 0x61 && lower <= 0xA9) return -1;
            if (exponent) {
                exponentAt = p + k;
                r.Run(p + k, 1, 1);
                return k + 1;
            }
            if (leading && ch == '0' && p + k + 1 < len) continue;  // leading zero
            if (code[k] == kOther) continue;
            if (code[k] == kDigit) leading = false;
            runAt = k;
            runCode = code[k];
        }
        if (runAt >= 0) r.Run(p + runAt, k - runAt, runCode == kLetter);
        return k;
    }

    // The copy item at p: its literal, if any, is written; returns where the
    // walk goes on. Kept out of the walk's loop, which it rarely runs, so
    // that the loop's running values have the registers.
    [[gnu::noinline]] int32_t Copy(int32_t p) {
        while (next < count && items[next].start < p) ++next;
        const CopyItem &item = items[next++];
        if (item.literal) {
            const int32_t n = std::min(item.length, len - p);
            for (int32_t k = 0; k < n; ++k) text[p + k] = static_cast<Unit>(item.literal[k]);
        }
        return p + item.length;
    }

    // Walks the text; false when numeric text mode must start again.
    bool Run() { return numeric ? Walked<true>() : Walked<false>(); }

    template <bool kNumeric>
    bool Walked() {
        Rewriter<Unit, kNumeric> r{st, text, st->digitIndex, st->letterIndex, st->rowIndex6,
                                   st->rowIndex24, 0, true};
        UniformRewriter u(st, reinterpret_cast<char *>(text));  // narrow plain text only
        const int32_t length = len;
        Fill(0);
        int32_t p = 0, from = 0;
        while (p < length) {
            if (p - from >= kBlock) {
                Fill(p);
                from = p;
                u.Reduce();  // fewer than kRingRuns runs a block
            }
            const uint8_t *code = codes + (p - from);
            int32_t g;
            if constexpr (kNumeric) {
                g = NumberGroup(r, p, code);
                if (g < 0) return false;
            } else {
                const GroupShape shape = kShapes[ShapeKey(code)];
                g = shape.length;
                if constexpr (sizeof(Unit) == 1) {
                    if (g != 0) u.Rewrite(p + shape.runAt, shape, room - 4, units + (p - from) + shape.runAt);
                } else {
                    if (g != 0) r.Run(p + shape.runAt, shape.runLength, shape.lane);
                }
            }
            p = g == 0 ? Copy(p) : p + g;
        }
        if (exponentAt >= 0) text[exponentAt] = IsCapital(text[exponentAt]) ? 'E' : 'e';
        return true;
    }
};

// The codes of 16 characters at once, as CodeOf gives them. A range test
// lo <= c < lo + n is a signed compare once lo is moved to -128.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Signed16 = int8_t __attribute__((vector_size(16)));
inline Bytes16 CodesOf(Bytes16 c) {
    const auto below = [](Bytes16 v, uint8_t lo, int n) {
        const Signed16 moved = std::bit_cast<Signed16>(static_cast<Bytes16>(v + static_cast<uint8_t>(0x80 - lo)));
        return std::bit_cast<Bytes16>(moved < static_cast<int8_t>(-128 + n));
    };
    const Bytes16 digit = below(c, '0', 10);
    const Bytes16 letter = below(c | 0x20, 'a', 26);
    return (digit & uint8_t{kDigit}) | (letter & uint8_t{kLetter});
}

// The first `end` (16 to 16 * kVectors) characters from `in`, read as a
// fixed number of vectors, the last ones overlapping so that they end at
// `end`: nothing past it is read, and no loop count that free text makes
// unpredictable. When they are all ASCII, their codes go to `codes`, the
// characters to `copy` and the last 16 of them to `last`; else nothing is
// written and the answer is false.
template <int kVectors>
inline bool ClassifyWithin(const char *in, int32_t end, uint8_t *codes, char *copy, char *last) {
    Bytes16 c[kVectors];
    int32_t at[kVectors];
    Bytes16 high = {};
    for (int k = 0; k < kVectors; ++k) {
        at[k] = std::min(16 * k, end - 16);
        memcpy(&c[k], in + at[k], sizeof c[k]);
        high |= c[k];
    }
    uint64_t halves[2];
    memcpy(halves, &high, sizeof halves);
    if (((halves[0] | halves[1]) & 0x8080808080808080u) != 0) return false;
    for (int k = 0; k < kVectors; ++k) {
        const Bytes16 code = CodesOf(c[k]);
        memcpy(codes + at[k], &code, sizeof code);
        memcpy(copy + at[k], &c[k], sizeof c[k]);
    }
    memcpy(last, &c[kVectors - 1], sizeof c[0]);
    return true;
}

// The shape key (ShapeKey) of every position below `length`, 16 at once:
// codes[q] + 4 codes[q + 1] + 16 codes[q + 2] + 64 codes[q + 3]. Reads
// codes up to 19 past the last multiple of 16 below `length`, and writes
// keys up to 15 past it.
inline void ShapeKeys(const uint8_t *codes, int32_t length, uint8_t *keys) {
    for (int32_t q = 0; q < length; q += 16) {
        Bytes16 c[4];
        for (int k = 0; k < 4; ++k) memcpy(&c[k], codes + q + k, sizeof c[k]);
        const Bytes16 key = c[0] + (c[1] << 2) + (c[2] << 4) + (c[3] << 6);
        memcpy(keys + q, &key, sizeof key);
    }
}

// Plain text mode on narrow text that only the walk changes: the groups'
// codes come from the source, which the walk never writes and reads no
// further than the text's end, and the runs are written over the
// destination's copy of it. No block refills, copy spans or numeric checks
// in the loop.
bool WalkNarrowInto(const ColState *st, const char *source, int32_t length, char *out) {
    static_assert(kDirectLength + 4 <= kNarrowBlock, "the codes of the text and the four after it");
    // The text's last 16 characters (all of it when shorter, then zeros),
    // with room past them: the last groups' words are read there.
    char last[16 + 4] = {};
    // (The codes past the text's end and its four stops are read as zeros.)
    uint8_t codes[kNarrowBlock + 16];
    uint8_t keys[kNarrowBlock + 16];
    static_assert(kDirectLength + 19 < kNarrowBlock + 16, "ShapeKeys reads and writes inside both");
    int32_t lastAt = 0;
    // Two fixed sizes, as a block's refill has, for the same reason.
    constexpr int32_t kShort = 48;
    if (length < 16) {
        memcpy(last, source, static_cast<size_t>(length));
        char padded[16];
        if (!ClassifyWithin<1>(last, 16, codes, padded, last)) return false;
        memcpy(out, source, static_cast<size_t>(length));
    } else {
        lastAt = length - 16;
        const bool ascii = length <= kShort ? ClassifyWithin<kShort / 16>(source, length, codes, out, last)
                                            : ClassifyWithin<kNarrowBlock / 16>(source, length, codes, out, last);
        if (!ascii) return false;
    }
    memset(codes + length, kStop, 4);
    memset(codes + length + 4, 0, 16);
    ShapeKeys(codes, length, keys);
    static_assert(kDirectLength <= kRingRuns, "a group, and at most one run, to a character");
    UniformRewriter u(st, out);
    const int32_t lastWord = length - 4;
    // A group's run starts at most three characters on: while that is at
    // lastWord at the latest, its word is read and stored whole. (Indexes
    // as wide as pointers: no widening on every group.)
    intptr_t p = 0;
    const intptr_t mainEnd = intptr_t{lastWord} - 3;
    while (p <= mainEnd) {
        const uint8_t key = keys[p];
        const GroupShape &shape = kShapes[key];
        const intptr_t at = p + shape.runAt;
        uint32_t in;
        memcpy(&in, source + at, sizeof in);
        const uint32_t word = u.Image(shape, in);
        memcpy(out + at, &word, sizeof word);
        p += kGroupLengths[key];
    }
    // The last groups (at most six characters from the end, so at least
    // ten into `last` when the text has 16 or more).
    while (p < length) {
        const GroupShape &shape = kShapes[keys[p]];
        const int32_t at = static_cast<int32_t>(p) + shape.runAt;
        u.Rewrite(at, shape, lastWord, last + (at - lastAt));
        p += shape.length;
    }
    return true;
}

template <typename Unit>
bool Removable(const ColState *st, Unit unit) {
    uint32_t c = UnitValue(unit);
    if (c < 32 || c >= 127) return false;
    if (st->flags & VRAX_COL_FLAG_UPPER) c = AsciiUpper(c);
    return (st->removeSet[(c - 32) / 8] & (0x80u >> (c % 8))) != 0;
}

// Drops the characters of the remove set; -1 when nothing was kept.
template <typename Unit>
int32_t PrePass(const ColState *st, Unit *text, int32_t length) {
    int32_t out = 0, spacesFrom = -1;
    for (int32_t i = 0; i < length; ++i) {
        const Unit c = text[i];
        if (c != ' ')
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
template <typename Unit>
int32_t FixLength(int32_t fixedLength, Unit *text, int32_t length) {
    if (length > fixedLength) return fixedLength;
    while (length > 0 && length < fixedLength) {
        const int32_t n = std::min(length, fixedLength - length);
        memmove(text + length, text, static_cast<size_t>(n) * sizeof(Unit));
        length += n;
    }
    return length;
}

template <typename Unit>
int32_t TransformUnits(const ColState *st, Unit *text, int32_t length, int32_t capacity) {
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
        Walk<Unit> walk(st, text, length, capacity, numeric);
        if (walk.Run()) break;
        // Start again in plain text mode over the text as it now stands.
        numeric = false;
    }
    text[length] = 0;
    return length;
}

}  // namespace

int32_t TransformText(const ColState *st, kel_utf16 *text, int32_t length, int32_t capacity) {
    return TransformUnits(st, text, length, capacity);
}

int32_t TransformText(const ColState *st, char *text, int32_t length, int32_t capacity) {
    return TransformUnits(st, text, length, capacity);
}

bool WalksOnly(const ColState *st) {
    return !(st->flags & (VRAX_COL_FLAG_NUMTEXT | VRAX_COL_FLAG_CHARSET)) && st->fixedLength <= 0 &&
           (!st->copyItems || st->copyCount <= 0);
}

bool TransformTextInto(const ColState *st, const char *source, int32_t length, char *out) {
    return WalkNarrowInto(st, source, length, out);
}

}  // namespace kel::col
