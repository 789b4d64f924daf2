// The Luhn check digit.
#include "kel/luhn.h"

namespace kel {
namespace {

// A digit doubled, its two digits added.
inline int Doubled(char c) {
    const int d = 2 * (c - '0');
    return d - 9 * (d > 9);
}

// Sum of the n digits, every second one doubled from the right, the last
// one doubled when doubleLast is true. Two digits a step: no branch on
// the position.
int Sum(const char *digits, int n, bool doubleLast) {
    int sum = 0;
    int i = n - 1;
    if (!doubleLast && i >= 0) sum += digits[i--] - '0';
    for (; i >= 1; i -= 2) sum += Doubled(digits[i]) + (digits[i - 1] - '0');
    if (i == 0) sum += Doubled(digits[0]);
    return sum;
}

}  // namespace

int LuhnSum(const char *digits, int n) { return Sum(digits, n, false); }

// Behind the n digits comes the check digit: they move one place left, so
// the last of them is doubled.
int LuhnDigit(const char *digits, int n) { return (10 - Sum(digits, n, true) % 10) % 10; }

bool LuhnValid(const char *digits, int n) { return n > 0 && Sum(digits, n, false) % 10 == 0; }

}  // namespace kel
