// Reading and writing the nine-digit forms of Canada and the United States.
#include "nine_digit_form.h"

#include <cstring>

#include "kel/common.h"
#include "nid_shared.h"

namespace kel::nid {

bool NineDigitSeparatorBits(int16_t separatorCode, uint32_t *bits) {
    switch (separatorCode) {
        case NID_SEP_NONE: *bits = kNineSepNone; return true;
        case NID_SEP_AS_SOURCE: *bits = 0; return true;
        case NID_SEP_DOT: *bits = kNineSepDot; return true;
        case NID_SEP_DASH: *bits = kNineSepDash; return true;
        case NID_SEP_SPACE: *bits = kNineSepSpace; return true;
        default: return false;
    }
}

int32_t ReadNineDigitSource(RowWork &work, const Country &country, const NineDigitForm &form) {
    kel_utf16 *w = work.text;
    if (form.numericSource && work.length < 9) {
        const int pad = 9 - work.length;
        std::memmove(w + pad, w, (work.length + 1) * sizeof(kel_utf16));
        for (int i = 0; i < pad; ++i) w[i] = '0';
        work.length = 9;
    }
    if (work.length < 9 || work.length > 11) {
        Report(work.cb, work.rowNumber, NID_ERR_SOURCE_LENGTH, country.rowFunction, nullptr,
               {TokSource(w), TokInt32(&work.length, VRAX_TOKID_SRCLEN), TokCountry(country)});
        return NID_ERR_SOURCE_LENGTH;
    }
    const bool asSource = form.separatorCode == NID_SEP_AS_SOURCE;
    if (work.length == 9) {
        if (asSource) work.options |= kNineSepNone;
        return 0;
    }
    const int second = form.secondSeparator;
    const kel_utf16 s = w[3];
    if (!IsSeparatorChar(s) || w[second] != s) {
        Report(work.cb, work.rowNumber, NID_ERR_SOURCE_SEPARATOR, country.rowFunction,
               "Invalid separator", {TokSource(w), TokCountry(country)});
        return NID_ERR_SOURCE_SEPARATOR;
    }
    if (asSource) work.options |= s == '-' ? kNineSepDash : s == ' ' ? kNineSepSpace : kNineSepDot;
    // Drop the two separators. A 10-character source leaves eight digits and
    // its terminator in the ninth place, which the caller's digit check
    // refuses with 4407.
    // The characters move left in place (never past one not yet read).
    int n = 0;
    for (int i = 0; i <= 10 && n < 9; ++i) {
        if (i != 3 && i != second) w[n++] = w[i];
    }
    w[9] = 0;
    work.length = 9;
    return 0;
}

int32_t WriteNineDigits(int32_t number, RowWork &work, const Country &country,
                        const NineDigitForm &form, const char *traceText) {
    kel_utf16 digits[9];
    if (number < 0 || number > 999999999) {
        Report(work.cb, work.rowNumber, NID_ERR_DEST_CONVERSION, country.rowFunction, traceText,
               {TokCountry(country)});
        return NID_ERR_DEST_CONVERSION;
    }
    PutWDigits(static_cast<uint32_t>(number), 9, digits);
    const uint32_t o = work.options;
    const kel_utf16 sep = (o & kNineSepDash)    ? '-'
                          : (o & kNineSepSpace) ? ' '
                          : (o & kNineSepDot)   ? '.'
                                                : 0;
    kel_utf16 *out = work.out;
    if (sep == 0) {
        std::memcpy(out, digits, sizeof digits);
        out[9] = 0;
        work.outLength = 9;
        return 0;
    }
    // Three groups: digits 0-2, 3 up to the second separator's digit, the
    // rest (the second separator stands before digit secondSeparator - 1).
    const int secondGroup = form.secondSeparator - 1;
    std::memcpy(out, digits, 3 * sizeof(kel_utf16));
    out[3] = sep;
    std::memcpy(out + 4, digits + 3, (secondGroup - 3) * sizeof(kel_utf16));
    out[secondGroup + 1] = sep;
    std::memcpy(out + secondGroup + 2, digits + secondGroup, (9 - secondGroup) * sizeof(kel_utf16));
    out[11] = 0;
    work.outLength = 11;
    return 0;
}

}  // namespace kel::nid
