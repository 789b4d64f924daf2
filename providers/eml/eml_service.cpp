// Service of the e-mail provider: walks the rows and writes one address
// into the source column of each.
#include <bit>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "VRAXDataCnv.h"
#include "eml_state.h"
#include "kel/kit_text.h"

namespace kel::eml {
namespace {

constexpr const char *kFunction = "Email Service";

// Outcome of a row: 0, a row code (with its token), or kHandled when the
// row was already finished (source passed on and recorded).
constexpr int32_t kHandled = kit::kValueDone;

constexpr kit::RowRules kRows = {
    .function = kFunction,
    .missingCode = KEL_EML_ERR_SOURCE_MISSING,
    .missingText = "Source value missing",
    .missingNamesColumn = false,
    .nullDestCode = KEL_EML_ERR_NO_DEST_BUFFER,
    .nullDestText = "Destination buffer missing",
    .nullSourceCode = KEL_EML_ERR_NULL_SOURCE,
    .nullSourceText = "Null source without domain",
    .ignorable = {KEL_EML_ERR_NO_AT_SIGN, KEL_EML_ERR_CONVERT, KEL_EML_ERR_SOURCE_DOMAIN, 0},
    .failureClearsDest = false,
    .limitCountsFinished = false,
    .limitReturnsCode = false,
};

struct RowOutcome {
    int32_t code = 0;
    Token token{};
    int16_t tokens = 0;
};

struct RowValues {
    ColumnValue *source = nullptr;
    ColumnValue *name1 = nullptr;
    ColumnValue *name2 = nullptr;
};

// A source value passed on unchanged with a status other than the common
// one: recorded, row not failed.
void PassOn(ControlBlock *cb, ColumnValue *value, RowDefine *row, int32_t rowNumber, int32_t code) {
    PassThrough(cb, value, row);
    if (code != 0) value->status = code;
    Report(cb, rowNumber, value->status, kFunction, "Source passed on unchanged");
}

// Reads a name value into text (at most 256 characters, trimmed). A null
// value gives length 0 and sets *isNull.
int32_t ReadName(const NameColumn &name, ColumnValue *value, kel_utf16 *text, int32_t *length,
                 bool *isNull) {
    *length = 0;
    text[0] = 0;
    *isNull = !value->srcData || value->srcNull != 0;
    if (*isNull) return 0;
    int32_t srcLength = value->srcLength;
    int32_t out = 0;
    int32_t rc = name.toWork(value->srcData, &srcLength, text, 2 * kNameMaxChars, &out,
                             name.column);
    if (rc == KEL_ERR_SOURCE_EMPTY) return 0;
    if (rc != 0) return rc == -1 ? KEL_EML_ERR_CONVERT : rc;
    if (out < 0 || out > kNameMaxChars) out = 0;
    VRAXCnv_TrimW(text, &out, 1, 1);
    text[out] = 0;
    *length = out;
    return 0;
}

int32_t BuildFromNames(EmlState *st, const RowValues &v, Address &addr) {
    kel_utf16 first[kNameMaxChars + 1];
    kel_utf16 second[kNameMaxChars + 1];
    int32_t firstLength = 0, secondLength = 0;
    if (st->options & kOptNames) {
        bool isNull = false;
        int32_t rc = ReadName(st->name1, v.name1, first, &firstLength, &isNull);
        if (rc != 0) return rc;
        if (isNull) st->options |= kRowFirstNameNull;
        if (v.name2 && (rc = ReadName(st->name2, v.name2, second, &secondLength, &isNull)) != 0)
            return rc;
    }
    return BuildEmailAddress(st, st->domain, st->domainLength, first, firstLength, second,
                             secondLength, addr);
}

// E3: reads the source address; masks it in the masking way, otherwise
// takes its domain for building. The outcome is set in the caller's o,
// which comes in as a fresh outcome (filled in place, not copied back).
void ReadSourceAddress(ControlBlock *cb, EmlState *st, RowDefine *row, int32_t rowNumber,
                       ColumnValue *value, Address &addr, RowOutcome &o) {
    kel_utf16 text[kSourceMaxChars + 1];  // read up to its length only
    text[0] = 0;
    int32_t srcLength = value->srcLength;
    int32_t length = 0;
    int32_t rc = cb->sourceColumn->convert->toWork(value->srcData, &srcLength, text,
                                                   2 * kSourceMaxChars, &length, cb->sourceColumn);
    if (rc == KEL_ERR_SOURCE_EMPTY) {
        length = 0;
    } else if (rc != 0) {
        o.code = rc == -1 ? KEL_EML_ERR_CONVERT : rc;
        return;
    }
    if (length < 0 || length > kSourceMaxChars) length = 0;
    if (length == 0) {
        PassOn(cb, value, row, rowNumber, 0);
        o.code = kHandled;
        return;
    }
    VRAXCnv_TrimW(text, &length, 1, 1);
    text[length] = 0;
    if (length == 0) {
        PassOn(cb, value, row, rowNumber, KEL_EML_ERR_BLANK_SOURCE);
        o.code = kHandled;
        return;
    }
    int32_t at = 0;
    while (at < length && text[at] != u'@') ++at;
    if (at == length) {
        o.code = KEL_EML_ERR_NO_AT_SIGN;
        return;
    }
    if (st->options & kOptMask) {
        o.code = MaskEML(st, text, length, addr);
        return;
    }
    const int32_t domainLength = length - at - 1;
    if (domainLength > kDomainMaxChars) {
        o.code = KEL_EML_ERR_SOURCE_DOMAIN;
        o.token = {text, KEL_DT_WCHARZ, VRAX_TOKID_SRCDATA};
        // The token is copied into the error record before text goes away.
        Report(cb, rowNumber, o.code, kFunction, "Domain too long", &o.token, 1);
        o.tokens = -1;  // already recorded
        return;
    }
    CopyW(text + at + 1, st->domain, kDomainMaxChars + 1);
    st->domainLength = domainLength;
}

// The room of an in-place write: the source column's working size, when it
// has one (otherwise the value's own length). The same for every row of a
// row set, so it is settled once before them.
struct InPlaceRoom {
    bool known = false;
    int32_t size = 0;
};

InPlaceRoom InPlaceRoomOf(const ControlBlock *cb) {
    InPlaceRoom room;
    room.known = cb->separateDest != 1 && WorkingSize(cb->sourceColumn, &room.size) == 0;
    return room;
}

// E6: writes the address through the source column's conversion (or an
// ASCII address through the narrow one, which writes the same bytes).
template <typename Char>
int32_t WriteAddress(ControlBlock *cb, ColumnValue *value, const BasicAddress<Char> &addr,
                     KELConvertFn fromWork, InPlaceRoom inPlace) {
    const bool separate = cb->separateDest == 1;
    void *data = separate ? value->dstData : value->srcData;
    int32_t *lengthField = separate ? &value->dstLength : &value->srcLength;
    // In place the buffer is the column's own: its working size bounds it.
    const int32_t room = inPlace.known ? inPlace.size : *lengthField;
    int32_t chars = addr.length;
    int32_t out = 0;
    int32_t rc = kit::WriteWorkText(fromWork, addr.text, &chars, data, room, &out, cb->sourceColumn);
    if (rc != 0) return rc == -1 ? KEL_EML_ERR_WRITE : rc;
    *lengthField = out;
    return 0;
}

int32_t WriteAddress(ControlBlock *cb, ColumnValue *value, const Address &addr) {
    return WriteAddress(cb, value, addr, cb->sourceColumn->convert->fromWork, InPlaceRoomOf(cb));
}

// Finds the first at sign of n characters into *at (-1: none); false when
// one of them is zero or not ASCII. Eight characters a word on a
// little-endian machine; the last word of a text of eight or more ends with
// its last character and so overlaps the one before (its first characters
// were checked already and hold no at sign, if none was found).
bool FindAtInAscii(const char *text, int32_t n, int32_t *at) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    // The word at `from`: false when it holds a zero or a byte not ASCII.
    auto word = [&](int32_t from) {
        uint64_t w;
        std::memcpy(&w, text + from, sizeof w);
        // No high bit set: then the lowest byte flagged by (x - 1) & ~x
        // & 0x80 is the first zero byte of x.
        if ((w & kHigh) != 0 || ((w - kOnes) & ~w & kHigh) != 0) return false;
        if (*at < 0) {
            const uint64_t x = w ^ ('@' * kOnes);
            const uint64_t zero = (x - kOnes) & ~x & kHigh;
            if (zero != 0) *at = from + std::countr_zero(zero) / 8;
        }
        return true;
    };
    int32_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8)
            if (!word(i)) return false;
        if (i < n && n >= 8) return word(n - 8);
    }
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0 || c >= 0x80) return false;
        if (c == '@' && *at < 0) *at = i;
    }
    return true;
}

