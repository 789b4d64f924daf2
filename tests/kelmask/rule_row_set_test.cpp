// The RowSet a worker serves its rules with is kept from rule to rule and
// batch to batch, and only what changes is rewritten. Whatever the order of
// rules and batches, each rule must be shown exactly what a RowSet built
// afresh would show it: every value its batch value (a result collected by
// a rule before it included), and room of its own for each value it touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "km_test_util.h"
#include "row_batch.h"

using namespace kelmask;

namespace {

using kmtest::Column;

struct Fixture {
    std::vector<ColumnInfo> columns{Column(KEL_DT_INT64, 0),  Column(KEL_DT_CHARZ, 12), Column(KEL_DT_CHARZ, 5000),
                                    Column(KEL_DT_DATE, 0),   Column(KEL_DT_INT64, 0),  Column(KEL_DT_WCHARZ, 8)};
    // Column 0 is touched by no rule: its values are kept as read.
    std::vector<uint8_t> untouched{1, 0, 0, 0, 0, 0};
};

// Row r of a batch: NULLs and lengths vary from row to row and column to column.
FieldRow SourceRow(size_t r, std::vector<std::string> &keep) {
    keep = {std::to_string(r), std::string(r % 13, 'a' + r % 26), std::string(r * 97 % 1500, 'n'),
            "2001-02-" + std::string(r % 28 < 9 ? "0" : "") + std::to_string(r % 28 + 1), std::to_string(r * 7),
            std::string(r % 9, 'w')};
    FieldRow row;
    for (size_t c = 0; c < keep.size(); ++c) {
        if ((r + c) % 5 == 0) row.emplace_back(std::nullopt);
        else row.emplace_back(keep[c]);
    }
    return row;
}

void FillBatch(RowBatch &batch, const Fixture &f, size_t rows, size_t first) {
    batch.Clear();
    for (size_t r = first; r < first + rows; ++r) {
        std::vector<std::string> keep;
        std::vector<ValueProblem> problems;
        batch.Add(static_cast<long>(r + 1), SourceRow(r, keep), &problems, &f.untouched);
        ASSERT_TRUE(problems.empty()) << problems[0].message;
        // (A value kept as read has no bytes: `keep` may go.)
    }
}

// Every value of the set as a RowSet built afresh shows it to a rule
// touching `touched`.
void ExpectShown(RuleRowSet &set, RowBatch &batch, const std::vector<ColumnInfo> &columns,
                 const std::vector<int> &touched, const std::string &where) {
    RowSet *rs = set.Get();
    ASSERT_EQ(rs->rowCount, static_cast<int32_t>(batch.Size())) << where;
    std::vector<std::pair<const uint8_t *, const uint8_t *>> rooms;
    for (size_t i = 0; i < batch.Size(); ++i) {
        const RowDefine &r = rs->rows[i];
        ASSERT_EQ(r.valueCount, static_cast<int16_t>(columns.size())) << where;
        EXPECT_EQ(r.processed, 0) << where;
        EXPECT_EQ(r.failed, 0) << where;
        for (size_t c = 0; c < columns.size(); ++c) {
            SCOPED_TRACE(where + ", row " + std::to_string(i) + ", column " + std::to_string(c));
            const ColumnValue &v = r.values[c];
            if (c + 1 < columns.size()) {
                EXPECT_EQ(v.next, &r.values[c + 1]);
            }
            const BatchValue &b = batch.Row(i).values[c];
            EXPECT_EQ(v.srcNull, b.null ? 1 : 0);
            EXPECT_EQ(v.srcLength, b.null || b.asRead ? 0 : b.length);
            EXPECT_EQ(v.dstNull, 0);
            EXPECT_EQ(v.status, 0);
            const bool mine = std::find(touched.begin(), touched.end(), static_cast<int>(c)) != touched.end();
            if (!b.null && !b.asRead) EXPECT_EQ(v.srcData, b.data);
            else if (b.asRead || mine) EXPECT_NE(v.srcData, nullptr);  // a stand-in
            else EXPECT_EQ(v.srcData, nullptr);
            if (mine) {
                EXPECT_EQ(v.dstLength, ResultRoom(columns[c].type, b.null ? 0 : b.length));
                ASSERT_NE(v.dstData, nullptr);
                const auto *at = static_cast<const uint8_t *>(v.dstData);
                rooms.emplace_back(at, at + v.dstLength);
            } else {
                EXPECT_EQ(v.dstLength, 0);
                EXPECT_EQ(v.dstData, nullptr);
            }
        }
    }
    // Rooms of their own: none overlaps another.
    std::sort(rooms.begin(), rooms.end());
    for (size_t k = 1; k < rooms.size(); ++k) EXPECT_LE(rooms[k - 1].second, rooms[k].first) << where;
}

// A "provider" writing a result of row i into every row's target, except a
// few rows it leaves NULL or unprocessed.
void Serve(RuleRowSet &set, const std::vector<ColumnInfo> &columns, int target, int rule) {
    RowSet *rs = set.Get();
    for (int32_t i = 0; i < rs->rowCount; ++i) {
        RowDefine &r = rs->rows[i];
        ColumnValue &v = r.values[target];
        r.processed = (i + rule) % 11 != 0;
        if ((i + rule) % 7 == 0) {
            v.dstNull = 1;
            continue;
        }
        const int16_t code = columns[static_cast<size_t>(target)].type.code;
        if (code == KEL_DT_DATE) {
            const KELDate d{static_cast<int16_t>(1990 + rule), static_cast<uint16_t>(1 + i % 12),
                            static_cast<uint16_t>(1 + i % 28)};
            std::memcpy(v.dstData, &d, sizeof d);
            v.dstLength = sizeof d;
        } else if (code == KEL_DT_INT64) {
            const int64_t n = i * 1000 + rule;
            std::memcpy(v.dstData, &n, sizeof n);
            v.dstLength = sizeof n;
        } else if (code == KEL_DT_WCHARZ) {
            const int32_t units = std::min(v.dstLength / 2 - 1, i % 6);
            for (int32_t k = 0; k < units; ++k) std::memcpy(static_cast<uint8_t *>(v.dstData) + 2 * k, u"x", 2);
            v.dstLength = 2 * units;
        } else {
            const std::string text = "r" + std::to_string(rule) + "-" + std::to_string(i);
            const int32_t length = std::min(v.dstLength - 1, static_cast<int32_t>(text.size()));
            std::memcpy(v.dstData, text.data(), static_cast<size_t>(length));
            v.dstLength = length;
        }
    }
}

}  // namespace

