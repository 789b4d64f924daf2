// Internal declarations of the credit card provider: its per-instance state,
// the issuer table, the masking and generation routines and error reporting.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "VRAXOS.h"
#include "kel/common.h"

extern "C" {
KEL_EXPORT int32_t Init(ControlBlock *cb, InitBlock *init);
KEL_EXPORT int32_t Service(uint16_t method, ControlBlock *cb, RowSet *rowSet);
KEL_EXPORT int32_t Terminate(ControlBlock *cb);
KEL_EXPORT int32_t GetDetails(DetailsRecord *record);
KEL_EXPORT int32_t GetErrorMsg(void);
KEL_EXPORT int32_t GetInfo(ControlBlock *cb, uint16_t request, void *buffer, uint32_t *size);
}

namespace ccn {

constexpr const char *kComponent = "CCN_SRVPRV";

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

// Issuer rows the random method chooses from.
constexpr int kRandomChoices = 18;
extern const int kRandomIssuerChoice[kRandomChoices];

// The provider's per-instance state (the ControlBlock's `provider`).
struct CcnControlBlock {
    int16_t flags;          // 0, VRAX_FLAG_CCN_RANDOM or VRAX_FLAG_CCN_ISSUER6
    VRAXMutex lock;         // guards the counters of `issuers`
    IssuerPrefix *issuers;  // this instance's copy of kIssuerTable
};

// One token of an error entry: the value, its data-type code and token id.
struct Token {
    const void *value;
    int16_t dataType;
    int32_t tokenId;
};

// Records an error entry with its tokens and writes the matching trace record
// (the source value never goes into the trace). traceText null: no user text.
void Report(ControlBlock *cb, int32_t row, int32_t code, int32_t msgType, const char *function,
            const char *traceText, std::initializer_list<Token> tokens = {});

// Binds the source column: fills its ConvertBlock with the narrow work-text
// conversions. 0, or the code recorded.
int32_t CheckColumn(ControlBlock *cb, ColumnDesc *column);

// Luhn check digit (0..9) of the first n digits.
int LuhnDigit(const char *digits, int n);

// Masks the trimmed digit text of length 13..19 into result (zero-terminated,
// same length). 0; -1 when the masking itself failed (not recorded); or a code
// already recorded.
int32_t MaskCCN(ControlBlock *cb, CcnControlBlock *block, int32_t row, const char *text,
                int length, char *result);

// Generates a valid card number of a randomly chosen issuer into result
// (zero-terminated) and stores its length. 0, -1, or a lock failure code.
int32_t RandomCCN(CcnControlBlock *block, char *result, int *length);

// One draw of the provider's random generator: 0 .. 32767.
int32_t Draw();

}  // namespace ccn
