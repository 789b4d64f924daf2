/*
 * Tests the error list that AddError and AddToken build through a control block, and that
 * AddErrorTo and AddTokenTo build on a bare list. Entries are appended after last, and tokens fill
 * the slots of the last entry in order. current holds the byte size of the last entry, header and
 * token texts included, while largest keeps the biggest size seen. The tests also cover
 * ReleaseErrorList and the narrow and wide token name tables.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kel/common.h"
#include "wide_text.h"

namespace {

using kel_test::N;
using kel_test::W;

// Size of an entry header plus its token slots. An entry always has room for at least one slot, so
// EntryBytes(0) equals EntryBytes(1).
int32_t EntryBytes(int tokens) {
    return static_cast<int32_t>(offsetof(ErrorEntry, tokens) +
                                (tokens < 1 ? 1 : tokens) * sizeof(ErrorToken));
}

class ErrorListTest : public ::testing::Test {
protected:
    // A zeroed list on the heap, hung on the control block so that the cb_-based calls find it
    // through cb_.errors.
    void SetUp() override {
        list_ = static_cast<ErrorList *>(std::calloc(1, sizeof(ErrorList)));
        cb_.errors = list_;
    }
    void TearDown() override { kel::ReleaseErrorList(list_, true); }

    ErrorEntry *Last() { return list_->last; }

    ControlBlock cb_{};
    ErrorList *list_ = nullptr;
};

// Argument order as these checks show: row 3, code 4107, two token slots.
TEST_F(ErrorListTest, EntriesAreAppendedInOrder) {
    ASSERT_EQ(kel::AddError(&cb_, 3, 4107, 2), 0);
    ASSERT_EQ(kel::AddError(&cb_, 0, 12, 1), 0);
    EXPECT_EQ(list_->count, 2);
    EXPECT_EQ(list_->first->code, 4107);
    EXPECT_EQ(list_->first->row, 3);
    EXPECT_EQ(list_->first->tokenCount, 2);
    EXPECT_EQ(list_->first->next, list_->last);
    EXPECT_EQ(list_->last->code, 12);
    EXPECT_EQ(list_->last->next, nullptr);
}

// A zero-token entry still has its one slot. AddToken returns 2 and leaves that slot's id, text
// and the size untouched.
TEST_F(ErrorListTest, EntryWithoutTokensHasNoFreeSlot) {
    ASSERT_EQ(kel::AddError(&cb_, 1, 30, 0), 0);
    const int32_t before = list_->current;
    const int32_t value = 5;
    EXPECT_EQ(kel::AddToken(&cb_, &value, KEL_DT_INT32, VRAX_TOKID_COLINDEX, 0), 2);
    EXPECT_EQ(Last()->tokens[0].id, 0);
    EXPECT_EQ(Last()->tokens[0].text, nullptr);
    EXPECT_EQ(list_->current, before);
}

// Slots are filled in call order. The third call on a two-slot entry returns 2 and does not
// disturb the filled slots.
TEST_F(ErrorListTest, ThirdTokenOfATwoTokenEntryOverflows) {
    ASSERT_EQ(kel::AddError(&cb_, 1, 30, 2), 0);
    const int32_t value = 7;
    EXPECT_EQ(kel::AddToken(&cb_, &value, KEL_DT_INT32, VRAX_TOKID_COLINDEX, 0), 0);
    EXPECT_EQ(kel::AddToken(&cb_, &value, KEL_DT_INT32, VRAX_TOKID_ROW_COUNT, 0), 0);
    EXPECT_EQ(kel::AddToken(&cb_, &value, KEL_DT_INT32, VRAX_TOKID_SEED, 0), 2);
    EXPECT_EQ(Last()->tokens[0].id, VRAX_TOKID_COLINDEX);
    EXPECT_EQ(Last()->tokens[1].id, VRAX_TOKID_ROW_COUNT);
}

// Valid ids lie strictly between 0 and VRAX_TOKID_COUNT. Anything else returns 1 and leaves the
// slot empty.
TEST_F(ErrorListTest, TokenIdsOutsideTheTableAreRefused) {
    ASSERT_EQ(kel::AddError(&cb_, 1, 30, 2), 0);
    const int32_t value = 7;
    EXPECT_EQ(kel::AddToken(&cb_, &value, KEL_DT_INT32, VRAX_TOKID_COUNT, 0), 1);
    EXPECT_EQ(kel::AddToken(&cb_, &value, KEL_DT_INT32, 0, 0), 1);
    EXPECT_EQ(kel::AddToken(&cb_, &value, KEL_DT_INT32, -4, 0), 1);
    EXPECT_EQ(Last()->tokens[0].id, 0);
}

// length matters only for fixed-length types. It counts characters for narrow text (3 turns ABCD
// into ABC) and bytes for wide text (6 bytes give the three units WID).
struct TokenCase {
    const char *name;
    int16_t type;
    const void *value;
    int32_t length;
    int32_t rc;
    const char *text;  // null: the slot shows no text
};

const int16_t kZero16 = 0;
const int16_t kNeg16 = -32768;
const uint16_t kU16 = 65535;
const int32_t kZero32 = 0;
const int32_t kNeg32 = -2147483647 - 1;
const uint32_t kU32 = 4294967295u;
const int64_t kI64 = 42;
const double kDouble = 1.5;
const char kFixedNarrow[] = {'A', 'B', 'C', 'D'};  // no terminator
// A two-byte count of 3 comes before the characters. In kVarWide below, the first unit is a byte
// count, so 4 gives the two units "hi".
const char kVarNarrow[] = {3, 0, 'x', 'y', 'z'};
const kel_utf16 kFixedWide[] = {'W', 'I', 'D', 'E'};
const kel_utf16 kVarWide[] = {4, 'h', 'i'};  // 4 bytes
const kel_utf16 kWideZ[] = {'C', 'A', 'R', 'D', 0};
const uint16_t kDate[] = {2024, 2, 29};

const TokenCase kTokens[] = {
    {"int16 zero", KEL_DT_INT16, &kZero16, 0, 0, "0"},
    {"int16 min", KEL_DT_INT16, &kNeg16, 0, 0, "-32768"},
    {"uint16 max", KEL_DT_UINT16, &kU16, 0, 0, "65535"},
    {"int32 zero", KEL_DT_INT32, &kZero32, 0, 0, "0"},
    {"int32 min", KEL_DT_INT32, &kNeg32, 0, 0, "-2147483648"},
    {"uint32 max", KEL_DT_UINT32, &kU32, 0, 0, "4294967295"},
    {"fixed narrow uses the length", KEL_DT_CHAR, kFixedNarrow, 3, 0, "ABC"},
    {"varying narrow", KEL_DT_VARCHAR, kVarNarrow, 0, 0, "xyz"},
    {"narrow zero-terminated", KEL_DT_CHARZ, "COL_A", 0, 0, "COL_A"},
    {"fixed wide uses the byte length", KEL_DT_WCHAR, kFixedWide, 6, 0, "WID"},
    {"varying wide", KEL_DT_WVARCHAR, kVarWide, 0, 0, "hi"},
    {"wide zero-terminated", KEL_DT_WCHARZ, kWideZ, 0, 0, "CARD"},
    {"textual date wide", KEL_DT_DATE_WCHARZ, kWideZ, 0, 0, "CARD"},
    {"date", KEL_DT_DATE, kDate, 0, 0, "2024-02-29"},
    {"int64 has no text", KEL_DT_INT64, &kI64, 0, 3, nullptr},
    {"double has no text", KEL_DT_DOUBLE, &kDouble, 0, 3, nullptr},
    {"undefined code", 11, &kI64, 0, 3, nullptr},
    {"null value", KEL_DT_INT32, nullptr, 0, 3, nullptr},
};

// Each case adds its own one-slot entry, so Last() is that case's entry and current restarts from
// its header. A slot gets its id even when the value yields no text and the code is 3. Each text
// is stored as UTF-16 with a terminator, so "CARD" adds 2*4+2 = 10 bytes.
TEST_F(ErrorListTest, TokenValuesBecomeText) {
    for (const TokenCase &c : kTokens) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(kel::AddError(&cb_, 1, 30, 1), 0);
        const int32_t before = list_->current;
        EXPECT_EQ(kel::AddToken(&cb_, c.value, c.type, VRAX_TOKID_COLNAME, c.length), c.rc);
        const ErrorToken &slot = Last()->tokens[0];
        EXPECT_EQ(slot.id, VRAX_TOKID_COLNAME);
        if (c.text == nullptr) {
            EXPECT_EQ(slot.text, nullptr);
            EXPECT_EQ(list_->current, before);
        } else {
            ASSERT_NE(slot.text, nullptr);
            EXPECT_EQ(N(slot.text), c.text);
            EXPECT_EQ(list_->current, before + 2 * static_cast<int32_t>(std::strlen(c.text)) + 2);
        }
    }
}

// Ten characters plus a terminator take 22 bytes, so two such tokens add 44 bytes to the two-slot
// header.
TEST_F(ErrorListTest, SizesCountHeaderSlotsAndTexts) {
    ASSERT_EQ(kel::AddError(&cb_, 1, 30, 2), 0);
    EXPECT_EQ(list_->current, EntryBytes(2));
    const auto ten = W("ABCDEFGHIJ");
    ASSERT_EQ(kel::AddToken(&cb_, ten.data(), KEL_DT_WCHARZ, VRAX_TOKID_COLNAME, 0), 0);
    ASSERT_EQ(kel::AddToken(&cb_, ten.data(), KEL_DT_WCHARZ, VRAX_TOKID_PATH, 0), 0);
    EXPECT_EQ(list_->current, EntryBytes(2) + 22 + 22);
    EXPECT_EQ(list_->largest, list_->current);

    // A smaller later entry leaves the largest size alone.
    const int32_t largest = list_->largest;
    // A new entry resets current to its own size. largest keeps the earlier, bigger value.
    ASSERT_EQ(kel::AddError(&cb_, 2, 30, 0), 0);
    EXPECT_EQ(list_->current, EntryBytes(0));
    EXPECT_EQ(EntryBytes(0), EntryBytes(1));
    EXPECT_EQ(list_->largest, largest);
}

// The To variants work on a list directly. A control block with no list, or no control block,
// makes AddError return -1 and AddToken return 2. A list with no entries refuses a token with 2.
TEST_F(ErrorListTest, BareListsAndMissingListsAreServed) {
    EXPECT_EQ(kel::AddErrorTo(list_, 0, 14, 1), 0);
    EXPECT_EQ(kel::AddTokenTo(list_, kWideZ, KEL_DT_WCHARZ, VRAX_TOKID_PROVIDER, 0), 0);
    EXPECT_EQ(N(list_->first->tokens[0].text), "CARD");

    ControlBlock noList{};
    EXPECT_EQ(kel::AddError(&noList, 0, 14, 1), -1);
    EXPECT_EQ(kel::AddError(nullptr, 0, 14, 1), -1);
    EXPECT_EQ(kel::AddToken(&noList, kWideZ, KEL_DT_WCHARZ, VRAX_TOKID_PROVIDER, 0), 2);

    ErrorList empty{};
    EXPECT_EQ(kel::AddTokenTo(&empty, kWideZ, KEL_DT_WCHARZ, VRAX_TOKID_PROVIDER, 0), 2);
}

// Passing false empties the list (links, count and largest) but keeps it usable for a new entry.
TEST_F(ErrorListTest, ReleaseWithoutFreeLeavesAnEmptyReusableList) {
    ASSERT_EQ(kel::AddError(&cb_, 1, 30, 1), 0);
    ASSERT_EQ(kel::AddToken(&cb_, kWideZ, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME, 0), 0);
    kel::ReleaseErrorList(list_, false);
    EXPECT_EQ(list_->first, nullptr);
    EXPECT_EQ(list_->last, nullptr);
    EXPECT_EQ(list_->count, 0);
    EXPECT_EQ(list_->largest, 0);
    ASSERT_EQ(kel::AddError(&cb_, 2, 31, 0), 0);
    EXPECT_EQ(list_->first, list_->last);
    EXPECT_EQ(list_->count, 1);
}

// The framework hands entries out by unlinking the first; when that was the
// only one, `last` still names the released entry.
TEST_F(ErrorListTest, ListEmptiedByUnlinkingIsReusedSafely) {
    // After unlinking, first is null while last still points at freed memory. AddToken returns 2
    // here. The following AddError then makes its entry both first and last, and tokens go to it.
    ASSERT_EQ(kel::AddError(&cb_, 1, 30, 1), 0);
    ErrorEntry *only = list_->first;
    list_->first = only->next;
    --list_->count;
    std::free(only);
    EXPECT_EQ(kel::AddToken(&cb_, kWideZ, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME, 0), 2);
    ASSERT_EQ(kel::AddError(&cb_, 2, 31, 1), 0);
    EXPECT_EQ(list_->first, list_->last);
    EXPECT_EQ(list_->first->code, 31);
    EXPECT_EQ(kel::AddToken(&cb_, kWideZ, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME, 0), 0);
}

// Ids 0 and VRAX_TOKID_COUNT have descriptive names, and every id between them starts with
// VRAX_TOKID_. Ids 51 and -1 have no name. The wide table matches the narrow one for each id.
TEST(TokenNames, TableHoldsFiftyOneNames) {
    EXPECT_STREQ(kel::TokenName(0), "Unused token node");
    EXPECT_STREQ(kel::TokenName(VRAX_TOKID_DATATYPE), "VRAX_TOKID_DATATYPE");
    EXPECT_STREQ(kel::TokenName(VRAX_TOKID_COLNAME), "VRAX_TOKID_COLNAME");
    EXPECT_STREQ(kel::TokenName(VRAX_TOKID_ROWDEFINE_COUNT), "VRAX_TOKID_ROWDEFINE_COUNT");
    EXPECT_STREQ(kel::TokenName(VRAX_TOKID_SQLMESSAGE), "VRAX_TOKID_SQLMESSAGE");
    EXPECT_STREQ(kel::TokenName(VRAX_TOKID_COUNT), "Number of tokens");
    EXPECT_EQ(kel::TokenName(51), nullptr);
    EXPECT_EQ(kel::TokenName(-1), nullptr);
    for (int id = 0; id <= VRAX_TOKID_COUNT; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(N(kel::TokenNameW(id)), kel::TokenName(id));
        if (id >= 1 && id < VRAX_TOKID_COUNT) {
            EXPECT_EQ(std::strncmp(kel::TokenName(id), "VRAX_TOKID_", 11), 0);
        }
    }
    EXPECT_EQ(kel::TokenNameW(51), nullptr);
}

}  // namespace
