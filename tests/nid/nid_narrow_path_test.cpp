// The row skeleton with and without the narrow path of a narrow text
// column: every value, plain or awkward, in every narrow layout, in place
// and into destinations of every size (too small ones included), must leave
// the same code, status, lengths, NULL indicators, buffer bytes (refusals
// included) and error entries either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "VRAXDataCnv.h"
#include "country.h"
#include "kel/common.h"
#include "nid_test_util.h"

namespace {

const nid::Country &CountryCoded(const char *code) {
    for (const nid::Country *c : nid::Countries()) {
        if (std::strcmp(c->code, code) == 0) return *c;
    }
    throw std::runtime_error("no such country");
}

// An operand's low 16 bits into the country's state, as Init stores it.
void SetOperand(const nid::Country &country, nid::CountryState &state, uint16_t id, int16_t v) {
    for (const nid::CountryOperand &o : country.operands) {
        if (o.spec.id == id) std::memcpy(state.bytes + o.offset, &v, sizeof v);
    }
}

struct Entry {
    int32_t code;
    int32_t row;
    int16_t tokens;
    bool operator==(const Entry &) const = default;
};

// Everything one value leaves behind.
struct RowResult {
    int32_t rc;
    int32_t status;
    uint8_t failed;
    int32_t srcLength;
    int32_t dstLength;
    uint8_t srcNull;
    uint8_t dstNull;
    std::vector<uint8_t> src;
    std::vector<uint8_t> dst;
    std::vector<Entry> errors;
    bool operator==(const RowResult &) const = default;
};

// The value's bytes in a narrow layout, in a buffer of room bytes at least
// (the rest a filler that shows every byte written).
std::vector<uint8_t> SourceBytes(int16_t type, const std::string &text, int32_t room,
                                 int32_t *srcLength) {
    const size_t prefix = type == KEL_DT_VARCHAR ? 2 : 0;
    std::vector<uint8_t> b(prefix + text.size() + (type == KEL_DT_CHARZ ? 1 : 0), 0);
    if (prefix) {
        b[0] = static_cast<uint8_t>(text.size() & 0xFF);
        b[1] = static_cast<uint8_t>(text.size() >> 8);
    }
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(prefix));
    // A fixed layout is exactly its bytes; the others may lie in more room.
    *srcLength = type == KEL_DT_CHAR ? static_cast<int32_t>(b.size())
                                     : std::max(static_cast<int32_t>(b.size()), room);
    b.resize(std::max(static_cast<size_t>(room), b.size()), 0xA5);
    return b;
}

struct PathSetup {
    const char *country;
    int16_t separator;  // VRAX_OPR_NID_US_SEP / _CA_SEP, 0: not given
    uint16_t separatorId;
    int16_t flags;      // VRAX_OPR_FLAGS
    int16_t options;    // VRAX_OPR_NID_US_FLAGS
};

RowResult Serve(const PathSetup &s, int16_t type, int32_t length, uint8_t separate, int32_t room,
                const std::string &text, bool narrowPath) {
    const nid::Country &country = CountryCoded(s.country);
    ConvertBlock convert{};
    ColumnDesc column{};
    column.dataType = type;
    column.length = length;
    column.convert = &convert;
    ErrorList errors{};
    ControlBlock cb{};
    cb.separateDest = separate;
    cb.flags = s.flags;
    cb.sourceIndex = 0;
    cb.sourceColumn = &column;
    cb.errors = &errors;
    nid::CountryState state{};
    if (s.separator != 0) SetOperand(country, state, s.separatorId, s.separator);
    if (s.options != 0) SetOperand(country, state, VRAX_OPR_NID_US_FLAGS, s.options);
    RowResult r{};
    r.rc = country.init(&cb, state.bytes);
    if (r.rc != 0) return r;
    const nid::NarrowColumn narrow = narrowPath ? nid::NoteNarrowColumn(&column) : nid::NarrowColumn{};
    if (narrowPath) {
        EXPECT_NE(narrow.type, 0);
    }

    int32_t srcLength = 0;
    std::vector<uint8_t> src = SourceBytes(type, text, separate ? 0 : room, &srcLength);
    std::vector<uint8_t> dst(static_cast<size_t>(room), 0x5A);
    ColumnValue value{};
    value.srcLength = srcLength;
    value.srcData = src.data();
    value.dstLength = separate ? room : 0;
    value.dstData = separate ? dst.data() : nullptr;
    value.dstNull = 1;
    RowDefine row{};
    row.valueCount = 1;
    row.values = &value;
    r.rc = nid::MaskRow(country, VRAX_METHOD_MASK, &cb, &row, state.bytes, narrow, &value, 7);
    r.status = value.status;
    r.failed = row.failed;
    r.srcLength = value.srcLength;
    r.dstLength = value.dstLength;
    r.srcNull = value.srcNull;
    r.dstNull = value.dstNull;
    r.src = src;
    r.dst = dst;
    for (const ErrorEntry *e = errors.first; e != nullptr; e = e->next) {
        r.errors.push_back({e->code, e->row, e->tokenCount});
    }
    kel::ReleaseErrorList(&errors, false);
    return r;
}

