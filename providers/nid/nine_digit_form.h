// The written forms Canada and the United States share: nine digits,
// together or in three groups with the same separator twice ("-", " " or
// "."), from text or from a numeric column; only the place of the second
// separator differs (Canada AAA-BBB-CCC, United States AAA-GG-SSSS).
#pragma once

#include <cstdint>

#include "country.h"

namespace kel::nid {

// Derived option bits of the output separator (the same in both countries).
enum NineDigitSeparator : uint32_t {
    kNineSepNone = 0x02,
    kNineSepDash = 0x04,
    kNineSepSpace = 0x08,
    kNineSepDot = 0x10,
};

struct NineDigitForm {
    int secondSeparator;  // 0-based place of the second separator in the 11-character form
    bool numericSource;   // numeric column: shorter values get leading zeros
    int16_t separatorCode;
};

// Derived separator bits of a separator code; false for a code the two
// countries do not accept (0 must have been rewritten to 2 before).
bool NineDigitSeparatorBits(int16_t separatorCode, uint32_t *bits);

// Brings work.text into nine characters, adding the source's separator to
// work.options when the separator code is 2. Returns 0, or 4405 / 4406
// reported. The nine characters still need their digit check.
int32_t ReadNineDigitSource(RowWork &work, const Country &country, const NineDigitForm &form);

// The plain forms in narrow text, as they read without a report: nine
// digits, or eleven characters with one separator at 3 and at the second
// place and digits elsewhere. Sets *number and, when the separator code is
// 2, adds the source's separator to *options; the nine digits go to
// digits as well. False for every other text (and for a numeric column),
// which ReadNineDigitSource reads and reports.
bool ReadPlainNineDigits(const char *text, int32_t length, const NineDigitForm &form,
                         uint32_t *options, int32_t *number, char *digits);

// Writes number as nine digits into work.out with the separator of
// work.options. Returns 0, or 4410 reported with traceText.
int32_t WriteNineDigits(int32_t number, RowWork &work, const Country &country,
                        const NineDigitForm &form, const char *traceText);
// The same into narrow text out (room for 12), its length into *outLength.
// PlaceNineDigitsN places nine narrow digits there with the separator of
// options (a masked number of the right size cannot fail).
int32_t WriteNineDigitsN(int32_t number, RowWork &work, const Country &country,
                         const NineDigitForm &form, const char *traceText, char *out,
                         int32_t *outLength);
void PlaceNineDigitsN(const char *digits, uint32_t options, const NineDigitForm &form, char *out,
                      int32_t *outLength);

}  // namespace kel::nid
