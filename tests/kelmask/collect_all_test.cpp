// CollectAll takes most rows through loops of their own per layout; each row
// must come out exactly as Collect of that row makes it: the same outcome,
// the same problem, the same value in the batch (bytes and terminator), and
// the value the next rule is shown must be that result.
#include <gtest/gtest.h>

#include <cstring>

#include "km_test_util.h"
#include "row_batch.h"

using namespace kelmask;

namespace {

// What a "provider" leaves in one row.
struct Write {
    const char *name;
    uint8_t processed = 1, failed = 0, dstNull = 0;
    int32_t status = 0;
    std::string bytes;         // written at the start of the room (or elsewhere)
    int32_t dstLength = -2;    // reported; -2: the size of `bytes`
    bool elsewhere = false;    // the result pointed at a buffer of the provider's own
    bool nullSource = false;   // the row's source is NULL
};

Write Text(const char *name, std::string bytes) {
    Write w;
    w.name = name;
    w.bytes = std::move(bytes);
    return w;
}

Write With(Write w, void (*change)(Write &)) {
    change(w);
    return w;
}

void Serve(RuleRowSet &set, const std::vector<Write> &writes, std::vector<std::string> &elsewhere) {
    RowSet *rows = set.Get();
    elsewhere.resize(writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        const Write &w = writes[i];
        RowDefine &r = rows->rows[i];
        ColumnValue &v = r.values[0];
        r.processed = w.processed;
        r.failed = w.failed;
        v.dstNull = w.dstNull;
        v.status = w.status;
        if (w.elsewhere) {
            elsewhere[i] = w.bytes;
            v.dstData = elsewhere[i].data();
        } else {
            std::memcpy(v.dstData, w.bytes.data(), std::min(w.bytes.size(), static_cast<size_t>(v.dstLength)));
        }
        v.dstLength = w.dstLength == -2 ? static_cast<int32_t>(w.bytes.size()) : w.dstLength;
    }
}

void ExpectCollectedAsEachRow(const ColumnInfo &column, const std::string &source, const std::vector<Write> &writes) {
    const std::vector<ColumnInfo> columns{column};
    RowBatch all(columns), each(columns);
    std::vector<ValueProblem> problems;
    for (size_t i = 0; i < writes.size(); ++i) {
        TextRow row{writes[i].nullSource ? std::nullopt : std::optional<std::string>(source)};
        all.Add(static_cast<long>(i + 1), row, &problems);
        each.Add(static_cast<long>(i + 1), row, &problems);
    }
    ASSERT_TRUE(problems.empty()) << problems[0].message;
    RuleRowSet allSet(columns), eachSet(columns);
    std::vector<std::string> allElsewhere, eachElsewhere;
    allSet.Load(all);
    allSet.Prepare({0});
    Serve(allSet, writes, allElsewhere);
    eachSet.Load(each);
    eachSet.Prepare({0});
    Serve(eachSet, writes, eachElsewhere);

    long masked = -1;
    std::vector<RowOutcome> others;
    allSet.CollectAll(0, &masked, &others);
    long eachMasked = 0;
    size_t other = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(std::string(writes[i].name) + " as " + ColumnTypeName(column.type));
        std::string problem;
        const ValueOutcome o = eachSet.Collect(i, 0, &problem);
        if (o.processed && !o.rowFailed && o.status == 0 && problem.empty()) {
            ++eachMasked;
        } else {
            ASSERT_LT(other, others.size());
            const RowOutcome &got = others[other++];
            EXPECT_EQ(got.row, i);
            EXPECT_EQ(got.outcome.processed, o.processed);
            EXPECT_EQ(got.outcome.rowFailed, o.rowFailed);
            EXPECT_EQ(got.outcome.status, o.status);
            EXPECT_EQ(got.outcome.targetWasNull, o.targetWasNull);
            EXPECT_EQ(got.problem, problem);
        }
        const BatchValue &a = all.Row(i).values[0], &b = each.Row(i).values[0];
        ASSERT_EQ(a.null, b.null);
        EXPECT_FALSE(a.asRead);
        if (a.null) continue;
        ASSERT_EQ(a.length, b.length);
        // The value and what follows it: a terminator for text.
        const size_t terminator = IsCharzText(column.type.code) ? 1 : IsWcharzText(column.type.code) ? 2 : 0;
        EXPECT_EQ(std::memcmp(a.data, b.data, static_cast<size_t>(a.length) + terminator), 0);
        // The next rule is shown the result.
        const ColumnValue &shown = allSet.Get()->rows[i].values[0];
        EXPECT_EQ(shown.srcNull, 0);
        EXPECT_EQ(shown.srcLength, a.length);
        EXPECT_EQ(shown.srcData, a.data);
        EXPECT_EQ(shown.dstData, nullptr);
        EXPECT_EQ(shown.dstLength, 0);
    }
    EXPECT_EQ(other, others.size());
    EXPECT_EQ(masked, eachMasked);
}

using kmtest::Column;

