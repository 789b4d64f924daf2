// The written forms Canada and the United States share: nine digits,
// together or in three groups with the same separator twice ("-", " " or
// "."), from text or from a numeric column; only the place of the second
// separator differs (Canada AAA-BBB-CCC, United States AAA-GG-SSSS).
#pragma once

#include <cstdint>
#include <cstring>

#include "country.h"
#include "kel/common.h"
#include "nid_shared.h"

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
// Inline, as PlaceNineDigitsN below: the narrow mask runs them for every row.
inline bool ReadPlainNineDigits(const char *text, int32_t length, const NineDigitForm &form,
                                uint32_t *options, int32_t *number, char *digits) {
    if (form.numericSource) return false;
    uint32_t separator = kNineSepNone;
    if (length == 11) {
        const char s = text[3];
        const int second = form.secondSeparator;
        if (!IsSeparatorChar(static_cast<unsigned char>(s)) || text[second] != s) return false;
        separator = s == '-' ? kNineSepDash : s == ' ' ? kNineSepSpace : kNineSepDot;
        // Groups of 3, second - 4 and 10 - second digits.
        std::memcpy(digits, text, 3);
        std::memcpy(digits + 3, text + 4, 2);
        digits[5] = text[second == 6 ? 7 : 6];
        std::memcpy(digits + 6, text + 8, 3);
    } else if (length == 9) {
        std::memcpy(digits, text, 9);
    } else {
        return false;
    }
    uint32_t value = 0;
    if (!kel::NineDigitsValue(digits, &value)) return false;
    if (form.separatorCode == NID_SEP_AS_SOURCE) *options |= separator;
    *number = static_cast<int32_t>(value);
    return true;
}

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

// The separator character of the derived options; 0 for none.
inline char SeparatorOf(uint32_t options) {
    return (options & kNineSepDash)    ? '-'
           : (options & kNineSepSpace) ? ' '
           : (options & kNineSepDot)   ? '.'
                                       : 0;
}

// AAA, a separator, the middle group up to the second separator, the
// separator again and the last group; fixed sizes, so the copies inline.
template <int Second>
inline void PlaceGroupDigits(const char *digits, char sep, char *out) {
    std::memcpy(out, digits, 3);
    out[3] = sep;
    std::memcpy(out + 4, digits + 3, Second - 4);
    out[Second] = sep;
    std::memcpy(out + Second + 1, digits + Second - 1, 10 - Second);
}

inline void PlaceNineDigitsN(const char *digits, uint32_t options, const NineDigitForm &form,
                             char *out, int32_t *outLength) {
    const char sep = SeparatorOf(options);
    if (sep == 0) {
        std::memcpy(out, digits, 9);
        out[9] = 0;
        *outLength = 9;
        return;
    }
    if (form.secondSeparator == 6) {
        PlaceGroupDigits<6>(digits, sep, out);  // AAA-GG-SSSS
    } else {
        PlaceGroupDigits<7>(digits, sep, out);  // AAA-BBB-CCC
    }
    out[11] = 0;
    *outLength = 11;
}

}  // namespace kel::nid
