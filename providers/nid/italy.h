// Italy codici fiscali: the structural check, masking, generation, the place
// codes and the check character, for the country's row routine and for
// tests.
#pragma once

#include <cstdint>

#include "kel_provider.h"

namespace kel::nid {

// Derived options of Italy and the per-row marks of substitution letters.
enum ItOption : uint32_t {
    kItNames = 0x01,
    kItBirth = 0x02,
    kItPlace = 0x04,
    kItSepNone = 0x08,
    kItSepDash = 0x10,
    kItSepSpace = 0x20,
    kItMarkDay = 0x80,
    kItMarkYear = 0x100,
    kItMarkPlace = 0x200,
};

constexpr int kItCodeLength = 16;

// Place letters in their order, and the number of valid place codes.
inline constexpr char kItPlaceLetters[] = "ABCDEFGHILMZ";
constexpr int kItPlaceLetterCount = 12;

// Moves of the place search of MaskCF before it gives up with 4512; the
// search state (letter, number) has 12 x 999 values, so this bound is never
// reached while a valid code lies on its path.
constexpr int kItMaxPlaceMoves = 12 * 999;

// True when the four characters (letter, three digits; letter case ignored)
// form a valid place code: a place letter, a number other than 000, and not
// in the list of unassigned codes.
bool ItPlaceValid(const kel_utf16 *code);

// Checks positions 7 to 15 of an upper-case 16-character code: digits or
// substitution letters in the digit positions (once a substitution letter
// appears, every later digit position holds one), letters in 9 and 12.
// Returns 0 and ors the marks of the fields with substitution letters into
// *marks, or 4505 / 4506.
int32_t CheckDigitPositions(const kel_utf16 *code, uint32_t *marks);

// Structural check of a canonical code with its row marks: name groups,
// birth date, place code. Returns 0, 4507, 4508, 4509 or 4510; each but a
// month letter outside the table is reported on cb (row 0) when cb is given.
int32_t ValidateCF(ControlBlock *cb, const kel_utf16 *code, uint32_t options);

// The check character of the first 15 characters.
kel_utf16 ItCheckCharacter(const kel_utf16 *code);

// Masks a canonical, upper-case code (checked by CheckDigitPositions and
// ValidateCF) into result (room for 17 units, written zero-terminated) with
// the row options. Returns 0, or 4512 when the place search finds no valid
// code within maxPlaceMoves moves.
int32_t MaskCF(const kel_utf16 *code, kel_utf16 *result, uint32_t options,
               int maxPlaceMoves = kItMaxPlaceMoves);

// Generates a code into result (room for 17 units); returns 0.
int32_t RandomCF(kel_utf16 *result);

}  // namespace kel::nid