// Results of every kind of outcome, around the lengths where a text is
// scanned differently (8 and 16 bytes) and where it fills its room.
std::vector<Write> TextWrites(size_t room) {
    const std::string nul("ab\0cd", 5);
    std::vector<Write> w = {
        Text("short", "abc"),
        Text("empty", ""),
        Text("a NUL inside", nul),
        Text("a NUL first", std::string("\0abcdefghij", 11)),
        Text("7 bytes", "abcdefg"),
        Text("8 bytes", "abcdefgh"),
        Text("8 bytes, NUL last", std::string("abcdefg\0", 8)),
        Text("15 bytes, NUL in the last word", std::string("abcdefghijklm\0o", 15)),
        Text("16 bytes", std::string(16, 'x')),
        Text("17 bytes, NUL last", std::string(16, 'x') + std::string(1, '\0')),
        Text("33 bytes, NUL at 20", std::string(20, 'y') + std::string(1, '\0') + std::string(12, 'z')),
        Text("40 bytes", std::string(40, 'w')),
        Text("30 bytes, NUL last", std::string(29, 'v') + std::string(1, '\0')),
        Text("48 bytes, NUL at 40", std::string(40, 'u') + std::string(1, '\0') + std::string(7, 'u')),
        Text("49 bytes, NUL at 47", std::string(47, 't') + std::string(1, '\0') + "t"),
        Text("room less one", std::string(room - 1, 'r')),
        Text("room less two", std::string(room - 2, 'r')),
        Text("the whole room, no terminator", std::string(room, 'f')),
        With(Text("more than the room", std::string(room, 'm')), [](Write &x) { x.dstLength += 1; }),
        With(Text("negative length", "abc"), [](Write &x) { x.dstLength = -1; }),
        With(Text("elsewhere", "pointed"), [](Write &x) { x.elsewhere = true; }),
        With(Text("passed on", "abc"), [](Write &x) { x.status = 74; }),
        With(Text("not processed", "abc"), [](Write &x) { x.processed = 0; }),
        With(Text("processed twice", "abc"), [](Write &x) { x.processed = 2; }),
        With(Text("failed", "abc"), [](Write &x) { x.failed = 1; }),
        With(Text("NULL result", "abc"), [](Write &x) { x.dstNull = 1; }),
        With(Text("NULL source, status 0", "abc"), [](Write &x) { x.nullSource = true; }),
        With(Text("NULL source refused", ""), [](Write &x) {
            x.nullSource = true;
            x.status = 74;
        }),
    };
    // Only what fits the room is written; longer results are reported, not written.
    for (Write &x : w)
        if (x.bytes.size() > room) x.bytes.resize(room);
    return w;
}

}  // namespace

TEST(CollectAll, EachRowAsCollectMakesItForEveryLayout) {
    // Bounded text: a room of the column's capacity.
    for (int32_t length : {40, 64})
        ExpectCollectedAsEachRow(Column(KEL_DT_CHARZ, length), "source", TextWrites(static_cast<size_t>(length) + 1));
    // Unbounded text: a room of its source's length (or the fallback), whose
    // last character tells a cut result.
    const ColumnInfo unbounded = Column(KEL_DT_CHARZ, 4000);
    const int32_t room = ResultRoom(unbounded.type, 6);
    ExpectCollectedAsEachRow(unbounded, "source", TextWrites(static_cast<size_t>(room)));
    ExpectCollectedAsEachRow(Column(KEL_DT_DATE_CHARZ, 10), "2024-01-02", TextWrites(51));
    // Fixed layouts keep their whole working size, whatever length is reported.
    std::string date(6, '\0');
    const KELDate d{2024, 2, 29};
    std::memcpy(date.data(), &d, sizeof d);
    std::vector<Write> fixed = {
        Text("a date", date),
        With(Text("a date in fewer bytes", date), [](Write &x) { x.dstLength = 2; }),
        With(Text("a date in the whole room", date), [](Write &x) { x.dstLength = 12; }),
        With(Text("more than the room", date), [](Write &x) { x.dstLength = 13; }),
        With(Text("elsewhere", date + std::string(6, '\0')), [](Write &x) { x.elsewhere = true; }),
        With(Text("passed on", date), [](Write &x) { x.status = 75; }),
        With(Text("failed", date), [](Write &x) { x.failed = 1; }),
        With(Text("NULL source", date), [](Write &x) { x.nullSource = true; }),
    };
    ExpectCollectedAsEachRow(Column(KEL_DT_DATE, 0), "2000-01-01", fixed);
    // Layouts only the general path takes.
    ExpectCollectedAsEachRow(Column(KEL_DT_WCHARZ, 8), "source",
                             {Text("wide", std::string("a\0b\0", 4)), Text("odd length", std::string("a\0b", 3)),
                              With(Text("passed on", std::string("a\0", 2)), [](Write &x) { x.status = 74; })});
    ExpectCollectedAsEachRow(Column(KEL_DT_DECIMAL, 0), "12", {Text("decimal", "12.5"), Text("NUL inside", std::string("1\0002", 3))});
}
