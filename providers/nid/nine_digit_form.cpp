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

namespace {

// Nine digits as AAA, a separator, Middle digits, a separator and Last
// digits; each group written straight to its place (no copy of digits
// written a moment before: reading them back waits for the stores).
template <int Middle, int Last, typename Ch>
void PlaceGroups(uint32_t value, Ch sep, Ch *out) {
    static_assert(3 + Middle + Last == 9 && (Last == 3 || Last == 4) && (Middle == 2 || Middle == 3));
    constexpr uint32_t kLast = Last == 4 ? 10000 : 1000;
    constexpr uint32_t kMiddle = Middle == 2 ? 100 : 1000;
    const uint32_t head = value / kLast;
    kel::PutDigits(value % kLast, Last, out + 5 + Middle);
    kel::PutDigits(head % kMiddle, Middle, out + 4);
    kel::PutDigits(head / kMiddle, 3, out);
    out[3] = sep;
    out[4 + Middle] = sep;
}

template <typename Ch>
int32_t WriteNine(int32_t number, RowWork &work, const Country &country, const NineDigitForm &form,
                  const char *traceText, Ch *out, int32_t *outLength) {
    if (number < 0 || number > 999999999) {
        Report(work.cb, work.rowNumber, NID_ERR_DEST_CONVERSION, country.rowFunction, traceText,
               {TokCountry(country)});
        return NID_ERR_DEST_CONVERSION;
    }
    const Ch sep = static_cast<unsigned char>(SeparatorOf(work.options));
    if (sep == 0) {
        kel::PutDigits(static_cast<uint32_t>(number), 9, out);
        out[9] = 0;
        *outLength = 9;
        return 0;
    }
    // Three groups, each written straight to its place.
    const uint32_t value = static_cast<uint32_t>(number);
    if (form.secondSeparator == 6) {
        PlaceGroups<2, 4>(value, sep, out);  // AAA-GG-SSSS
    } else {
        PlaceGroups<3, 3>(value, sep, out);  // AAA-BBB-CCC
    }
    out[11] = 0;
    *outLength = 11;
    return 0;
}

}  // namespace

int32_t WriteNineDigits(int32_t number, RowWork &work, const Country &country,
                        const NineDigitForm &form, const char *traceText) {
    return WriteNine(number, work, country, form, traceText, work.out, &work.outLength);
}

int32_t WriteNineDigitsN(int32_t number, RowWork &work, const Country &country,
                         const NineDigitForm &form, const char *traceText, char *out,
                         int32_t *outLength) {
    return WriteNine(number, work, country, form, traceText, out, outLength);
}

}  // namespace kel::nid
