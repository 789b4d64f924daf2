// Helpers every country of the national identifier provider uses: the
// tokens of its reports, binding the source column, the separator
// characters, and the pseudo-random draws of the random methods.
#pragma once

#include <cstdint>

#include "country.h"
#include "kel_provider.h"

namespace kel::nid {

using kit::Report;

// One token of a report: a value, its data-type code and the token id.
using Tok = kit::Token;

inline Tok TokCountry(const Country &c) { return {c.name, KEL_DT_CHARZ, VRAX_TOKID_COUNTRY}; }
inline Tok TokSource(const kel_utf16 *text) { return {text, KEL_DT_WCHARZ, VRAX_TOKID_SRCDATA}; }
inline Tok TokInt32(const int32_t *v, int32_t id) { return {v, KEL_DT_INT32, id}; }
inline Tok TokInt16(const int16_t *v, int32_t id) { return {v, KEL_DT_INT16, id}; }
inline Tok TokUInt16(const uint16_t *v, int32_t id) { return {v, KEL_DT_UINT16, id}; }

// Binds the source column: fills its ConvertBlock for the text types 1 to 6
// and, when numericFlag is given, for the numeric types 8, 9, 10, 13 and 101
// as well (setting *numericFlag); a decimal column must have a precision of
// 9 to 20. Returns 0, 26, 4354 or 4412, each reported.
int32_t BindColumn(ControlBlock *cb, const Country &country, const char *function,
                   const char *noConvertText, uint8_t *numericFlag);

// Copies the source bytes into a separate destination (the smaller of the
// two lengths, which becomes dstLength); nothing happens in place.
void CopySourceToDest(ControlBlock *cb, ColumnValue *value);

// A pseudo-random number below bound, uniform (0 for a bound of 0 or 1).
// Each thread draws from its own generator, seeded at its first draw from
// the system's entropy source, so instances served by different threads
// never share generator state.
uint32_t DrawBelow(uint32_t bound);

// The seeded permutation of 4 and of 6 places (kel::SeededPermutation).
// It depends on the seed only through seed mod 12 (4 places) or mod 60 (6
// places), the least common multiple of the pool sizes it divides by, so the
// permutations of one period are built once per process and looked up.
const uint16_t *SeededPermutation4(uint32_t seed);
const uint16_t *SeededPermutation6(uint32_t seed);

// Writes value as n decimal digits at out (no terminator), leading zeros
// included; digits above the n-th are dropped.
inline void PutWDigits(uint32_t value, int n, kel_utf16 *out) {
    for (int i = n - 1; i >= 0; --i) {
        out[i] = static_cast<kel_utf16>('0' + value % 10);
        value /= 10;
    }
}

// True for "-", " " and ".".
inline bool IsSeparatorChar(kel_utf16 c) { return c == '-' || c == ' ' || c == '.'; }
inline bool IsDigit(kel_utf16 c) { return c >= '0' && c <= '9'; }

}  // namespace kel::nid
