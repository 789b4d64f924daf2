// Destination and source types: implied maxima, refused destinations, the
// width of every integer output, text output, date and timestamp sources.
#include "hash_test_util.h"

using namespace hashtest;

namespace {

// Adds nothing to HashTest: the tests here declare their own columns instead of the standard ones.
class HashTypes : public HashTest {};

// Destination type, with or without a configured maximum, and the result
// of Init.
struct DestCase {
    int16_t type;
    // 0 means no maximum operand is given.
    int32_t maximum;
    int32_t rc;
};

class HashDestTypes : public HashTypes, public ::testing::WithParamInterface<DestCase> {};

// Each case pairs a source A with a destination D of the case's type code and length 8; a refusal
// on the destination records exactly one error naming the type code and D.
TEST_P(HashDestTypes, InitAcceptsOrRefusesTheDestination) {
    const DestCase &c = GetParam();
    Columns({{KEL_DT_CHARZ, 20, "A"}, {c.type, 8, "D"}});
    Basics("A", "D");
    if (c.maximum) init.ops.add(VRAX_OPR_HASH_MAXVALUE, c.maximum);
    auto inst = Start();
    EXPECT_EQ(inst->rc(), c.rc) << "type " << c.type;
    if (c.rc == KEL_HASH_ERR_DEST_TYPE || c.rc == KEL_HASH_ERR_NO_MAXIMUM) {
        std::vector<kelhost::Err> errs = inst->errors();
        ASSERT_EQ(errs.size(), 1u);
        EXPECT_EQ(errs[0].token(VRAX_TOKID_DST_DATATYPE), std::to_string(c.type));
        EXPECT_EQ(errs[0].token(VRAX_TOKID_COLNAME), "D");
    }
}

// Two cases for each of the 27 type codes, 54 in all: one with maximum 50 and one without.
std::vector<DestCase> DestCases() {
    std::vector<DestCase> cases;
    const int16_t all[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19,
                           20, 21, 22, 23, 24, 25, 26, 27, 28, 101};
    for (int16_t t : all) {
        // Codes refused as a destination; with a maximum, 101 is still accepted although it falls
        // in the t >= 24 range.
        const bool refused = t == 8 || t == 10 || (t >= 14 && t <= 18) || t == 22 || t >= 24;
        // Codes with an implied maximum; 22 and 24 are in both lists, so without a maximum they
        // pass the maximum check and are then refused.
        const bool implied = t == 9 || t == 21 || t == 22 || t == 23 || t == 24;
        // With a maximum: only the refused list fails. Without one, the
        // implied maximum decides first, then the refused list.
        cases.push_back({t, 50, refused && t != 101 ? KEL_HASH_ERR_DEST_TYPE : 0});
        // For example, 9 gives 0 either way, 1 without a maximum gives the no-maximum code, and
        // 101 gives 0 with a maximum but the no-maximum code without.
        cases.push_back({t, 0, !implied ? KEL_HASH_ERR_NO_MAXIMUM
                               : (t == 22 || t == 24) ? KEL_HASH_ERR_DEST_TYPE : 0});
    }
    return cases;
}

// No name generator is given, so cases are named by index.
INSTANTIATE_TEST_SUITE_P(All, HashDestTypes, ::testing::ValuesIn(DestCases()));

// For 32-, 16- and 8-bit destinations without a maximum operand, the implied maximum is each
// type's largest positive value, reported as an 8-byte value, and the result written in the
// destination's size matches the reference hash under that maximum.
TEST_F(HashTypes, ImpliedMaximaBoundTheResults) {
    struct Case { int16_t type; int32_t size; uint64_t max; };
    for (Case c : {Case{KEL_DT_INT32, 4, 2147483647u}, Case{KEL_DT_INT16, 2, 32767u},
                   Case{KEL_DT_INT8, 1, 127u}}) {
        kelhost::Init in;
        in.cols.add(KEL_DT_CHARZ, 20, "A").add(c.type, c.size, "D");
        in.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLS, "A")
            .add(VRAX_OPR_HASH_DEST_COLNAME, "D");
        kelhost::Instance inst("HASH", in);
        ASSERT_EQ(inst.rc(), 0);
        uint64_t max = 0;
        uint32_t size = sizeof max;
        ASSERT_EQ(Provider_GetInfo(inst.token(), VRAX_INFO_HASH_MAXVALUE, &max, &size), 0);
        EXPECT_EQ(size, 8u);
        EXPECT_EQ(max, c.max);
        // No separate buffer for the source, and a destination buffer of exactly the type's size,
        // starting zeroed.
        kelhost::RowSetBuilder b({{0, 0}, {0, c.size}});
        b.row({Txt("some text"), Value::raw("\0\0\0\0", c.size)});
        ASSERT_EQ(inst.service(b.get()), 0);
        std::vector<uint8_t> r = b.result(0, 1);
        ASSERT_EQ(r.size(), static_cast<size_t>(c.size));
        uint64_t got = 0;
        std::memcpy(&got, r.data(), r.size());
        EXPECT_EQ(got, RefHash("some text", 0, static_cast<uint32_t>(c.max)));
    }
}

