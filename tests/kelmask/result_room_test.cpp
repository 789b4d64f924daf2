// Destination room of a rule's RowSet: what a result can take, not the
// declared width of an unbounded column; a result that would not fit is
// reported for its row and written as NULL, never cut.
#include <gtest/gtest.h>

#include <cstring>

#include "row_batch.h"

using namespace kelmask;

namespace {

struct RoomCase {
    const char *name;
    int32_t columnLength;  // text(N)
    size_t sourceLength;
    size_t resultLength;   // what the "provider" writes
    bool fits;
};

// Serves one row of one text column as a provider would: marks it
// processed and writes `result` into the value's destination.
ValueOutcome ServeOne(const RoomCase &c, std::string *problem, BatchValue *collected, int32_t *room) {
    ColumnInfo column;
    column.name = "note";
    column.type.code = KEL_DT_CHARZ;
    column.type.length = c.columnLength;
    std::vector<ColumnInfo> columns{column};
    RowBatch batch(columns);
    std::vector<ValueProblem> problems;
    batch.Add(1, TextRow{std::string(c.sourceLength, 's')}, &problems);
    EXPECT_TRUE(problems.empty());
    RuleRowSet rowSet(columns);
    // Twice: the second batch reuses the first one's records and room.
    for (int pass = 0; pass < 2; ++pass) {
        rowSet.Load(batch);
        rowSet.Prepare({0});
    }
    RowSet *set = rowSet.Get();
    RowDefine &row = set->rows[0];
    ColumnValue &value = row.values[0];
    *room = value.dstLength;
    size_t written = std::min(c.resultLength, static_cast<size_t>(value.dstLength));  // a provider that cuts
    std::memset(value.dstData, 'r', written);
    if (written < static_cast<size_t>(value.dstLength)) static_cast<char *>(value.dstData)[written] = 0;
    value.dstLength = static_cast<int32_t>(written);
    row.processed = 1;
    ValueOutcome o = rowSet.Collect(0, 0, problem);
    *collected = batch.Row(0).values[0];
    if (!collected->null) {  // the result as the next rule and the target see it: terminated
        const std::string text(reinterpret_cast<const char *>(collected->data), static_cast<size_t>(collected->length));
        EXPECT_EQ(text, std::string(written, 'r')) << c.name;
        EXPECT_EQ(collected->data[collected->length], 0) << c.name;
    }
    return o;
}

}  // namespace

TEST(ResultRoom, UnboundedTextGetsTheRoomOfItsValueAndNothingIsCut) {
    const RoomCase cases[] = {
        {"bounded column: its whole width", 40, 10, 40, true},
        {"bounded column: a result filling the room, no terminator", 40, 10, 41, true},
        {"unbounded, short source, result within the fallback", 65535, 10, 1024, true},
        {"unbounded, short source, result beyond the fallback", 65535, 10, 1025, false},
        {"unbounded, long source, result of the same length", 65535, 5000, 5000, true},
        {"unbounded, long source, longer result", 65535, 5000, 5001, false},
        {"default text column (4000): unbounded", 4000, 3, 2000, false},
    };
    for (const RoomCase &c : cases) {
        std::string problem;
        BatchValue out;
        int32_t room = 0;
        ValueOutcome o = ServeOne(c, &problem, &out, &room);
        if (c.columnLength <= kUnboundedRoomChars) EXPECT_EQ(room, c.columnLength + 1) << c.name;
        else EXPECT_LT(room, c.columnLength / 2) << c.name;  // not the declared width
        if (c.fits) {
            EXPECT_TRUE(problem.empty()) << c.name << ": " << problem;
            EXPECT_FALSE(o.rowFailed) << c.name;
            ASSERT_FALSE(out.null) << c.name;
            EXPECT_EQ(out.length, static_cast<int32_t>(c.resultLength)) << c.name;
        } else {
            EXPECT_NE(problem.find("does not fit"), std::string::npos) << c.name << ": " << problem;
            EXPECT_TRUE(o.rowFailed) << c.name;
            EXPECT_TRUE(out.null) << c.name;  // written as NULL, not cut
        }
    }
}

// A record not yet cut into fields is reckoned as RowFootprint reckons a row
// whose touched column holds the whole record, around the lengths where an
// unbounded column's room starts to grow.
TEST(ResultRoom, ARecordIsReckonedAsARowOfItsLength) {
    const ColumnType types[] = {{KEL_DT_CHARZ, 40, 0, 0},   {KEL_DT_CHARZ, 65535, 0, 0}, {KEL_DT_WCHARZ, 4000, 0, 0},
                                {KEL_DT_DATE, 0, 0, 0},      {KEL_DT_DATE_CHARZ, 8000, 0, 0}};
    for (const ColumnType &type : types) {
        for (int touches : {0, 1, 3}) {
            ColumnInfo column;
            column.name = "v";
            column.type = type;
            const std::vector<ColumnInfo> columns{column};
            const std::vector<int> touching{touches};
            const RecordFootprint record(columns, touching);
            for (size_t bytes : {0, 1, 511, 512, 513, 1023, 1024, 1025, 1026, 2050, 40000, 70000}) {
                const TextRow row{std::string(bytes, 'x')};
                EXPECT_EQ(record.Of(bytes), RowFootprint(columns, touching, row))
                    << ColumnTypeName(type) << ", touched " << touches << " times, " << bytes << " bytes";
            }
        }
    }
}