// A narrow value's characters, checked to be ASCII without a zero, with
// its first at sign (-1: none) and, for a value of up to 32 characters,
// its full stops (bit i: character i), else `stopsKnown` false.
struct AsciiSource {
    const char *text = nullptr;
    int32_t n = 0;
    int32_t at = -1;
    bool stopsKnown = false;
    uint32_t stops = 0;
};

// Marks (0x80) the bytes of an ASCII word equal to c, exactly: adding 0x7F
// to a byte below 0x80 sets its high bit unless the byte is zero, and
// carries into no other byte.
inline uint64_t BytesEqual(uint64_t w, char c) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    return ~((w ^ (static_cast<uint64_t>(c) * kOnes)) + 0x7F * kOnes) & 0x8080808080808080ull;
}

// Marked bytes as bits, byte j's mark as bit j: one multiplication moves
// each mark to its place in the top byte (no two products meet there).
inline uint32_t MarkBits(uint64_t marks) {
    return static_cast<uint32_t>(((marks >> 7) * 0x0102040810204080ull) >> 56);
}

// A scanned short text: `ats` and `stops` mark its at signs and full stops
// by position.
inline AsciiSource ScannedSource(const char *text, int32_t n, uint32_t ats, uint32_t stops) {
    return AsciiSource{text, n, ats != 0 ? static_cast<int32_t>(std::countr_zero(ats)) : -1, true, stops};
}

