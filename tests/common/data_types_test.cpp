/*
 * Tests the column type table and row value lookup. WorkingSize and DisplayLength are checked
 * against one table of expected sizes and return codes. The four type-group predicates are
 * compared with sets written out here for codes -2 to 130. ValueAt is walked over plain arrays and
 * over values linked through next.
 */
#include <gtest/gtest.h>

#include "kel/common.h"

namespace {

ColumnDesc Column(int16_t type, int32_t length = 10) {
    ColumnDesc c{};
    c.dataType = type;
    c.length = length;
    return c;
}

// working -1 marks a code for which WorkingSize returns 49 and writes nothing. display -1 marks a
// case where DisplayLength writes no length. For example, type 7 expects size 8, return code 0 and
// display length 20.
struct SizeCase {
    int16_t type;
    int32_t working;      // -1: undefined code
    int32_t displayRc;
    int32_t display;      // -1: nothing written
};

// Column length 10 throughout.
const SizeCase kSizes[] = {
    {1, 10, 50, -1},  {2, 10, 50, -1},  {3, 10, 50, -1},  {4, 20, 50, -1},  {5, 20, 50, -1},
    {6, 20, 50, -1},  {7, 8, 0, 20},    {8, 8, 0, 20},    {9, 4, 0, 11},    {10, 4, 0, 11},
    {13, 50, 0, 42},  {14, 12, 0, 50},  {15, 12, 0, 50},  {16, 20, 0, 50},  {17, 50, 65, 50},
    {18, 100, 65, 50}, {19, 8, 0, 32},  {20, 4, 0, 32},   {21, 2, 0, 6},    {22, 2, 0, 6},
    {23, 1, 0, 4},    {24, 1, 0, 4},    {25, 50, 65, 50}, {26, 50, 65, 50}, {27, 100, 65, 50},
    {28, 100, 65, 50}, {101, 50, 0, 202},
    {0, -1, 49, -1},  {11, -1, 49, -1}, {12, -1, 49, -1}, {29, -1, 49, -1}, {100, -1, 49, -1},
    {102, -1, 49, -1}, {-1, -1, 49, -1},
};

TEST(DataTypes, WorkingSizeAndDisplayLengthFollowTheTypeTable) {
    for (const SizeCase &c : kSizes) {
        SCOPED_TRACE(c.type);
        ColumnDesc column = Column(c.type);
        // Both outputs start at -7, so an output that was never written can be told apart from one
        // that was set.
        int32_t size = -7, length = -7;
        EXPECT_EQ(kel::WorkingSize(&column, &size), c.working < 0 ? 49 : 0);
        EXPECT_EQ(size, c.working < 0 ? -7 : c.working);
        // The return code comes straight from the row: 50 for codes 1 to 6, which write no length;
        // 65 for codes such as 17, which do write one; 49 for undefined codes.
        EXPECT_EQ(kel::DisplayLength(&column, &length), c.displayRc);
        EXPECT_EQ(length, c.display < 0 ? -7 : c.display);
    }
}

TEST(DataTypes, NullColumnIsRefused) {
    int32_t out = 0;
    EXPECT_EQ(kel::WorkingSize(nullptr, &out), 48);
    EXPECT_EQ(kel::DisplayLength(nullptr, &out), 48);
}

// Every code from -2 to 130 is checked, so a code outside all four sets must answer false to each
// predicate. The wide and textual-date sets both lie inside the text set.
TEST(DataTypes, GroupsPartitionTheDefinedCodes) {
    for (int t = -2; t <= 130; ++t) {
        SCOPED_TRACE(t);
        const auto type = static_cast<int16_t>(t);
        const bool text = (t >= 1 && t <= 6) || t == 17 || t == 18 || (t >= 25 && t <= 28);
        const bool numeric = (t >= 7 && t <= 10) || t == 13 || (t >= 19 && t <= 24) || t == 101;
        const bool wide = t == 4 || t == 5 || t == 6 || t == 18 || t == 27 || t == 28;
        const bool textualDate = t == 17 || t == 18 || (t >= 25 && t <= 28);
        EXPECT_EQ(kel::IsTextType(type), text);
        EXPECT_EQ(kel::IsNumericOrDateType(type), numeric);
        EXPECT_EQ(kel::IsWideText(type), wide);
        EXPECT_EQ(kel::IsTextualDateType(type), textualDate);
    }
}

// A value is its array neighbour unless its next is set. Here values[1].next makes index 2 resolve
// to scattered rather than values[2]. Index 3 (equal to valueCount), a negative index and a null
// row each give null.
TEST(Rows, ValueAtWalksArraysAndChains) {
    ColumnValue values[3]{};
    ColumnValue scattered{};
    values[1].next = &scattered;  // value 2 is elsewhere
    RowDefine row{};
    row.valueCount = 3;
    row.values = values;
    EXPECT_EQ(kel::ValueAt(&row, 0), &values[0]);
    EXPECT_EQ(kel::ValueAt(&row, 1), &values[1]);
    EXPECT_EQ(kel::ValueAt(&row, 2), &scattered);
    EXPECT_EQ(kel::ValueAt(&row, 3), nullptr);
    EXPECT_EQ(kel::ValueAt(&row, -1), nullptr);
    EXPECT_EQ(kel::ValueAt(nullptr, 0), nullptr);
}

// Arrays, explicit links to the following record, jumps elsewhere and back
// into an array: every value is the one the chain names.
TEST(Rows, ValueAtFollowsMixedLayouts) {
    // Trace: a[0] reaches a[1] by its link, a[1] reaches a[2] by array order, a[2] jumps to b[1],
    // b[1] reaches b[2] by order, and b[2] links back to a[3].
    ColumnValue a[4]{};
    ColumnValue b[3]{};
    a[0].next = &a[1];  // explicit, same as null
    a[2].next = &b[1];  // jump into another array
    // b[1] -> b[2] by array, b[2] -> a[3] by link
    b[2].next = &a[3];
    RowDefine row{};
    row.values = a;
    row.valueCount = 6;
    ColumnValue *const chain[6] = {&a[0], &a[1], &a[2], &b[1], &b[2], &a[3]};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(kel::ValueAt(&row, k), chain[k]) << k;
    EXPECT_EQ(kel::ValueAt(&row, 6), nullptr);
    row.values = nullptr;
    EXPECT_EQ(kel::ValueAt(&row, 0), nullptr);
}

}  // namespace
