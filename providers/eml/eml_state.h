// State of one e-mail instance and the routines that share it.
#pragma once

#include <cstdint>

#include "kel/kit.h"

namespace kel::eml {

using kit::Report;
using kit::Token;

inline constexpr int32_t kPrefixMaxChars = 512;
inline constexpr int32_t kDomainMaxChars = 256;
inline constexpr int32_t kHashSeedMaxChars = 31;
inline constexpr int32_t kNameMaxChars = 256;
inline constexpr int32_t kSourceMaxChars = 770;
// The address buffer: 775 characters and the terminator.
inline constexpr int32_t kAddressUnits = KEL_EML_ADDRESS_MAX_CHARS + 1;

// Option bits: the four of VRAX_OPR_EML_FLAGS, then the provider's own.
enum : uint32_t {
    kOptInitial = VRAX_EML_FLAG_INITIAL,
    kOptLower = VRAX_EML_FLAG_LOWER,
    kOptUpper = VRAX_EML_FLAG_UPPER,
    kOptMask = VRAX_EML_FLAG_MASK,
    kOptDomain = 0x10,
    kOptPrefix = 0x20,
    kOptNames = 0x40,
    kRowFirstNameNull = 0x80,  // per row: the first name value is null
    kFlagBits = kOptInitial | kOptLower | kOptUpper | kOptMask,
};

// Domain methods of masking.
enum : int32_t { kDomainKeep = 1, kDomainReplace = 2, kDomainHash = 3 };

struct NameColumn {
    ColumnDesc *column;
    KELConvertFn toWork;
};

struct EmlState {
    kel_utf16 separator;
    int16_t name1Index;
    int16_t name2Index;
    int32_t domainMethod;
    int32_t prefixLength;
    uint32_t counter;
    int32_t hashSeedLength;
    uint32_t options;
    int32_t domainLength;
    NameColumn name1;
    NameColumn name2;
    // A narrow text source column (types 1 to 3): its type, the conversions
    // CheckColumn bound, and the narrow writer an ASCII address takes.
    int16_t textType;
    KELConvertFn textToWork;
    KELConvertFn textFromWork;
    KELConvertFn asciiFromWork;
    kel_utf16 hashSeed[kHashSeedMaxChars + 1];
    kel_utf16 prefix[kPrefixMaxChars + 1];
    kel_utf16 domain[kDomainMaxChars + 1];
};

// An address under construction; characters that do not fit are counted in
// `overflow` instead of being written. Addresses are UTF-16; one masked
// from an ASCII source is made of ASCII characters and built narrow.
template <typename Char>
struct BasicAddress {
    Char text[kAddressUnits];
    int32_t length;
    bool overflow;
};
using Address = BasicAddress<kel_utf16>;
using NarrowAddress = BasicAddress<char>;
void Append(Address &a, const kel_utf16 *text, int32_t count);
void Append(Address &a, kel_utf16 c);

int32_t CheckColumn(ControlBlock *cb, ColumnDesc *column);
int32_t InitInstance(ControlBlock *cb, InitBlock *ib);
int32_t ServiceRows(ControlBlock *cb, EmlState *st, uint16_t method, RowSet *rowSet);

// Address makers; each returns 0 or a row code.
int32_t BuildEmailAddress(EmlState *st, const kel_utf16 *domain, int32_t domainLength,
                          const kel_utf16 *first, int32_t firstLength,
                          const kel_utf16 *second, int32_t secondLength, Address &out);
int32_t RandomEML(EmlState *st, Address &out);
// text: trimmed address holding an at sign. The narrow form takes ASCII
// text without zero characters and the index of its first at sign, and
// gives what the UTF-16 form gives for it.
int32_t MaskEML(const EmlState *st, const kel_utf16 *text, int32_t length, Address &out);
int32_t MaskEML(const EmlState *st, const char *text, int32_t length, int32_t at,
                NarrowAddress &out);
// The narrow form for a kept domain (the domain method neither replaces nor
// hashes it), written straight into out: the address MaskEML makes, of at
// most kMaskedTokenMax + 1 characters and the domain's, which must hold a
// full stop. Nothing is written beyond the address but its next byte
// (where a terminator goes). Returns its length.
inline constexpr int32_t kMaskedTokenMax = 10 + 4 + 3;
int32_t MaskEMLKeptDomain(const EmlState *st, const char *text, int32_t length, int32_t at,
                          char *out);
// Notes in the state whether the source column is narrow text.
void NoteTextColumn(const ColumnDesc *column, EmlState *st);

}  // namespace kel::eml
