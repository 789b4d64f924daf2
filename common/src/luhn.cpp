// The Luhn check digit.
#include "kel/luhn.h"

namespace kel {
namespace {

// Sum of the n digits, every second one doubled from the right, the last
// one doubled when doubleLast is true.
int Sum(const char *digits, int n, bool doubleLast) {
    int sum = 0;
    bool doubled = doubleLast;
    for (int i = n - 1; i >= 0; --i) {
        int d = digits[i] - '0';
        if (doubled) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
        doubled = !doubled;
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