// Each accepted output form: integers of every width, signed fixed values
// sign-extended, numbers as text.
TEST_F(HashTypes, WritesEveryIntegerWidthAndText) {
    // The source plus five destinations; each loop pass hashes into one of them and leaves the
    // others as blank values.
    Columns({{KEL_DT_CHARZ, 20, "A"},
             {KEL_DT_INT64, 8, "D64", 8},
             {KEL_DT_INT16, 2, "D16", 2},
             {KEL_DT_INT8, 1, "D8", 1},
             {KEL_DT_CHARZ, 20, "DT", 21},
             {KEL_DT_WCHARZ, 20, "DW", 42}});
    const char *dests[] = {"D64", "D16", "D8", "DT", "DW"};
    for (int k = 0; k < 5; ++k) {
        kelhost::Init in;
        // A fresh Init per destination, copying the fixture's column list, because each pass needs
        // its own destination operand.
        for (int16_t i = 0; i < init.cols.count(); ++i) in.cols.add(init.cols[i].dataType,
            init.cols[i].length, kelhost::utf8(init.cols[i].name));
        in.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLS, "A")
            .add(VRAX_OPR_HASH_DEST_COLNAME, dests[k]).add(VRAX_OPR_HASH_MAXVALUE, 100);
        kelhost::Instance inst("HASH", in);
        ASSERT_EQ(inst.rc(), 0) << dests[k];
        kelhost::RowSetBuilder b(layout);
        std::vector<Value> blank = {Value::of<int64_t>(0), Value::of<int16_t>(0),
                                    Value::of<int8_t>(0), Txt(""), Value::wcharz("")};
        std::vector<Value> hashed = {Txt("abc")}, fixed = {kNull};
        hashed.insert(hashed.end(), blank.begin(), blank.end());
        fixed.insert(fixed.end(), blank.begin(), blank.end());
        // Row 0 hashes "abc", 15 under maximum 100 (3014 mod 100 + 1); row 1 has a null source,
        // which every form gets as -1.
        b.row(hashed).row(fixed);
        ASSERT_EQ(inst.service(b.get()), 0);
        // Destination dests[k] is column 1 + k, since A is column 0.
        const size_t col = 1 + k;
        EXPECT_EQ(b.value(0, col).status, 0);
        EXPECT_EQ(b.value(1, col).status, 0);
        switch (k) {
        case 0:
            EXPECT_EQ(As<int64_t>(b.result(0, col)), 15);
            EXPECT_EQ(As<int64_t>(b.result(1, col)), -1);
            break;
        case 1:
            EXPECT_EQ(As<int16_t>(b.result(0, col)), 15);
            EXPECT_EQ(As<int16_t>(b.result(1, col)), -1);
            break;
        case 2:
            EXPECT_EQ(As<int8_t>(b.result(0, col)), 15);
            EXPECT_EQ(As<int8_t>(b.result(1, col)), -1);
            break;
        case 3:
            EXPECT_EQ(b.resultText(0, col), "15");
            EXPECT_EQ(b.resultText(1, col), "-1");
            break;
        default:
            EXPECT_EQ(b.resultText(0, col, true), "15");
            EXPECT_EQ(b.resultText(1, col, true), "-1");
        }
    }
}