TEST(NidNarrowPath, NarrowPathLeavesWhatTheGeneralPathLeaves) {
    const std::vector<std::string> us = {
        "015-36-2404", "015362404", "015 36 2404", "015.36.2404", "  015-36-2404   ",
        "015-36.2404", "015-362-404", "0153-6-2404", "015--362404", "015-36-240", "0153624041",
        "015-36-24045", "015-36-24O4", "015-3a-2404", "+15-36-2404", "000-00-0000",
        "078-05-1120", "457-55-5462", "900-12-3456", "999-99-9999", "734-12-3456",
        "015-00-2404", "015-36-0000", "015-98-2404", "016-01-0001", std::string("015-36\0002404", 11),
        "015\t36\t2404", "\xc3\xa9" "015362404", std::string(14, ' ') + "015-36-2404",
        std::string(15, ' ') + "015-36-2404", "", "    ",
        // A byte above ASCII in every word the ASCII check reads (the last
        // one overlapping), and in values too short for a word.
        "015-36-240\xe9", "015-3\xe9-2404", "0153624\xe9", "01536240\xe9", "\xe9",
        "015362404\x80",
        // Read in words where they lie: the first and last areas, groups
        // that wrap in even and odd areas, serials that shift to all zeros
        // once (offset 3 in even areas, 5 in odd ones), both refused
        // numbers in nine digits.
        "001-01-0001", "772-10-1234", "773-01-1234", "016-99-1234", "015-99-1234",
        "016-00-1234", "015-00-1234", "016-01-1234", "015-98-1234", "016-36-7654",
        "015-36-5432", "016367654", "015365432", "078051120", "457555462", "1015-36-2404",
    };
    const std::vector<std::string> ca = {"046-454-286", "046 454 286", "046454286", "046454287"};
    const PathSetup setups[] = {
        {"US", 0, VRAX_OPR_NID_US_SEP, 0, 0},
        {"US", NID_SEP_DASH, VRAX_OPR_NID_US_SEP, 0, 0},
        {"US", NID_SEP_NONE, VRAX_OPR_NID_US_SEP, VRAX_FLAG_IGNORE_INVALID, 0},
        {"US", NID_SEP_DOT, VRAX_OPR_NID_US_SEP, VRAX_FLAG_VALIDATE_INPUT, 0},
        {"US", NID_SEP_SPACE, VRAX_OPR_NID_US_SEP, 0, VRAX_FLAG_US_TABLE_2006},
        {"CA", 0, VRAX_OPR_NID_CA_SEP, 0, 0},
    };
    for (const PathSetup &s : setups) {
        const std::vector<std::string> &texts = std::strcmp(s.country, "CA") == 0 ? ca : us;
        for (int16_t type : {KEL_DT_CHAR, KEL_DT_VARCHAR, KEL_DT_CHARZ}) {
            for (int32_t length : {11, 40}) {
                for (uint8_t separate : {uint8_t(1), uint8_t(0)}) {
                    for (int32_t room : {8, 9, 10, 11, 12, 13, 40}) {
                        for (const std::string &text : texts) {
                            const RowResult narrow =
                                Serve(s, type, length, separate, room, text, true);
                            const RowResult general =
                                Serve(s, type, length, separate, room, text, false);
                            EXPECT_TRUE(narrow == general)
                                << s.country << " sep " << s.separator << " flags " << s.flags
                                << " type " << type << " length " << length
                                << (separate ? "" : " in place") << " room " << room
                                << " value \"" << text << "\" rc " << narrow.rc << "/" << general.rc
                                << " status " << narrow.status << "/" << general.status;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
