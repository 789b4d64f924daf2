// The credit card provider's state, its issuer table and its masking and
// generation routines.
#pragma once

#include <array>
#include <cstdint>

#include "VRAXOS.h"
#include "kel/kit.h"

namespace kel::ccn {

using kit::Report;

constexpr int kMinDigits = 13;
constexpr int kMaxDigits = 19;
// Card numbers are worked on as narrow digits. The work text takes more than
// the 19 digits of the longest card so that padded fixed-length columns and
// numbers with spaces around them convert, and over-long numbers reach the
// length check (4137) instead of failing as a conversion error.
constexpr int32_t kWorkRoom = 255;
// Room of a generated or masked result: 19 digits and a terminator.
constexpr int kResultRoom = 24;

// One row of the issuer table.
struct IssuerPrefix {
    char prefix[8];        // up to 7 narrow characters, zero-filled
    uint8_t exactLength;   // 1: the row matches only numbers of cardLength digits
    int16_t prefixLength;
    int16_t cardLength;
    uint32_t counter;      // next value for the counter digits; starts at 1
};

constexpr int kIssuerRows = 23;
extern const IssuerPrefix kIssuerTable[kIssuerRows];

// For every value of the first four digits: the first row whose prefix
// starts them, and the first such row without a length rule (kNoRow when
// there is none). Prefixes are four digits at most, so the first four
// digits decide the match. Built from kIssuerTable and checked against a
// scan of it at compile time (ccn_issuers.cpp).
constexpr uint8_t kNoRow = 0xFF;
struct IssuerIndex {
    uint8_t first[10000];
    uint8_t anyLength[10000];
};
extern const IssuerIndex kIssuerIndex;

// The first row of kIssuerTable whose prefix starts a card number of
// length digits (13..19) whose first four digits make first4 (0..9999), and
// whose length rule admits it; -1 when there is none. Inline: every masked
// value looks its issuer up.
constexpr int IssuerRowFor(int first4, int length) {
    const uint8_t first = kIssuerIndex.first[first4];
    if (first != kNoRow && kIssuerTable[first].exactLength != 0 &&
        kIssuerTable[first].cardLength == length) {
        return first;
    }
    const uint8_t any = kIssuerIndex.anyLength[first4];
    return any == kNoRow ? -1 : any;
}

// For every value of the first four digits, bit L - 13 set for each length
// L of 13 to 16 that the issuer IssuerRowFor finds for them admits (no
// issuer, or one of L digits): the lengths of the numbers the card mask may
// mask in words. One byte looked up instead of the index's two, and no
// branch on the issuer's length rule.
extern const std::array<uint8_t, 10000> kWordLengths;

// Issuer rows the random method chooses from.
constexpr int kRandomChoices = 18;
extern const int kRandomIssuerChoice[kRandomChoices];

// The provider's per-instance state (the ControlBlock's `provider`).
struct CcnState {
    int16_t flags;          // 0, VRAX_FLAG_CCN_RANDOM or VRAX_FLAG_CCN_ISSUER6
    VRAXMutex lock;         // guards the counters of `issuers`
    IssuerPrefix *issuers;  // this instance's copy of kIssuerTable
    // A narrow text column (types 1 to 3): its type and the toWork that
    // CheckColumn bound, under which the digits are read where they lie.
    int16_t textType;
    KELConvertFn textToWork;
};

// Binds the source column: fills its ConvertBlock with the narrow work-text
// conversions. 0, or the code recorded.
int32_t CheckColumn(ControlBlock *cb, ColumnDesc *column);
// Notes in the state whether the bound source column is narrow text.
void NoteTextColumn(const ColumnDesc *column, CcnState *state);

// Masks the trimmed digit text of length 13..19 into result (zero-terminated,
// same length). 0; -1 when the masking itself failed (not recorded); or a code
// already recorded.
int32_t MaskCCN(ControlBlock *cb, CcnState *state, int32_t row, const char *text, int length,
                char *result);

// Generates a valid card number of a randomly chosen issuer into result
// (zero-terminated) and stores its length. 0, -1, or a lock failure code.
int32_t RandomCCN(CcnState *state, char *result, int *length);

// One draw of the provider's random generator: 0 .. 32767.
int32_t Draw();

// Works the rows of one Service call (method MASK or RANDOM).
int32_t ServeRows(ControlBlock *cb, CcnState *state, uint16_t method, RowSet *rowSet);

}  // namespace kel::ccn