// With separateDest set to 0 and no separate buffer, the hash is written over the destination's
// own value: the 7 given for D becomes 15, the hash of "abc" under maximum 100.
TEST_F(HashTypes, InPlaceDestinationIsOverwritten) {
    Columns({{KEL_DT_CHARZ, 20, "A"}, {KEL_DT_INT32, 4, "D"}});
    init.separateDest = 0;
    Basics("A", "D");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    kelhost::RowSetBuilder b = Rows();
    b.row({Txt("abc"), I32(7)});
    ASSERT_EQ(inst->service(b.get()), 0);
    EXPECT_EQ(As<int32_t>(b.result(0, 1, true)), 15);
}

// Dates, times and timestamps enter the hash in fixed text forms; a text
// column holding a timestamp in the user format enters like a timestamp.
TEST_F(HashTypes, DatesAndTimestampsEnterInFixedForms) {
    // One value per column: the typed date, time and timestamp, and the same timestamp as narrow
    // and wide text in the user format given by the source-format operand.
    KELDate date{2024, 1, 31};
    KELTime time{12, 30, 45};
    KELTimestamp stamp{2024, 1, 31, 12, 30, 45, 500000000};
    Columns({{KEL_DT_DATE, 0, "DA"},
             {KEL_DT_TIME, 0, "TI"},
             {KEL_DT_TIMESTAMP, 0, "TS"},
             {KEL_DT_DATE_CHARZ, 40, "TX"},
             {KEL_DT_DATE_WCHARZ, 40, "TW"},
             {KEL_DT_INT32, 4, "D", 4}});
    // Each case hashes one source column and names the text it enters the hash as, so the two text
    // columns must reach the same form as the typed timestamp, nanoseconds 500000000 becoming six
    // digits .500000.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"DA", "2024-01-31"},
        {"TI", "12.30.45"},
        {"TS", "2024-01-31-12.30.45.500000"},
        {"TX", "2024-01-31-12.30.45.500000"},
        {"TW", "2024-01-31-12.30.45.500000"}};
    for (const auto &c : cases) {
        kelhost::Init in;
        for (int16_t i = 0; i < init.cols.count(); ++i) in.cols.add(init.cols[i].dataType,
            init.cols[i].length, kelhost::utf8(init.cols[i].name));
        // The same operands in every pass, changing only the source column.
        in.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLS, c.first)
            .add(VRAX_OPR_HASH_DEST_COLNAME, "D").add(VRAX_OPR_HASH_MAXVALUE, 1000000)
            .add(VRAX_OPR_SOURCE_FORMAT, "%DD.%MM.%YYYY %HH24:%MI:%SS.%FFFFFF");
        kelhost::Instance inst("HASH", in);
        ASSERT_EQ(inst.rc(), 0) << c.first;
        kelhost::RowSetBuilder b(layout);
        b.row({Value::of(date), Value::of(time), Value::of(stamp),
               Txt("31.01.2024 12:30:45.500000"), Value::wcharz("31.01.2024 12:30:45.500000"),
               I32(0)});
        ASSERT_EQ(inst.service(b.get()), 0);
        // D is column 5, after the five sources.
        EXPECT_EQ(b.value(0, 5).status, 0) << c.first;
        EXPECT_EQ(As<int32_t>(b.result(0, 5)), static_cast<int32_t>(RefHash(c.second, 0, 1000000)))
            << c.first;
    }
}

// The conversion service finds nothing to convert in an all-space date text,
// so it counts as empty like an empty one; other text is a row error.
TEST_F(HashTypes, EmptyOrBlankTextualDateGetsTheEmptyValue) {
    Columns({{KEL_DT_DATE_CHARZ, 40, "TX"}, {KEL_DT_INT32, 4, "D", 4}});
    Basics("TX", "D");
    init.ops.add(VRAX_OPR_HASH_MAXVALUE, 100);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    kelhost::RowSetBuilder b = Rows();
    // Service returns 0 for the set; the unconvertible text fails only its own row, the third.
    b.row({Txt("   "), I32(0)}).row({Txt(""), I32(0)}).row({Txt("not a date"), I32(0)});
    ASSERT_EQ(inst->service(b.get()), 0);
    EXPECT_EQ(As<int32_t>(b.result(0, 1)), -3);
    EXPECT_EQ(As<int32_t>(b.result(1, 1)), -3);
    EXPECT_NE(b.value(2, 1).status, 0);
    EXPECT_EQ(b.rowDef(2).failed, 1);
}

}  // namespace