// 8 to 32 characters in one pass, without a branch on their number: four
// words from offsets 0, 8, 16 and 24, each moved back to end with the last
// character at the latest (overlapping words mark the same characters
// again); with SSE2, from 16 characters on, the 16 bytes from the start and
// the 16 ending with the last character. False when one is zero or not
// ASCII.
bool ScanShortAscii(const char *text, int32_t n, AsciiSource *out) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    uint64_t bad = 0;
    uint32_t ats = 0, stops = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + n - 16));
        const __m128i zero = _mm_setzero_si128();
        // Sign bits: bytes above 0x7F.
        const int wrong = _mm_movemask_epi8(head) | _mm_movemask_epi8(tail) |
                          _mm_movemask_epi8(_mm_cmpeq_epi8(head, zero)) |
                          _mm_movemask_epi8(_mm_cmpeq_epi8(tail, zero));
        if (wrong != 0) return false;
        const __m128i atSign = _mm_set1_epi8('@'), stop = _mm_set1_epi8('.');
        const int shift = n - 16;
        ats = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(head, atSign))) |
              static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(tail, atSign))) << shift;
        stops = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(head, stop))) |
                static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(tail, stop))) << shift;
        *out = ScannedSource(text, n, ats, stops);
        return true;
    }
#endif
    for (int32_t k = 0; k < 32; k += 8) {
        const int32_t from = k < n - 8 ? k : n - 8;
        uint64_t w;
        std::memcpy(&w, text + from, sizeof w);
        // High bits: a byte above 0x7F, or (in an ASCII word) a zero one.
        bad |= w | ~(w + 0x7F * kOnes);
        ats |= MarkBits(BytesEqual(w, '@')) << from;
        stops |= MarkBits(BytesEqual(w, '.')) << from;
    }
    if ((bad & 0x8080808080808080ull) != 0) return false;
    *out = ScannedSource(text, n, ats, stops);
    return true;
}

// Reads a narrow source value as an AsciiSource; false when it is no such
// text. A terminated value of 8 to 32 bytes all text (no terminator among
// them) is read in one pass over it: the usual address of a narrow column.
bool ReadAsciiSource(int16_t textType, const ColumnValue *value, AsciiSource *out) {
    const int32_t length = value->srcLength;
    if (textType == KEL_DT_CHARZ && value->srcData != nullptr && length >= 8 && length <= 32 &&
        ScanShortAscii(static_cast<const char *>(value->srcData), length, out))
        return true;
    const char *text = nullptr;
    int32_t n = 0;
    if (kit::ReadNarrowText(textType, value->srcData, length, &text, &n) != 0 || n > kSourceMaxChars)
        return false;
    if (n >= 8 && n <= 32) return ScanShortAscii(text, n, out);
    out->text = text;
    out->n = n;
    out->at = -1;
    out->stopsKnown = false;
    return FindAtInAscii(text, n, &out->at);
}

