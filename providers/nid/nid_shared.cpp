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

// One row per column type: the type code, the two option codes written into the column's
// ConvertBlock, and whether the type is numeric, which makes it usable only when the caller passes
// numericFlag.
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

// Inclusive precision range of a decimal column. It is checked only when numericFlag is given;
// without it a decimal column finds no binding and is refused with NID_ERR_DATATYPE instead.
constexpr int32_t kMinDecimalPrecision = 9;
constexpr int32_t kMaxDecimalPrecision = 20;

}  // namespace

// The checks run in a fixed order: convert block, decimal precision, type lookup with
// VRAXCnv_SetupWide, and only then the option codes are written. A refusal at any step leaves the
// ConvertBlock's options untouched.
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
        // The token takes an int32_t pointer, so the precision is copied into a local of that
        // type.
        int32_t precision = column->precision;
        Report(cb, 0, NID_ERR_DECIMAL_PRECISION, function, nullptr,
               {TokInt32(&precision, VRAX_TOKID_SRCLEN), TokInt16(&type, VRAX_TOKID_SRC_DATATYPE),
                TokCountry(country)});
        return NID_ERR_DECIMAL_PRECISION;
    }
    const Binding *found = nullptr;
    for (const Binding &b : kBindings) {
        // A numeric binding matches only when numericFlag is non-null. A text-only caller such as
        // Spain therefore gets NID_ERR_DATATYPE for numeric columns.
        if (b.type == type && (!b.numeric || numericFlag != nullptr)) found = &b;
    }
    // Short-circuit: VRAXCnv_SetupWide runs only for a type that has a binding.
    if (found == nullptr || VRAXCnv_SetupWide(column, column->convert) != 0) {
        // The name holds at most 256 units and need not be terminated.
        kel_utf16 name[KEL_COLUMN_NAME_UNITS + 1] = {};
        // The array is zero-filled and one unit longer than the copied field, so the WCHARZ token
        // is terminated even when the name fills every unit.
        std::memcpy(name, column->name, sizeof(column->name));
        Report(cb, 0, NID_ERR_DATATYPE, function, "Datatype not supported",
               {TokInt16(&type, VRAX_TOKID_SRC_DATATYPE), {name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME},
                TokCountry(country)});
        return NID_ERR_DATATYPE;
    }
    column->convert->srcOption = found->srcOption;
    column->convert->dstOption = found->dstOption;
    // Only numeric bindings set the flag, and a text column leaves *numericFlag as it was, so the
    // caller must clear it beforehand.
    if (found->numeric) *numericFlag = 1;
    return 0;
}

// For example, srcLength 11 and dstLength 9 copy 9 bytes and set dstLength to 9. A negative
// minimum becomes 0, and a null srcData copies nothing but still sets dstLength.
void CopySourceToDest(ControlBlock *cb, ColumnValue *value) {
    if (cb->separateDest != 1 || value->dstData == nullptr) return;
    int32_t n = value->srcLength < value->dstLength ? value->srcLength : value->dstLength;
    if (n < 0) n = 0;
    if (n > 0 && value->srcData != nullptr) std::memcpy(value->dstData, value->srcData, n);
    value->dstLength = n;
}

namespace {

// Each instantiation, <4,12> and <6,60>, has its own function-local static. It is built once, on
// the first call, with row r taken from kel::SeededPermutation(r, Places, …). Lookups return row
// seed % Period, and the pointer stays valid for the life of the process.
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

// Constructing or calling std::random_device may throw when no entropy source exists. In that case
// the steady clock count XOR the hashed thread id is used instead.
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

// Static storage zero-initialises it, so seeded_ and hasSpare_ start false and the first Next()
// seeds the counter.
thread_local Draws t_draws;

}  // namespace

Draws &Draws::OfThisThread() { return t_draws; }

// Two separate 32-bit seeds fill the 64-bit counter, one in each half.
uint64_t Draws::Seed() { return static_cast<uint64_t>(SeedForThisThread()) << 32 | SeedForThisThread(); }

}  // namespace kel::nid
