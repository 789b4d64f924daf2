// State of one column transform instance and the routines that share it.
#pragma once

#include <cstdint>

#include "kel/kit.h"

namespace kel::col {

using kit::Report;
using kit::Token;

// Work buffer: 8194 bytes, or the fixed length when that is larger.
inline constexpr int32_t kDefaultWorkSize = 8194;

// One item of the copy parameter: a span kept as it is, or overwritten by
// its literal (exactly `length` units and a terminating zero).
struct CopyItem {
    kel_utf16 *literal;
    int32_t start;   // 0-based position in the work text
    int32_t length;  // characters, at least 1
};

// Repeated digit and letter tables: the running index, the offset of a
// character in its run (up to 3 steps + 3) and 9 - digit or 25 - letter.
// Plain narrow text lets a lane's running index grow unreduced over up to
// kRingRuns runs (by less than its modulus each), so the rings repeat the
// tables that much further.
inline constexpr int kRingRuns = 76;
inline constexpr int kDigitRing = 9 + 9 * kRingRuns + 3 * 6 + 3 + 9 + 1;
inline constexpr int kLetterRing = 25 + 25 * kRingRuns + 3 * 16 + 3 + 25 + 1;

// How plain narrow text rewrites a run, by lane (0 digits, 1 letters), the
// arrangement state and the run's length (0..4), so that one lookup stands
// for the branches on the run's length, which free text makes unpredictable.
// The arrangement state counts the runs of three (modulo 6) and of four
// (modulo 24) rewritten so far, kRunStates in all; the running rows and the
// phase t follow from it.
inline constexpr int kRunStates = 6 * 24;
struct RunStep {
    // Of each character of the run, a byte: 0x39 (digits) or 0x7A (letters)
    // plus its index offset; less the character (in small letters), the
    // ring index past the lane's running index.
    uint32_t add;
    uint32_t place[4];  // the factor that moves each character's image to its place in a word (the arrangement)
    int16_t next;       // bytes from the state's first step to the first step of the state after the run
    uint8_t advance;    // of the lane's running index, reduced by its modulus
    uint8_t unused;
};
static_assert(sizeof(RunStep) * 2 * kRunStates * 5 <= 0xFFFF, "steps are found by 16-bit byte offsets");
static_assert(sizeof(RunStep) * kRunStates * 5 <= 0x7FFF, "states are stepped by signed 16-bit byte offsets");

// The ProviderControlBlock of the column transform provider.
struct ColState {
    uint64_t numericValue;       // binary mode: the value being transformed
    CopyItem *copyItems;
    kel_utf16 *literals;
    kel_utf16 *workText;         // allocated by the first text-mode Service call
    kel_utf16 *digitTable;       // -> digits
    kel_utf16 *letterTable;      // -> letters
    uint8_t *nibbleTable;        // -> nibbles
    int32_t workSize;            // bytes handed to the to-work conversion
    uint32_t seed;
    int32_t fixedLength;         // 0 none, -1 the text keeps its own length
    int16_t rowIndex6;
    int16_t stride6;
    int16_t rowIndex24;
    int16_t stride24;
    int16_t digitIndex;          // D
    int16_t digitStep;           // c
    int16_t letterIndex;         // L
    int16_t letterStep;          // e
    int16_t sourceType;
    int16_t copyCount;
    uint8_t flags;               // VRAX_COL_FLAG_*
    uint8_t removeSet[12];       // bit map of removable characters 32..127
    kel_utf16 digits[10];
    kel_utf16 letters[26];
    uint8_t nibbles[16];
    // Kept beside the fields above: the capacity of workText in units and the
    // conversions chosen by the source type (the column's own block is not
    // used, so a host-named library without ConvertBlocks works alike).
    int32_t workUnits;
    ConvertBlock convert;
    // Narrow character sources: their bytes are transformed as they are when
    // they hold ASCII characters only (narrowText has workUnits bytes);
    // readNarrow is null when every value goes through UTF-16.
    char *narrowText;
    KELConvertFn readNarrow;
    KELConvertFn writeNarrow;
    // Narrow values of ASCII characters of up to this many characters are
    // masked straight into their target: kDirectLength, or the column's
    // length when that is less, when they need nothing but the walk
    // (WalksOnly); else 0. Decided once a row set.
    int32_t directLength;
    // The digit and letter tables repeated (by the key schedule), so that
    // the index of a run's every character is read without reducing it.
    // The digit ring, then the letter ring from kDigitRing on: a run's lane
    // picks its ring by an offset rather than a branch.
    uint8_t rings[kDigitRing + kLetterRing];
    RunStep runSteps[2 * kRunStates * 5];  // [lane][state][run length]
};

// Releases everything the state owns, and the state.
void FreeState(ColState *st);

// Configuration.
int32_t ProcessOperands(ControlBlock *cb, InitBlock *ib, ColState *st);
int32_t ProcessCopy(ControlBlock *cb, ColState *st, const kel_utf16 *text);
int32_t ParseCharset(ControlBlock *cb, ColState *st, const kel_utf16 *text);
// Mixes a narrow seed text into st->seed.
void MixSeedText(uint32_t *seed, const char *text);
// Fills strides, indexes, steps and the digit, letter and nibble tables.
void RunKeySchedule(ColState *st);

// Transforms.
// Work text of `length` units in a buffer of `capacity` units; returns the
// masked text's length (never above capacity - 1; the text is terminated).
int32_t TransformText(const ColState *st, kel_utf16 *text, int32_t length, int32_t capacity);
// The same on narrow text of ASCII characters only (copy literals included):
// the same characters as its UTF-16 form gives.
int32_t TransformText(const ColState *st, char *text, int32_t length, int32_t capacity);
// Whether narrow text of ASCII characters only needs the walk: plain text
// mode, no character set, no fixed length and no copy spans. Its length
// then stays as it is.
bool WalksOnly(const ColState *st);
// Texts of at most this many characters can be transformed into another
// buffer.
inline constexpr int32_t kDirectLength = 76;
// For a state that WalksOnly: writes the masked form of the `length` (1 to
// kDirectLength) characters of `source` into out when they are all ASCII:
// exactly the characters TransformText gives, and nothing past them.
// Otherwise false, and nothing is written. `source` is read for `length`
// bytes only and is not written; it must not overlap out.
bool TransformTextInto(const ColState *st, const char *source, int32_t length, char *out);
// Transforms st->numericValue as a value of st->sourceType; false for a type
// binary mode does not handle.
bool TransformBinary(ColState *st);
// Bytes of a binary-mode value of the type, or 0 for a type it does not handle.
int32_t BinaryWidth(int16_t dataType);

int32_t ServiceRows(ControlBlock *cb, ColState *st, RowSet *rowSet);

}  // namespace kel::col