// The usual masking of a narrow text column, without the UTF-16 round trip:
// a value of ASCII characters (no zero among them) that trims to an address
// with an at sign is masked narrow and written. True with *code set when
// the value was worked so; false for any other value, which then takes the
// UTF-16 way with its checks. For ASCII text both ways see the same
// characters, so they give the same address, code and bytes.
//
// It applies when the instance masks under the masking method and the
// source column is narrow text still bound to the conversions noted at
// Init; that holds for a whole row set, so it is settled once before its
// rows (NarrowMaskingOf), with the room of an in-place write.
//
// Into a separate destination, through the library's writer of terminated
// text, with a kept domain, the address is written straight into the
// destination when its longest form fits the column and the room: the
// writer would copy it there and end it with a zero while room is left
// (`direct`, with the column's limit).
struct NarrowMasking {
    bool applies = false;
    InPlaceRoom room;
    bool direct = false;
    int32_t limit = 0;
};

NarrowMasking NarrowMaskingOf(const ControlBlock *cb, const EmlState *st, uint16_t method) {
    NarrowMasking narrow;
    if (method != VRAX_METHOD_MASK || !(st->options & kOptMask) || st->textType == 0)
        return narrow;
    const ConvertBlock *convert = cb->sourceColumn->convert;
    narrow.applies =
        convert->toWork == st->textToWork && convert->fromWork == st->textFromWork;
    narrow.room = InPlaceRoomOf(cb);
    narrow.direct = narrow.applies && cb->separateDest == 1 &&
                    st->domainMethod != kDomainReplace && st->domainMethod != kDomainHash &&
                    st->asciiFromWork != nullptr &&
                    st->asciiFromWork == kit::text_detail::kNarrowWriters.terminated;
    const int32_t length = cb->sourceColumn->length;
    narrow.limit = length > 0 ? length : INT32_MAX;
    return narrow;
}

// The masked address written straight into a separate destination (see
// NarrowMasking): true when it was, with the bytes and length the writer
// gives; false, with nothing written, when the address might not fit (the
// column, the room or the longest address), the buffers overlap or the
// domain lacks a full stop (the general narrow way
// then refuses or writes it).
// hasStop: whether the domain holds a full stop (-1: not known yet).
bool MaskIntoDestination(const EmlState *st, const NarrowMasking &narrow, ColumnValue *value,
                         const char *text, int32_t length, int32_t at, int hasStop) {
    const int32_t domainLength = length - at - 1;
    const int32_t most = kMaskedTokenMax + 1 + domainLength;
    const int32_t room = value->dstLength;
    char *out = static_cast<char *>(value->dstData);
    if (out == nullptr || most > kAddressUnits - 1 || most > narrow.limit || most > room ||
        domainLength < 1 ||
        !(out + most <= text || text + length <= out) ||
        (hasStop < 0 ? std::memchr(text + at + 1, '.', static_cast<size_t>(domainLength)) == nullptr
                     : hasStop == 0))
        return false;
    const int32_t n = MaskEMLKeptDomain(st, text, length, at, out);
    if (n < room) out[n] = 0;
    value->dstLength = n;
    return true;
}

bool MaskNarrowSource(ControlBlock *cb, const EmlState *st, const NarrowMasking &narrow,
                      ColumnValue *value, int32_t *code) {
    AsciiSource source;
    if (!ReadAsciiSource(st->textType, value, &source)) return false;
    const char *text = source.text;
    int32_t n = source.n;
    const int32_t at = source.at;
    int32_t begin = 0;
    while (begin < n && text[begin] == ' ') ++begin;
    while (n > begin && text[n - 1] == ' ') --n;
    if (at < begin || at >= n) return false;  // no at sign, or only spaces around one
    // Full stops after the at sign lie in the domain: spaces trimmed off
    // its end are none.
    const int hasStop = source.stopsKnown ? ((source.stops >> at) >> 1) != 0 : -1;
    if (narrow.direct &&
        MaskIntoDestination(st, narrow, value, text + begin, n - begin, at - begin, hasStop)) {
        *code = 0;
        return true;
    }
    NarrowAddress addr;
    addr.length = 0;
    addr.overflow = false;
    addr.text[0] = 0;
    *code = MaskEML(st, text + begin, n - begin, at - begin, addr);
    if (*code != 0) return true;
    *code = WriteAddress(cb, value, addr, st->asciiFromWork, narrow.room);
    if (*code != 0) {
        // Refused before writing anything: the UTF-16 writer refuses it as
        // well, and leaves in the buffer what it always leaves there.
        Address wide;
        wide.length = addr.length;
        for (int32_t i = 0; i <= addr.length; ++i) wide.text[i] = static_cast<unsigned char>(addr.text[i]);
        *code = WriteAddress(cb, value, wide, cb->sourceColumn->convert->fromWork, narrow.room);
    }
    return true;
}

