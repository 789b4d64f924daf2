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

// The pseudo-random draws of one thread. Each thread has a generator of its
// own (SplitMix64: a 64-bit counter stepped by the golden-ratio constant and
// passed through a bijective mix), seeded at its first draw from the
// system's entropy source, so instances served by different threads never
// share generator state. A value that draws several times takes the
// thread's generator once: every look-up of a thread-local costs a call.
class Draws {
public:
    static Draws &OfThisThread();

    // A number below bound, uniform (0 for a bound of 0 or 1): unbiased
    // multiply-and-shift (Lemire), the high half of draw x bound once the
    // low half is outside the first 2^32 mod bound values.
    uint32_t Below(uint32_t bound) {
        if (bound <= 1) return 0;
        uint64_t m = static_cast<uint64_t>(Next32()) * bound;
        if (static_cast<uint32_t>(m) < bound) {
            const uint32_t threshold = (0u - bound) % bound;
            while (static_cast<uint32_t>(m) < threshold) m = static_cast<uint64_t>(Next32()) * bound;
        }
        return static_cast<uint32_t>(m >> 32);
    }

private:
    static uint64_t Seed();

    uint64_t Next() {
        if (!seeded_) {
            counter_ = Seed();
            seeded_ = true;
        }
        uint64_t z = (counter_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Each 64-bit output gives two 32-bit draws.
    uint32_t Next32() {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        const uint64_t z = Next();
        spare_ = static_cast<uint32_t>(z);
        hasSpare_ = true;
        return static_cast<uint32_t>(z >> 32);
    }

    // A plain record: the thread-local needs no initialisation guard.
    uint64_t counter_;
    uint32_t spare_;  // the low half of the last output, while unused
    bool seeded_;
    bool hasSpare_;
};


// The seeded permutation of 4 and of 6 places (kel::SeededPermutation).
// It depends on the seed only through seed mod 12 (4 places) or mod 60 (6
// places), the least common multiple of the pool sizes it divides by, so the
// permutations of one period are built once per process and looked up.
const uint16_t *SeededPermutation4(uint32_t seed);
const uint16_t *SeededPermutation6(uint32_t seed);

// True for "-", " " and ".".
inline bool IsSeparatorChar(kel_utf16 c) { return c == '-' || c == ' ' || c == '.'; }
inline bool IsDigit(kel_utf16 c) { return c >= '0' && c <= '9'; }

}  // namespace kel::nid
