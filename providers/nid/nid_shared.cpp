// Column binding, destination copy and random draws shared by
// the countries of the national identifier provider.
#include "nid_shared.h"

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "VRAXDataCnv.h"
#include "kel/common.h"

namespace kel::nid {

namespace {

struct Binding {
    int16_t type;
    uint8_t srcOption;
    uint8_t dstOption;
    bool numeric;
};

// Option codes of the UTF-16 work-text conversions per column type.
constexpr Binding kBindings[] = {
    {KEL_DT_CHAR, 11, 101, false},    {KEL_DT_VARCHAR, 12, 102, false},
    {KEL_DT_CHARZ, 15, 105, false},   {KEL_DT_WCHAR, 13, 103, false},
    {KEL_DT_WVARCHAR, 14, 104, false},{KEL_DT_WCHARZ, 10, 10, false},
    {KEL_DT_UINT64, 16, 106, true},   {KEL_DT_INT32, 18, 108, true},
    {KEL_DT_UINT32, 18, 108, true},   {KEL_DT_DECIMAL, 19, 109, true},
    {KEL_DT_NUMERIC, 17, 107, true},
};

constexpr int32_t kMinDecimalPrecision = 9;
constexpr int32_t kMaxDecimalPrecision = 20;

}  // namespace

int32_t BindColumn(ControlBlock *cb, const Country &country, const char *function,
                   const char *noConvertText, uint8_t *numericFlag) {
    ColumnDesc *column = cb->sourceColumn;
    if (column == nullptr || column->convert == nullptr) {
        Report(cb, 0, NID_ERR_NO_CONVERT_BLOCK, function, noConvertText);
        return NID_ERR_NO_CONVERT_BLOCK;
    }
    int16_t type = column->dataType;
    if (numericFlag != nullptr && type == KEL_DT_DECIMAL &&
        (column->precision < kMinDecimalPrecision || column->precision > kMaxDecimalPrecision)) {
        int32_t precision = column->precision;
        Report(cb, 0, NID_ERR_DECIMAL_PRECISION, function, nullptr,
               {TokInt32(&precision, VRAX_TOKID_SRCLEN), TokInt16(&type, VRAX_TOKID_SRC_DATATYPE),
                TokCountry(country)});
        return NID_ERR_DECIMAL_PRECISION;
    }
    const Binding *found = nullptr;
    for (const Binding &b : kBindings) {
        if (b.type == type && (!b.numeric || numericFlag != nullptr)) found = &b;
    }
    if (found == nullptr || VRAXCnv_SetupWide(column, column->convert) != 0) {
        // The name holds at most 256 units and need not be terminated.
        kel_utf16 name[KEL_COLUMN_NAME_UNITS + 1] = {};
        std::memcpy(name, column->name, sizeof(column->name));
        Report(cb, 0, NID_ERR_DATATYPE, function, "Datatype not supported",
               {TokInt16(&type, VRAX_TOKID_SRC_DATATYPE), {name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME},
                TokCountry(country)});
        return NID_ERR_DATATYPE;
    }
    column->convert->srcOption = found->srcOption;
    column->convert->dstOption = found->dstOption;
    if (found->numeric) *numericFlag = 1;
    return 0;
}

void CopySourceToDest(ControlBlock *cb, ColumnValue *value) {
    if (cb->separateDest != 1 || value->dstData == nullptr) return;
    int32_t n = value->srcLength < value->dstLength ? value->srcLength : value->dstLength;
    if (n < 0) n = 0;
    if (n > 0 && value->srcData != nullptr) std::memcpy(value->dstData, value->srcData, n);
    value->dstLength = n;
}

namespace {

template <int Places, int Period>
const uint16_t *CachedPermutation(uint32_t seed) {
    static const auto table = [] {
        std::array<std::array<uint16_t, Places>, Period> rows{};
        for (int r = 0; r < Period; ++r) kel::SeededPermutation(r, Places, rows[r].data());
        return rows;
    }();
    return table[seed % Period].data();
}

}  // namespace

const uint16_t *SeededPermutation4(uint32_t seed) { return CachedPermutation<4, 12>(seed); }
const uint16_t *SeededPermutation6(uint32_t seed) { return CachedPermutation<6, 60>(seed); }

namespace {

uint32_t SeedForThisThread() {
    try {
        std::random_device device;
        return device();
    } catch (...) {
        // No entropy source: fall back to the clock and the thread identity.
        auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        return static_cast<uint32_t>(now) ^
               static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    }
}

// The generator of one thread: SplitMix64, a 64-bit counter stepped by the
// golden-ratio constant and passed through a bijective mix. Its state is a
// plain record, so the thread-local needs no initialisation guard; it is
// seeded at its first draw. Each 64-bit output gives two 32-bit draws.
struct Generator {
    uint64_t counter;
    uint32_t spare;  // the low half of the last output, while unused
    bool seeded;
    bool hasSpare;

    uint64_t Next() {
        if (!seeded) {
            counter = static_cast<uint64_t>(SeedForThisThread()) << 32 | SeedForThisThread();
            seeded = true;
        }
        uint64_t z = (counter += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t Next32() {
        if (hasSpare) {
            hasSpare = false;
            return spare;
        }
        const uint64_t z = Next();
        spare = static_cast<uint32_t>(z);
        hasSpare = true;
        return static_cast<uint32_t>(z >> 32);
    }
};

thread_local Generator t_generator{};

}  // namespace

uint32_t DrawBelow(uint32_t bound) {
    if (bound <= 1) return 0;
    Generator &g = t_generator;
    // Unbiased multiply-and-shift (Lemire): the high half of draw x bound is
    // uniform below bound once the low half is outside the first
    // 2^32 mod bound values; one multiplication instead of a division on
    // almost every draw.
    uint64_t m = static_cast<uint64_t>(g.Next32()) * bound;
    if (static_cast<uint32_t>(m) < bound) {
        const uint32_t threshold = (0u - bound) % bound;
        while (static_cast<uint32_t>(m) < threshold) m = static_cast<uint64_t>(g.Next32()) * bound;
    }
    return static_cast<uint32_t>(m >> 32);
}

}  // namespace kel::nid