// E1: the name values of the row; a missing one is a row code.
RowOutcome TakeNames(const EmlState *st, RowDefine *row, RowValues &v) {
    RowOutcome o;
    if ((st->options & kOptNames) && !(st->options & kOptMask)) {
        v.name1 = ValueAt(row, st->name1Index);
        if (!v.name1) {
            o.code = KEL_EML_ERR_NAME1_MISSING;
            return o;
        }
        if (st->name2Index >= 0 && !(v.name2 = ValueAt(row, st->name2Index))) {
            o.code = KEL_EML_ERR_NAME2_MISSING;
            return o;
        }
    }
    return o;
}

// E1 to E6 for every value the narrow way does not take.
RowOutcome ProcessRow(kit::RowContext &r, EmlState *st, uint16_t method) {
    RowValues v;
    v.source = r.value;
    RowOutcome o = TakeNames(st, r.row, v);
    if (o.code != 0) return o;
    ControlBlock *cb = r.cb;
    ColumnValue *value = v.source;
    Address addr;
    addr.length = 0;
    addr.overflow = false;
    addr.text[0] = 0;
    if (method == VRAX_METHOD_MASK && !(st->options & kOptDomain)) {
        ReadSourceAddress(cb, st, r.row, r.number, value, addr, o);
        if (o.code != 0 || (st->options & kOptMask)) {
            if (o.code == 0) o.code = WriteAddress(cb, value, addr);
            return o;
        }
    }
    o.code = method == VRAX_METHOD_MASK ? BuildFromNames(st, v, addr) : RandomEML(st, addr);
    if (o.code == 0) o.code = WriteAddress(cb, value, addr);
    return o;
}

const char *RowText(int32_t code) {
    switch (code) {
    case KEL_EML_ERR_SOURCE_MISSING: return "Source value missing";
    case KEL_EML_ERR_NAME1_MISSING:
    case KEL_EML_ERR_NAME2_MISSING: return "Name value missing";
    case KEL_EML_ERR_NO_DEST_BUFFER: return "Destination buffer missing";
    case KEL_EML_ERR_NULL_SOURCE: return "Null source without domain";
    case KEL_EML_ERR_NO_AT_SIGN: return "No at sign in source";
    case KEL_EML_ERR_COUNTER: return "Counter conversion error";
    case KEL_EML_ERR_WRITE: return "Error writing the address";
    case KEL_EML_ERR_DOMAIN_NO_DOT: return "Domain without full stop";
    case KEL_EML_ERR_ADDRESS_TOO_LONG: return "Address too long";
    default: return "Conversion error";
    }
}


}  // namespace

int32_t ServiceRows(ControlBlock *cb, EmlState *st, uint16_t method, RowSet *rowSet) {
    kit::RowLoop loop(cb, kRows);
    // A NULL source is refused only when the address is read from it.
    loop.checkSource = method == VRAX_METHOD_MASK && !(st->options & kOptDomain);
    auto general = [&](kit::RowContext &r) -> int32_t {
        st->options &= ~kRowFirstNameNull;
        const RowOutcome o = ProcessRow(r, st, method);
        if (o.code != 0 && o.code != kHandled && o.tokens >= 0)
            Report(cb, r.number, o.code, kFunction, RowText(o.code), &o.token, o.tokens);
        return o.code;
    };
    const NarrowMasking narrow = NarrowMaskingOf(cb, st, method);
    if (!narrow.applies) return loop.Run(rowSet, general);
    // Masking never reads the first name's row flag: it is cleared once.
    st->options &= ~kRowFirstNameNull;
    return loop.Run(rowSet, [&](kit::RowContext &r) -> int32_t {
        int32_t code = 0;
        if (!MaskNarrowSource(cb, st, narrow, r.value, &code)) return general(r);
        if (code != 0) Report(cb, r.number, code, kFunction, RowText(code));
        return code;
    });
}

}  // namespace kel::eml
