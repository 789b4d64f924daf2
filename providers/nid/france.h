// France INSEE numbers: the number-level operations and the department
// table look-ups, for the country's row routine and for tests.
#pragma once

#include <cstdint>

#include "kel_provider.h"

namespace kel::nid {

// Derived options of France and the per-row marks of the source department.
enum FrOption : uint32_t {
    kFrSex = 0x02,
    kFrYear = 0x04,
    kFrMonth = 0x08,
    kFrDepartment = 0x10,
    kFrCommune = 0x20,
    kFrSepNone = 0x40,
    kFrSepDash = 0x80,
    kFrSepSpace = 0x100,
    kFrMark2A = 0x400,
    kFrMark2B = 0x800,
};

// The canonical form: 13 characters and the two-digit key.
constexpr int kFrCanonicalLength = 15;

// Internal department numbers of Corsica.
constexpr int kFrDept2A = 20;
constexpr int kFrDept2B = 0;

// Internal number of a written department ("2A" 20, "2B" 0, two digits
// otherwise; upper-case letters only), or -1 when it is no department:
// anything but two digits or "2A"/"2B", 00, 20, 96, and above 97.
int FrDepartmentOf(kel_utf16 first, kel_utf16 second);

// True when commune is a commune number of the department (internal number).
bool FrCommuneValid(int department, int commune);

// Number of valid communes of the department (0 for 96 or an out-of-range
// number).
int FrCommuneCount(int department);

// The key of the first 13 characters of a canonical number (Corsica counted
// as 19 for "2A" and 18 for "2B"), or -1 when they are not digits.
int FrKey(const kel_utf16 *first13);

// Masks a canonical number (15 characters, checked by the row routine) into
// result (room for 16 units, written zero-terminated) with the derived
// options. Under the department step a commune that the new department
// lacks moves to one of its communes, even without the commune step. Returns 0, or 4404 (not digits where digits belong), 4454 (sex),
// 4455 (department), 4457 (commune 000 under the commune step) or 4459 (the
// commune search found no commune within one full turn of the department).
int32_t MaskINSEE(const kel_utf16 *source, uint32_t options, kel_utf16 *result);

// Generates a canonical number into result (room for 16 units). Returns 0,
// or 4459 when the drawn department has no commune.
int32_t RandomINSEE(kel_utf16 *result);

}  // namespace kel::nid
