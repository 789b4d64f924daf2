// Narrow textual dates are read and written without a UTF-16 step where
// they can be; wide ones always hold UTF-16. The same characters must give
// the same outcome either way: status, row flag, errors with their tokens
// and messages, and the aged text, down to destinations too small for it.
#include "age_test_util.h"

namespace agetest {
namespace {

constexpr char kDefault[] = "";  // the default format "%DD/%MM/%YYYY %HH24:%MI:%SS:%FFFFFF"

struct PathCase {
    const char *format;
    const char *in;  // null: a NULL source
};

const PathCase kCases[] = {
    {kDefault, "29/02/2024 23:59:59:999999"},    // leap day, end of a day
    {kDefault, "28/02/2023 00:00:00:000000"},
    {kDefault, "1/2/2023 1:2:3:4"},              // one-digit fields
    {kDefault, "31/12/9998 10:00:00:000001"},    // aged past year 9999
    {kDefault, "29/02/2023 10:00:00:000000"},    // no such day: 56
    {kDefault, "01/13/2023 10:00:00:000000"},    // 55
    {kDefault, "01/01/0000 00:00:00:000000"},    // 54
    {kDefault, "01/01/2023 24:00:00:000000"},    // 57
    {kDefault, "01/01/2023 00:60:00:000000"},    // 58
    {kDefault, "01-01-2023 00:00:00:000000"},    // wrong separator
    {kDefault, "01/01/2023 00:00:00:0000001"},   // one fraction digit too many
    {kDefault, "\xef\xbc\x90" "1/01/2023 00:00:00:000000"},  // full-width digit
    {kDefault, "01/01/2023 00:00:00:000000\xc3\xa9"},          // trailing letter
    {kDefault, "01/01/2023 00:00:00:000000   "}, // padded
    {kDefault, "   "},                           // blank: passed on
    {kDefault, ""},                              // empty: passed on
    {kDefault, nullptr},                         // NULL
    {"%DD\xc2\xb7%MM\xc2\xb7%YYYY", "29\xc2\xb7" "02\xc2\xb7" "2024"},  // literal beyond ASCII
    {"%DD\xc2\xb7%MM\xc2\xb7%YYYY", "29\xc2\xb7" "02\xc2\xb7" "2023"},
    {"%DD\xc2\xb7%MM\xc2\xb7%YYYY", "29.02.2024"},
    {"%MM/%DD/%YYYY %HH:%MI %AM", "02/29/2024 12:00 am"},
    {"%MM/%DD/%YYYY %HH:%MI %AM", "02/29/2024 13:00 PM"},
    {"%DD-%MON-%YY", "29-feb-24"},
    {"%DD-%MON-%YY", "29-FEV-24"},
};

// Narrow and wide types of the same layout.
struct LayoutPair {
    int16_t narrow, wide;
    Value (*makeNarrow)(const std::string &);
    Value (*makeWide)(const std::string &);
};

const LayoutPair kLayouts[] = {
    {KEL_DT_DATE_CHARZ, KEL_DT_DATE_WCHARZ, Value::charz, Value::wcharz},
    {KEL_DT_DATE_VARCHAR, KEL_DT_DATE_WVARCHAR, Value::varchar, Value::wvarchar},
    {KEL_DT_DATE_CHAR, KEL_DT_DATE_WCHAR, Value::chars, Value::wchars},
};

constexpr int32_t kColumnLength = 30;  // fixed types: sources and results padded to it

struct Result {
    Out out;
    int32_t dstLength = 0;
    std::vector<kelhost::Err> errors;
};

// Bytes of a destination with room for chars characters (and a prefix).
int32_t RoomBytes(int16_t type, bool wide, int32_t chars) {
    const bool prefixed = type == KEL_DT_DATE_VARCHAR || type == KEL_DT_DATE_WVARCHAR;
    return (prefixed ? 2 : 0) + (wide ? 2 : 1) * chars;
}

class AgeNarrowWide : public FrameworkTest {
protected:
    // One value through a column of type; destination room in characters.
    Result Age(int16_t type, const PathCase &c, Value (*make)(const std::string &), bool wide,
               int32_t roomChars) {
        kelhost::Init init;
        init.cols.add(KEL_DT_INT32, 4, "ID").add(type, kColumnLength, "D");
        init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0)
            .add(VRAX_OPR_SOURCE_COLNAME, "D")
            .add(VRAX_OPR_SOURCE_FORMAT, c.format)
            .add(VRAX_OPR_AGE_YEARS, 1)
            .add(VRAX_OPR_AGE_DAYS, -1);
        kelhost::Instance inst("AGE", init);
        Result r;
        EXPECT_EQ(inst.rc(), 0);
        if (inst.rc() != 0) return r;
        std::string in = c.in ? c.in : "";
        if (type == KEL_DT_DATE_CHAR || type == KEL_DT_DATE_WCHAR) {
            // Fixed values fill the column (characters, not bytes).
            const size_t chars = kelhost::u16(in).size();
            if (chars < kColumnLength) in.append(kColumnLength - chars, ' ');
        }
        kelhost::RowSetBuilder b({{0, 4}, {0, RoomBytes(type, wide, roomChars)}});
        b.row({Value::of<int32_t>(1), c.in ? make(in) : Value::null()});
        EXPECT_EQ(inst.service(b.get()), 0);
        r.out = {b.result(0, 1, false), b.value(0, 1).status, b.rowDef(0).failed};
        r.dstLength = b.value(0, 1).dstLength;
        r.errors = inst.errors();
        return r;
    }
};

// The characters of a result: narrow bytes or wide units as UTF-8, after a
// varying type's prefix and before a fixed type's padding.
std::string Chars(const Result &r, const LayoutPair &p, bool wide) {
    const bool prefixed = p.narrow == KEL_DT_DATE_VARCHAR;
    std::vector<uint8_t> body(r.out.bytes.begin() + (prefixed && r.out.bytes.size() >= 2 ? 2 : 0),
                              r.out.bytes.end());
    std::string text = Text(body, wide);
    // Fixed types pad to the column length: bytes when narrow, units when wide.
    if (p.narrow == KEL_DT_DATE_CHAR) text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

TEST_F(AgeNarrowWide, SameOutcomeForTheSameCharacters) {
    // Rooms around the 26 characters of the default format, and plenty.
    for (const int32_t room : {25, 26, 27, 40}) {
        for (const LayoutPair &p : kLayouts) {
            for (const PathCase &c : kCases) {
                const std::string what = std::string("type ") + std::to_string(p.narrow) +
                                         " room " + std::to_string(room) + " '" +
                                         (c.in ? c.in : "NULL") + "' by '" + c.format + "'";
                const Result n = Age(p.narrow, c, p.makeNarrow, false, room);
                const Result w = Age(p.wide, c, p.makeWide, true, room);
                EXPECT_EQ(n.out.status, w.out.status) << what;
                EXPECT_EQ(n.out.failed, w.out.failed) << what;
                if (n.out.status == 0 && w.out.status == 0) {
                    EXPECT_EQ(Chars(n, p, false), Chars(w, p, true)) << what;
                } else if (n.out.failed) {
                    // Nothing written: the destination keeps its room.
                    EXPECT_EQ(n.dstLength, RoomBytes(p.narrow, false, room)) << what;
                    EXPECT_EQ(w.dstLength, RoomBytes(p.wide, true, room)) << what;
                }
                ASSERT_EQ(n.errors.size(), w.errors.size()) << what;
                for (size_t i = 0; i < n.errors.size(); ++i) {
                    const kelhost::Err &a = n.errors[i], &b = w.errors[i];
                    EXPECT_EQ(a.code, b.code) << what;
                    EXPECT_EQ(a.row, b.row) << what;
                    ASSERT_EQ(a.tokens.size(), b.tokens.size()) << what;
                    for (size_t t = 0; t < a.tokens.size(); ++t) {
                        EXPECT_EQ(a.tokens[t].id, b.tokens[t].id) << what;
                        // The data type token names the column's own type.
                        if (a.tokens[t].id != VRAX_TOKID_DST_DATATYPE) {
                            EXPECT_EQ(a.tokens[t].text, b.tokens[t].text) << what;
                        }
                    }
                    if (a.code != KEL_AGE_ERR_WRITE_DEST) {
                        EXPECT_EQ(a.message, b.message) << what;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace agetest
