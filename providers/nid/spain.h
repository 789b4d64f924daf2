// Spain DNI and NIE numbers: the control letter, the digit scramble and the
// random draw, for the country's row routine and for tests.
#pragma once

#include <cstdint>

namespace kel::nid {

// Derived options of Spain (output separator).
enum EsOption : uint32_t {
    kEsSepNone = 0x02,
    kEsSepDash = 0x04,
    kEsSepSpace = 0x08,
};

// Numbers below this one are written as foreigners' numbers with "X".
constexpr int32_t kEsForeignerBelow = 930000;

// The control letter of a number (0 to 9999999).
char EsControlLetter(int32_t number);

// The digit scramble of Spain: seven digits (0 to 9 each) to seven digits;
// the first digit is shifted in place, the other six shifted and permuted.
void ScrambleES(const int digits[7], int out[7]);

// A random number 0 to 9999999, uniform.
int32_t RandomNumberES();

}  // namespace kel::nid
