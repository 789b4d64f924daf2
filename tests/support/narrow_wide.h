// The same texts through a provider on a narrow text column and on the
// wide column of the same layout (CHAR / WCHAR, VARCHAR / WVARCHAR, CHARZ /
// WCHARZ): a provider may work ASCII values of narrow columns its own short
// way, and must give what its UTF-16 way gives. Each row's outcome comes
// back as text, a result decoded from its layout.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kel_checks.h"
#include "kel_host.h"

namespace kelcheck {

struct TextOutcome {
    int32_t status = 0;
    uint8_t failed = 0;
    int32_t dstNull = 0;
    std::string text;  // the result when the row did not fail
    bool operator==(const TextOutcome &o) const {
        return status == o.status && failed == o.failed && dstNull == o.dstNull && text == o.text;
    }
};

inline std::ostream &operator<<(std::ostream &os, const TextOutcome &o) {
    return os << "status " << o.status << " failed " << int(o.failed) << " null " << o.dstNull
              << " \"" << o.text << "\"";
}

inline int16_t WideLayoutOf(int16_t narrow) {
    return narrow == KEL_DT_CHAR ? KEL_DT_WCHAR : narrow == KEL_DT_VARCHAR ? KEL_DT_WVARCHAR
                                                                           : KEL_DT_WCHARZ;
}

inline bool IsWideLayout(int16_t type) {
    return type == KEL_DT_WCHAR || type == KEL_DT_WVARCHAR || type == KEL_DT_WCHARZ;
}

inline kelhost::Value TextValue(int16_t type, const std::optional<std::string> &text) {
    if (!text) return NullValue();
    switch (type) {
        case KEL_DT_CHAR: return kelhost::Value::chars(*text);
        case KEL_DT_VARCHAR: return kelhost::Value::varchar(*text);
        case KEL_DT_CHARZ: return kelhost::Value::charz(*text);
        case KEL_DT_WCHAR: return kelhost::Value::wchars(*text);
        case KEL_DT_WVARCHAR: return kelhost::Value::wvarchar(*text);
        default: return kelhost::Value::wcharz(*text);
    }
}

// A result's characters (UTF-8), as its layout delimits them.
inline std::string ResultText(int16_t type, std::vector<uint8_t> b) {
    const bool varying = type == KEL_DT_VARCHAR || type == KEL_DT_WVARCHAR;
    if (varying) {
        // The bytes behind the 2-byte length, as many as it gives.
        const size_t n = b.size() >= 2 ? (b[0] | b[1] << 8) : 0;
        const size_t end = std::min(b.size(), 2 + n);
        b.resize(end);
        b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(2, end)));
    }
    if (!IsWideLayout(type)) {
        std::string s(b.begin(), b.end());
        if (type == KEL_DT_CHARZ) s = s.substr(0, s.find('\0'));
        return s;
    }
    std::vector<kel_utf16> units(b.size() / 2);
    if (!units.empty()) std::memcpy(units.data(), b.data(), units.size() * 2);
    if (type == KEL_DT_WCHARZ) {
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i] == 0) units.resize(i);
        }
    }
    units.push_back(0);
    return kelhost::utf8(units.data());
}

// What a test needs to open its provider on a column of type and length
// (characters), the source column at index 1 after an INT32 column.
using MakeRequest = std::function<std::unique_ptr<kelhost::Init>(int16_t type, int32_t length,
                                                                 uint8_t separateDest)>;

// Serves texts (nullopt: NULL) in one row set on a column of type, with
// room bytes of destination per narrow character (twice as many wide).
inline std::vector<TextOutcome> ServeTexts(const char *provider, const MakeRequest &make,
                                           int16_t type, int32_t length, int32_t room,
                                           uint8_t separateDest,
                                           const std::vector<std::optional<std::string>> &texts) {
    // The wide room holds as many characters as the narrow one: twice the
    // bytes, the 2-byte length prefix of a varying layout once.
    const int32_t wideRoom = type == KEL_DT_WVARCHAR ? 2 * room - 2 : 2 * room;
    const int32_t dstRoom = IsWideLayout(type) ? wideRoom : room;
    auto init = make(type, length, separateDest);
    kelhost::Instance instance(provider, *init);
    if (instance.rc() != 0) return {TextOutcome{instance.rc(), 1, 0, "init"}};
    size_t largest = 8;
    for (const auto &t : texts) largest = std::max(largest, t ? t->size() * 2 + 4 : 0);
    // In place the value's own buffer is the room, at least as large as the
    // largest value.
    const int32_t sourceRoom = std::max(static_cast<int32_t>(largest), separateDest ? 0 : dstRoom);
    kelhost::RowSetBuilder rows({{4, 4}, {sourceRoom, dstRoom}});
    for (size_t i = 0; i < texts.size(); ++i) {
        rows.row({kelhost::Value::of(static_cast<int32_t>(i)), TextValue(type, texts[i])});
    }
    const int32_t rc = instance.service(rows.get());
    std::vector<TextOutcome> out;
    for (size_t i = 0; i < texts.size(); ++i) {
        const ColumnValue &v = rows.value(i, 1);
        TextOutcome o{v.status, rows.rowDef(i).failed, separateDest ? v.dstNull : v.srcNull, ""};
        if (rc != 0) o.status = rc;
        if (!o.failed) o.text = ResultText(type, rows.result(i, 1, separateDest == 0));
        out.push_back(o);
    }
    return out;
}

}  // namespace kelcheck

namespace kelcheck {

// Every narrow layout, in place and into a separate destination of each
// room: the narrow column's outcomes equal the wide column's, row by row.
// length: the column's declared length; rooms: destination bytes per
// character (in place the source buffer is at least as large).
inline void ExpectNarrowMatchesWide(const char *provider, const MakeRequest &make,
                                    const std::vector<std::optional<std::string>> &texts,
                                    int32_t length, std::initializer_list<int32_t> rooms) {
    for (int16_t narrow : {KEL_DT_CHAR, KEL_DT_VARCHAR, KEL_DT_CHARZ}) {
        for (uint8_t separate : {uint8_t(1), uint8_t(0)}) {
            for (int32_t room : rooms) {
                const auto got = ServeTexts(provider, make, narrow, length, room, separate, texts);
                const auto want =
                    ServeTexts(provider, make, WideLayoutOf(narrow), length, room, separate, texts);
                ASSERT_EQ(got.size(), want.size());
                for (size_t i = 0; i < got.size(); ++i) {
                    // Non-ASCII text takes more narrow bytes than wide units
                    // (and a fixed layout pads to bytes in one, characters in
                    // the other): compared only where the room holds twice
                    // its bytes, in the layouts that do not pad.
                    const std::string &t = texts[i].value_or("");
                    const bool ascii = std::all_of(t.begin(), t.end(),
                                                   [](char c) { return (c & 0x80) == 0; });
                    if (!ascii && (narrow == KEL_DT_CHAR || 2 * static_cast<int32_t>(t.size()) + 2 > room))
                        continue;
                    EXPECT_EQ(got[i], want[i])
                        << provider << " type " << narrow << (separate ? "" : " in place")
                        << " room " << room << " value \"" << texts[i].value_or("(NULL)") << "\"";
                }
            }
        }
    }
}

}  // namespace kelcheck
