// A working setting of every built-in provider, for tests and fuzz targets
// that drive all of them alike: the operands, a flags operand, optional
// operands that a caller may add by bit, and a value each masks. The lookup
// provider reads a small SQLite table made by MakeLookupTable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kel_host.h"
#include "lkp_db.h"

namespace kelsetup {

struct OptionalOperand {
    uint16_t id;
    int32_t value;
    const char *text;  // null: a value operand
};

struct ProviderSetup {
    const char *name;
    uint16_t flagsOperand;  // 0: none
    int32_t usualFlags;     // flags of the usual setting
    int16_t usualType;      // column type of the usual setting and its sample
    const char *sample;     // a value the usual setting masks
    std::vector<OptionalOperand> optional;
};

inline const std::vector<std::string> &ProviderNames() {
    static const std::vector<std::string> names = {"NID", "CCN", "EML", "HASH", "AGE", "COL", "LKP"};
    return names;
}

inline ProviderSetup Setup(const std::string &name) {
    if (name == "NID")
        return {"NID", 0, 0, KEL_DT_CHARZ, "123-45-6789",
                {{VRAX_OPR_NID_US_FLAGS, 7, nullptr}, {VRAX_OPR_NID_FR_FLAGS, 31, nullptr},
                 {VRAX_OPR_NID_IT_FLAGS, 7, nullptr}, {VRAX_OPR_NID_UK_FLAGS, 3, nullptr},
                 {VRAX_OPR_NID_CA_FLAGS, 1, nullptr}, {VRAX_OPR_FLAGS, VRAX_FLAG_VALIDATE_INPUT, nullptr},
                 {VRAX_OPR_FLAGS, VRAX_FLAG_IGNORE_INVALID, nullptr}}};
    if (name == "CCN")
        return {"CCN", VRAX_OPR_CCN_FLAGS, VRAX_FLAG_CCN_ISSUER6, KEL_DT_CHARZ, "4111111111111111",
                {{VRAX_OPR_FLAGS, VRAX_FLAG_IGNORE_INVALID, nullptr}}};
    if (name == "EML")
        return {"EML", VRAX_OPR_EML_FLAGS, VRAX_EML_FLAG_MASK, KEL_DT_CHARZ, "alice@example.com",
                {{VRAX_OPR_EML_DOMAIN, 0, "corp.example"}, {VRAX_OPR_EML_NAME1_COLINDEX, 1, nullptr},
                 {VRAX_OPR_EML_NAME2_COLINDEX, 2, nullptr}, {VRAX_OPR_EML_SEP, VRAX_EML_SEP_DOT, nullptr},
                 {VRAX_OPR_EML_DOMAIN_METHOD, VRAX_EML_DOMAIN_HASH, nullptr}, {VRAX_OPR_EML_USERPRFX, 0, "user"},
                 {VRAX_OPR_EML_HASHSEED, 0, "seed"}}};
    if (name == "HASH")
        return {"HASH", VRAX_OPR_HASH_FLAGS, 0, KEL_DT_CHARZ, "Alice",
                {{VRAX_OPR_SOURCE_COLS, 0, "SRC,SECOND"}, {VRAX_OPR_HASH_TRIMCHAR, 0, "-. "},
                 {VRAX_OPR_HASH_SEP, 0, "|"}, {VRAX_OPR_HASH_MAXVALUE, 1000, nullptr},
                 {VRAX_OPR_HASH_NULL_VALUE, 7, nullptr}, {VRAX_OPR_HASH_MIXED_VALUE, 9, nullptr}}};
    if (name == "AGE")
        return {"AGE", VRAX_OPR_FLAGS, 0, KEL_DT_DATE_CHARZ, "1980-05-17",
                {{VRAX_OPR_AGE_MONTHS, 14, nullptr}, {VRAX_OPR_AGE_WEEKS, 2, nullptr},
                 {VRAX_OPR_AGE_DAYS, 400, nullptr}, {VRAX_OPR_AGE_SET_YEAR, 1999, nullptr},
                 {VRAX_OPR_SOURCE_FORMAT, 0, "%DD/%MM/%YYYY %HH:%MI"}, {VRAX_OPR_AGE_PIVOT, 50, nullptr},
                 {VRAX_OPR_AGE_YEARS, -3, nullptr}}};
    if (name == "COL")
        return {"COL", VRAX_OPR_FLAGS, 0, KEL_DT_CHARZ, "Hello World 42",
                {{VRAX_OPR_COL_SEED, 0, "other-seed"}, {VRAX_OPR_COL_NUMTEXT, 0, nullptr},
                 {VRAX_OPR_COL_BINARY, 1, nullptr}, {VRAX_OPR_COL_BINARY, VRAX_COL_BINARY_KEEPMAGNITUDE, nullptr},
                 {VRAX_OPR_COL_FIXEDLEN, 12, nullptr}, {VRAX_OPR_COL_CHARSET, 0, "abc0-9"},
                 {VRAX_OPR_COL_COPY, 0, "1,3-4"}, {VRAX_OPR_COL_MASK, VRAX_COL_MASK_KEEPLEN, nullptr}}};
    if (name == "LKP")
        return {"LKP", VRAX_OPR_LKP_FLAGS, 0, KEL_DT_CHARZ, "ann",
                {{VRAX_OPR_LKP_KEEP_ON_MISS, 0, nullptr}, {VRAX_OPR_LKP_CACHE_SIZE, 4, nullptr},
                 {VRAX_OPR_LKP_TRIMCHAR, 0, " -"}, {VRAX_OPR_LKP_HASH_SEED, 77, nullptr},
                 {VRAX_OPR_LKP_RANDOM_LIMIT, 5, nullptr}, {VRAX_OPR_LKP_NULL_VALUE, 1, nullptr},
                 {VRAX_OPR_LKP_KEEP_NULL_COLS, 0, "first_name"}}};
    return {nullptr, 0, 0, 0, nullptr, {}};
}

// Where the lookup provider finds its table: "Driver=...;Database=FILE;".
struct LookupPlace {
    std::string database;
    std::string folder;  // cache folder, with a trailing '/'
};

// Makes the lookup table `names` in an SQLite file of `folder`.
inline LookupPlace MakeLookupTable(const std::string &folder) {
    LookupPlace place{"Driver=SQLite3;Database=" + folder + "/lookup.db;", folder + "/"};
    lkptest::Exec(place.database, {"CREATE TABLE names (seq INTEGER, src VARCHAR(40), first_name VARCHAR(40))",
                                   "INSERT INTO names VALUES (1, 'ann', 'Bea'), (2, 'carl', 'Dan'), (3, NULL, 'Eve'),"
                                   " (4, '', NULL), (5, '0', 'Zed')"});
    return place;
}

constexpr int32_t kTextLength = 40;

// Columns: SRC (the given type), SECOND and FIRST_NAME (text), H (integer).
// NID takes its country from the flags (US when 0); `optional` selects
// optional operands by bit.
inline void Configure(kelhost::Init &init, const std::string &name, int16_t type, int32_t flags, uint32_t optional,
                      const LookupPlace &lookup, int32_t precision = 12, int16_t scale = 2) {
    ProviderSetup p = Setup(name);
    init.cols.add(type, kTextLength, "SRC", precision, scale);
    init.cols.add(KEL_DT_CHARZ, kTextLength, "SECOND").add(KEL_DT_CHARZ, kTextLength, "FIRST_NAME");
    init.cols.add(KEL_DT_INT32, 4, "H");
    if (name == "NID") {
        static const char *const kCountries[] = {"US", "FR", "ES", "IT", "UK", "CA"};
        init.ops.add(VRAX_OPR_SWITCH_LITERAL, kCountries[static_cast<uint32_t>(flags) % 6]);
    } else {
        init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0);
    }
    if (name == "HASH") {
        if (!(optional & 1)) init.ops.add(VRAX_OPR_SOURCE_COLS, "SRC");
        init.ops.add(VRAX_OPR_HASH_DEST_COLNAME, "H").add(VRAX_OPR_HASH_SEED, 12345);
    } else {
        init.ops.add(VRAX_OPR_SOURCE_COLINDEX, 0);
    }
    if (name == "AGE") {
        init.ops.add(VRAX_OPR_AGE_YEARS, 1);
        // Dates held as text need a format.
        static const int16_t kTextTypes[] = {KEL_DT_CHAR, KEL_DT_VARCHAR, KEL_DT_CHARZ, KEL_DT_WCHAR,
                                             KEL_DT_WVARCHAR, KEL_DT_WCHARZ, KEL_DT_DATE_CHARZ, KEL_DT_DATE_WCHARZ,
                                             KEL_DT_DATE_CHAR, KEL_DT_DATE_VARCHAR, KEL_DT_DATE_WCHAR,
                                             KEL_DT_DATE_WVARCHAR};
        for (int16_t t : kTextTypes)
            if (t == type) init.ops.add(VRAX_OPR_SOURCE_FORMAT, "%YYYY-%MM-%DD");
    }
    if (name == "COL") {
        init.ops.add(VRAX_OPR_COL_MASK, VRAX_COL_MASK_FREELEN);
        if (!(optional & 1)) init.ops.add(VRAX_OPR_COL_SEED, "base-seed");
    }
    if (name == "LKP")
        init.ops.add(VRAX_OPR_LKP_LDS_LIBRARY, "libVRAXLDSTRXLib").add(VRAX_OPR_LKP_DATABASE, lookup.database)
            .add(VRAX_OPR_LKP_TABLE, "names").add(VRAX_OPR_LKP_REPLACE_COLS, "first_name")
            .add(VRAX_OPR_LKP_SEQ_COLNAME, "seq").add(VRAX_OPR_LKP_TEMP_DIR, lookup.folder);
    if (p.flagsOperand) init.ops.add(p.flagsOperand, flags);
    for (size_t k = 0; k < p.optional.size() && k < 32; ++k) {
        if (!(optional & (1u << k))) continue;
        const OptionalOperand &o = p.optional[k];
        if (o.text) init.ops.add(o.id, o.text, o.value);
        else init.ops.add(o.id, o.value);
    }
}

// Configure with the provider's usual flags and type.
inline void ConfigureUsual(kelhost::Init &init, const std::string &name, const LookupPlace &lookup) {
    ProviderSetup p = Setup(name);
    Configure(init, name, p.usualType, p.usualFlags, 0, lookup);
}

}  // namespace kelsetup