TEST(RuleRowSet, EachRuleIsShownWhatAFreshRowSetShows) {
    const Fixture f;
    // Rules of one column and of two, a column touched twice, a rule whose
    // columns are those of the rule before (of fixed room, and of a room
    // that depends on the result before).
    const std::vector<std::vector<int>> rules = {{1}, {2, 3}, {1}, {4}, {3}, {3}, {5, 1}, {2}, {2}};
    RowBatch batch(f.columns);
    RuleRowSet set(f.columns);
    // Batches of growing and shrinking size (records are reused and laid
    // out anew), each rule prepared on its own or by the CollectAll of the
    // rule before; the outcomes must not depend on which.
    const size_t sizes[] = {40, 7, 130, 1, 64, 200};
    std::vector<long> maskedAlone;
    std::vector<size_t> othersAlone;
    for (bool together : {false, true}) {
        size_t first = 0;
        std::vector<long> maskedSeen;
        std::vector<size_t> othersSeen;
        for (size_t b = 0; b < std::size(sizes); ++b) {
            FillBatch(batch, f, sizes[b], first);
            first += sizes[b];
            set.Load(batch);
            for (size_t k = 0; k < rules.size(); ++k) {
                const std::string where = std::string(together ? "prepared by CollectAll" : "prepared alone") +
                                          ", batch " + std::to_string(b) + ", rule " + std::to_string(k);
                if (k == 0 || !together) set.Prepare(rules[k]);
                ExpectShown(set, batch, f.columns, rules[k], where);
                if (testing::Test::HasFailure()) return;
                Serve(set, f.columns, rules[k][0], static_cast<int>(k));
                long masked = 0;
                std::vector<RowOutcome> others;
                set.CollectAll(rules[k][0], &masked, &others,
                               together && k + 1 < rules.size() ? &rules[k + 1] : nullptr);
                maskedSeen.push_back(masked);
                othersSeen.push_back(others.size());
                EXPECT_EQ(static_cast<size_t>(masked) + others.size(), batch.Size()) << where;
            }
        }
        if (!together) {
            maskedAlone = maskedSeen;
            othersAlone = othersSeen;
        } else {
            EXPECT_EQ(maskedSeen, maskedAlone);
            EXPECT_EQ(othersSeen, othersAlone);
        }
    }
}
