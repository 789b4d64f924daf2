// The Luhn check digit of card numbers and Canadian insurance numbers,
// over narrow ASCII digits.
#pragma once

namespace kel {

// Luhn sum of n digits whose last one sits in the check digit's place
// (that digit is not doubled, the one before it is, and so on).
int LuhnSum(const char *digits, int n);
// Check digit (0..9) to append behind the n digits.
int LuhnDigit(const char *digits, int n);
// True when the n digits, check digit last, pass the Luhn check.
bool LuhnValid(const char *digits, int n);

}  // namespace kel
