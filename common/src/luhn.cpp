// The Luhn check digit.
#include "kel/luhn.h"

#include <cstdint>

#include "kel/digit_words.h"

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

// The sum eight digits a word for any length from 8 on; the last part of a
// text is read as the word that ends with it, its first bytes (already
// counted) zeroed. Mixed words are added bytewise and totalled once every
// three words. Text that is not all digits takes the character by character
// sum. Kept out of line so the short texts below need no saved registers.
[[gnu::noinline]] int SumWords(const char *digits, int n, bool doubleLast, int doubled) {
    const uint64_t wholeDoubled = words::DoubledBytes(0, doubled);
    int sum = 0;
    uint64_t pending = 0;  // mixed words not yet totalled
    int pendingWords = 0;
    int i = 0;
    uint64_t values;
    for (; i + 8 <= n; i += 8) {
        if (!words::ToDigitValues(words::Load<uint64_t>(digits + i), &values))
            return SumEach(digits, n, doubleLast);
        pending += words::Mixed(values, wholeDoubled);
        if (++pendingWords == 3) {
            sum += words::ByteTotal(pending);
            pending = 0;
            pendingWords = 0;
        }
    }
    if (i < n) {
        const int start = n - 8;
        if (!words::ToDigitValues(words::Load<uint64_t>(digits + start), &values))
            return SumEach(digits, n, doubleLast);
        // Counted bytes are zero digits here: zero doubled is still zero.
        values &= ~0ull << (8 * (i - start));
        pending += words::Mixed(values, words::DoubledBytes(start, doubled));
    }
    return sum + words::ByteTotal(pending);
}

// The sum of any text: one character at a time below eight, words from
// there on. Texts of 9 to 16 characters (card and insurance numbers) take
// the word at the start and the word that ends the text, with no loop.
inline int Sum(const char *digits, int n, bool doubleLast) {
    if (n < 8) return SumEach(digits, n, doubleLast);
    // Position j is doubled when it has the parity of `doubled`.
    const int doubled = (n - (doubleLast ? 1 : 0)) & 1;
    if (n == 8 || n > 16) return SumWords(digits, n, doubleLast, doubled);
    uint64_t head;
    uint64_t tail;
    if (!words::ToDigitValues(words::Load<uint64_t>(digits), &head) ||
        !words::ToDigitValues(words::Load<uint64_t>(digits + n - 8), &tail)) {
        return SumEach(digits, n, doubleLast);
    }
    tail &= ~0ull << (8 * (16 - n));  // the bytes the head word counted
    return words::ByteTotal(words::Mixed(head, words::DoubledBytes(0, doubled)) +
                     words::Mixed(tail, words::DoubledBytes(n - 8, doubled)));
}

}  // namespace

int LuhnSum(const char *digits, int n) { return Sum(digits, n, false); }

// Behind the n digits comes the check digit: they move one place left, so
// the last of them is doubled.
int LuhnDigit(const char *digits, int n) { return (10 - Sum(digits, n, true) % 10) % 10; }

bool LuhnValid(const char *digits, int n) { return n > 0 && Sum(digits, n, false) % 10 == 0; }

}  // namespace kel
