// The Luhn check digit.
#include "kel/luhn.h"

#include <cstdint>

#include "digit_words.h"

namespace kel {
namespace {

// A digit doubled, its two digits added.
inline int Doubled(char c) {
    const int d = 2 * (c - '0');
    return d - 9 * (d > 9);
}

// Sum of the n characters, every second one doubled from the right, the
// last one doubled when doubleLast is true; any characters, one at a time.
int SumEach(const char *digits, int n, bool doubleLast) {
    int sum = 0;
    int i = n - 1;
    if (!doubleLast && i >= 0) sum += digits[i--] - '0';
    for (; i >= 1; i -= 2) sum += Doubled(digits[i]) + (digits[i - 1] - '0');
    if (i == 0) sum += Doubled(digits[0]);
    return sum;
}

// The digit values of a word with every doubled byte (doubledBytes) as 2d,
// less 9 from 5 on (2d >= 10 there, so no byte borrows), added together by
// one multiplication (at most 8 x 9 per word).
inline int WordSum(uint64_t values, uint64_t doubledBytes) {
    const uint64_t twice = (values << 1) - 9 * words::AtLeast(values, 5);
    const uint64_t mixed = (values & ~doubledBytes) | (twice & doubledBytes);
    return static_cast<int>((mixed * words::kOnes<uint64_t>) >> 56);
}

// The same sum eight digits a word; the last part of a text of eight or
// more is read as the word that ends with it, its first bytes (already
// counted) shifted out. Text that is not all digits takes the character by
// character sum.
int Sum(const char *digits, int n, bool doubleLast) {
    if (n < 8) return SumEach(digits, n, doubleLast);
    // Position j is doubled when it has the parity of `doubled`.
    const int doubled = (n - (doubleLast ? 1 : 0)) & 1;
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
    int sum = 0;
    int i = 0;
    uint64_t values;
    for (; i + 8 <= n; i += 8) {
        if (!words::ToDigitValues(words::Load<uint64_t>(digits + i), &values))
            return SumEach(digits, n, doubleLast);
        sum += WordSum(values, doubled == 0 ? kEvenBytes : ~kEvenBytes);
    }
    if (i < n) {
        const int start = n - 8;
        if (!words::ToDigitValues(words::Load<uint64_t>(digits + start), &values))
            return SumEach(digits, n, doubleLast);
        const uint64_t doubledBytes = ((start & 1) == doubled) ? kEvenBytes : ~kEvenBytes;
        const int seen = i - start;
        // Counted bytes are zero digits here: zero doubled is still zero.
        values &= ~0ull << (8 * seen);
        sum += WordSum(values, doubledBytes);
    }
    return sum;
}

}  // namespace

int LuhnSum(const char *digits, int n) { return Sum(digits, n, false); }

// Behind the n digits comes the check digit: they move one place left, so
// the last of them is doubled.
int LuhnDigit(const char *digits, int n) { return (10 - Sum(digits, n, true) % 10) % 10; }

bool LuhnValid(const char *digits, int n) { return n > 0 && Sum(digits, n, false) % 10 == 0; }

}  // namespace kel
