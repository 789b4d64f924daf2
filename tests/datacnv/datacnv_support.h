// Shared helpers of the data conversion tests: guarded destination buffers,
// column descriptors, value builders.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kel_host.h"  // u16 / utf8 helpers (before gtest: no framework fixture)
#include "VRAXDataCnv.h"

namespace cnvtest {

using kelhost::U16;
using kelhost::u16;
using kelhost::utf8;

// A destination of `size` bytes followed by guard bytes that must stay
// untouched: every write is bounded by the room the caller gave.
class Guarded {
public:
    explicit Guarded(int32_t size) : size_(size), bytes_(static_cast<size_t>(size) + kGuard, kFill) {}
    void *data() { return bytes_.data(); }
    const uint8_t *bytes() const { return bytes_.data(); }
    int32_t size() const { return size_; }
    bool intact() const {
        for (size_t i = static_cast<size_t>(size_); i < bytes_.size(); ++i)
            if (bytes_[i] != kFill) return false;
        return true;
    }
    std::vector<uint8_t> first(int32_t n) const { return {bytes_.begin(), bytes_.begin() + n}; }

private:
    static constexpr size_t kGuard = 16;
    static constexpr uint8_t kFill = 0xAA;
    int32_t size_;
    std::vector<uint8_t> bytes_;
};

inline ColumnDesc Column(int16_t type, int32_t length = 0, int32_t precision = 0,
                         int16_t scale = 0, ConvertBlock *convert = nullptr) {
    ColumnDesc c{};
    c.dataType = type;
    c.length = length;
    c.precision = precision;
    c.scale = scale;
    c.convert = convert;
    return c;
}

using Bytes = std::vector<uint8_t>;

inline Bytes Raw(const std::string &s) { return Bytes(s.begin(), s.end()); }
inline Bytes RawZ(const std::string &s) {
    Bytes b = Raw(s);
    b.push_back(0);
    return b;
}
inline Bytes Wide(const U16 &s) {
    Bytes b(2 * s.size());
    if (!b.empty()) std::memcpy(b.data(), s.data(), b.size());
    return b;
}
inline Bytes WideZ(const U16 &s) {
    Bytes b = Wide(s);
    b.push_back(0);
    b.push_back(0);
    return b;
}
inline Bytes Prefixed(const Bytes &body) {
    uint16_t n = static_cast<uint16_t>(body.size());
    Bytes b(2 + body.size());
    std::memcpy(b.data(), &n, 2);
    std::copy(body.begin(), body.end(), b.begin() + 2);
    return b;
}
template <typename T>
Bytes Of(const T &v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

inline U16 W(const kel_utf16 *text, int32_t n) {
    return U16(reinterpret_cast<const char16_t *>(text), static_cast<size_t>(n));
}
inline const kel_utf16 *P(const U16 &s) { return reinterpret_cast<const kel_utf16 *>(s.c_str()); }

// Compiles an ASCII/UTF-8 format; entries stay owned by the returned vector.
inline std::vector<VRAXFormatEntry> Compile(const std::string &format, int32_t *count,
                                            int32_t *aux = nullptr) {
    std::vector<VRAXFormatEntry> entries(VRAXCNV_MAX_FORMAT_ENTRIES);
    int32_t a = 0;
    *count = -1;
    if (VRAXCnv_CompileFormat(P(u16(format)), entries.data(), VRAXCNV_MAX_FORMAT_ENTRIES, count,
                              &a) != 0)
        *count = -1;
    if (aux) *aux = a;
    return entries;
}

inline VRAXDateTime Record(int y, int mo, int d, int h = 0, int mi = 0, int s = 0,
                           uint32_t micros = 0) {
    VRAXDateTime r{};
    r.year = static_cast<int16_t>(y);
    r.month = static_cast<int16_t>(mo);
    r.day = static_cast<int16_t>(d);
    r.hour = static_cast<int16_t>(h);
    r.minute = static_cast<int16_t>(mi);
    r.second = static_cast<int16_t>(s);
    r.fraction = micros;
    return r;
}

inline bool SameRecord(const VRAXDateTime &a, const VRAXDateTime &b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.fraction == b.fraction;
}

// Runs the column's UTF-16 toWork / fromWork (set up by VRAXCnv_SetupWide)
// into a guarded destination; -99 when the type has no pair. A srcLength of
// -2 stands for the value's size.
inline int32_t ToWorkWide(ColumnDesc &column, const Bytes &value, int32_t srcLength,
                          Guarded &out) {
    ConvertBlock block{};
    if (VRAXCnv_SetupWide(&column, &block) != 0) return -99;
    int32_t length = srcLength == -2 ? static_cast<int32_t>(value.size()) : srcLength;
    int32_t n = 0;
    return block.toWork(value.data(), &length, out.data(), out.size(), &n, &column);
}

inline int32_t FromWorkWide(ColumnDesc &column, const U16 &work, Guarded &out) {
    ConvertBlock block{};
    if (VRAXCnv_SetupWide(&column, &block) != 0) return -99;
    int32_t n = static_cast<int32_t>(work.size()), written = 0;
    return block.fromWork(P(work), &n, out.data(), out.size(), &written, &column);
}

}  // namespace cnvtest
