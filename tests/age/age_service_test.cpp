// The row service: refused row sets and methods, row failures, error
// limit, processed rows, in-place results and chained rows.
#include "age_test_util.h"

namespace agetest {
namespace {

// Fixture that starts one instance aging the date column D by one day, with a 6-byte separate
// destination per row. Each test then builds and serves its own row set through that instance.
class AgeService : public AgeTest {
protected:
    void SetUp() override {
        AgeTest::SetUp();
        // Length 0 with a destination capacity of 6. The tests below rely on 6 as the untouched
        // capacity and on 5 as one byte too few.
        Column(KEL_DT_DATE, 0, 6);
        init.ops.add(VRAX_OPR_AGE_DAYS, 1);
        inst = Start();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // refused instance.
        ASSERT_EQ(inst->rc(), 0);
    }
    // The instance is reset before the base TearDown runs, so it never outlives the framework that
    // base ends.
    void TearDown() override {
        inst.reset();  // before the framework ends
        AgeTest::TearDown();
    }
    // Set in SetUp and released in TearDown; tests that configure their own instance use plain
    // AgeTest instead.
    std::unique_ptr<kelhost::Instance> inst;
};

// An empty set is refused as a whole with a single error. Its tokens report a row count of 0 and a
// null row list.
TEST_F(AgeService, EmptyRowSetIsRefused) {
    RowSet empty{};
    EXPECT_EQ(inst->service(&empty), KEL_AGE_ERR_NO_ROWS);
    std::vector<kelhost::Err> errors = inst->errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].token(VRAX_TOKID_ROW_COUNT), "0");
    EXPECT_EQ(errors[0].token(VRAX_TOKID_ROWS_LIST), "NULL");
}

// Only the first row lacks the source here, so the whole call is refused with FEW_VALUES and the
// row is never marked processed. The same gap in a later row fails only that row; see
// RowFailuresLeaveOtherRowsAged.
TEST_F(AgeService, FirstRowWithoutTheSourceIsRefused) {
    kelhost::RowSetBuilder b(layout);
    b.row({Value::of<int32_t>(1)});
    EXPECT_EQ(inst->service(b.get()), KEL_AGE_ERR_FEW_VALUES);
    EXPECT_EQ(b.rowDef(0).processed, 0);
    std::vector<kelhost::Err> errors = inst->errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].token(VRAX_TOKID_COLINDEX), "1");
    EXPECT_EQ(errors[0].token(VRAX_TOKID_ROWDEFINE_COUNT), "1");
}

TEST_F(AgeService, OnlyTheMaskMethodIsServed) {
    kelhost::RowSetBuilder b(layout);
    b.row({Value::of<int32_t>(1), Value::of(Date{2023, 1, 1})});
    // A named method other than mask and an arbitrary number are both refused.
    EXPECT_EQ(inst->service(b.get(), VRAX_METHOD_RANDOM), KEL_AGE_ERR_METHOD);
    EXPECT_EQ(inst->service(b.get(), 0x1234), KEL_AGE_ERR_METHOD);
    // Entry 0 is the first refused call, so its method token is RANDOM written in decimal, not
    // 0x1234.
    EXPECT_EQ(inst->errors()[0].token(VRAX_TOKID_METHOD), std::to_string(VRAX_METHOD_RANDOM));
    // The same rows served with the mask method are aged: 1 January becomes 2 January.
    EXPECT_EQ(inst->service(b.get(), VRAX_METHOD_MASK), 0);
    EXPECT_EQ(As<Date>(b.result(0, 1)), (Date{2023, 1, 2}));
}

// Uses plain AgeTest so the instance can be started with RANDOM as its method option. Run still
// calls service with the default method, and the row is aged as usual.
TEST_F(AgeTest, DefaultMethodServedWhateverTheInstanceMethod) {
    Column(KEL_DT_DATE, 0, 6);
    init.ops.add(VRAX_OPR_AGE_DAYS, 1).add(VRAX_OPR_METHOD, VRAX_METHOD_RANDOM);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    Out r = Run(*inst, {Value::of(Date{2023, 1, 1})})[0];
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(As<Date>(r.bytes), (Date{2023, 1, 2}));
}

// Each faulty row fails on its own while the call returns 0. Error rows are one-based, so
// errors[0].row 1 is builder row 0. The last row is aged across a month end, from 31 May to 1
// June, and records no error, so the three errors belong to the three faulty rows.
TEST_F(AgeService, RowFailuresLeaveOtherRowsAged) {
    kelhost::RowSetBuilder b(layout);
    b.row({Value::of<int32_t>(1), Value::null()})           // null source
        .row({Value::of<int32_t>(2), Value::raw("\x01\x02", 2)})  // shorter than a date
        .row({Value::of<int32_t>(3)})                          // no source value
        .row({Value::of<int32_t>(4), Value::of(Date{2023, 5, 31})});
    ASSERT_EQ(inst->service(b.get()), 0);
    EXPECT_EQ(b.value(0, 1).status, KEL_AGE_ERR_NULL_SOURCE);
    EXPECT_EQ(b.value(0, 1).dstNull, 1);
    EXPECT_EQ(b.value(1, 1).status, KEL_AGE_ERR_SOURCE_CONVERT);
    EXPECT_EQ(b.rowDef(2).failed, 1);
    EXPECT_EQ(b.value(3, 1).status, 0);
    EXPECT_EQ(b.rowDef(3).failed, 0);
    EXPECT_EQ(As<Date>(b.result(3, 1)), (Date{2023, 6, 1}));
    std::vector<kelhost::Err> errors = inst->errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].row, 1);
    EXPECT_EQ(errors[1].row, 2);
    // A source missing from a later row gives SOURCE_MISSING, naming the column D. When the first
    // row lacks it, the result is FEW_VALUES for the whole call instead.
    EXPECT_EQ(errors[2].code, KEL_AGE_ERR_SOURCE_MISSING);
    EXPECT_EQ(errors[2].row, 3);
    EXPECT_EQ(errors[2].token(VRAX_TOKID_COLNAME), "D");
    // Every recorded error must also have had its message formatted with a result of 0.
    for (const kelhost::Err &e : errors) EXPECT_EQ(e.formatRc, 0) << e.code;
}

// A null destination pointer and a destination already flagged null both give NO_DEST, and the
// call still returns 0.
TEST_F(AgeService, MissingOrNullDestinationFailsTheRow) {
    kelhost::RowSetBuilder b(layout);
    b.row({Value::of<int32_t>(1), Value::of(Date{2023, 1, 1})})
        .row({Value::of<int32_t>(2), Value::of(Date{2023, 1, 1})});
    RowSet *set = b.get();
    b.value(0, 1).dstData = nullptr;
    b.value(1, 1).dstNull = 1;
    ASSERT_EQ(inst->service(set), 0);
    EXPECT_EQ(b.value(0, 1).status, KEL_AGE_ERR_NO_DEST);
    EXPECT_EQ(b.value(1, 1).status, KEL_AGE_ERR_NO_DEST);
}

// The fixture's capacity of 6 takes the aged date, but 5 does not. The row fails, dstLength keeps
// its 5, and the error carries the destination type as a number.
TEST_F(AgeService, DateDestinationTooSmallFailsWithoutWriting) {
    kelhost::RowSetBuilder b(layout);
    b.row({Value::of<int32_t>(1), Value::of(Date{2023, 1, 1})});
    RowSet *set = b.get();
    b.value(0, 1).dstLength = 5;
    ASSERT_EQ(inst->service(set), 0);
    EXPECT_EQ(b.value(0, 1).status, KEL_AGE_ERR_WRITE_DEST);
    EXPECT_EQ(b.value(0, 1).dstLength, 5);
    EXPECT_EQ(inst->errors()[0].token(VRAX_TOKID_DST_DATATYPE), "14");
}

TEST_F(AgeService, EmptyNativeSourceIsPassedOn) {
    kelhost::RowSetBuilder b(layout);
    b.row({Value::of<int32_t>(1), Value::raw("", 0)});
    ASSERT_EQ(inst->service(b.get()), 0);
    // Native dates belong to neither status group of the pass-through.
    EXPECT_EQ(b.value(0, 1).status, KEL_STATUS_PASSED_OTHER);
    // The pass-through neither fails the row nor writes any bytes, so dstLength becomes 0.
    EXPECT_EQ(b.rowDef(0).failed, 0);
    EXPECT_EQ(b.value(0, 1).dstLength, 0);
}

// Row 0 is preset as processed with a marker status. The service skips it entirely, keeping both
// status and capacity, and still ages row 1. With two rows the set's currentRow is expected to end
// at 1.
TEST_F(AgeService, ProcessedRowsAreLeftAlone) {
    kelhost::RowSetBuilder b(layout);
    b.row({Value::of<int32_t>(1), Value::of(Date{2023, 1, 1})})
        .row({Value::of<int32_t>(2), Value::of(Date{2023, 1, 1})});
    RowSet *set = b.get();
    b.rowDef(0).processed = 1;
    b.value(0, 1).status = 4321;
    ASSERT_EQ(inst->service(set), 0);
    EXPECT_EQ(b.value(0, 1).status, 4321);
    EXPECT_EQ(b.value(0, 1).dstLength, 6) << "capacity untouched";
    EXPECT_EQ(b.value(1, 1).status, 0);
    EXPECT_EQ(set->currentRow, 1);
}

// Error limit 2 over four null sources: rows 0 and 1 fail and bring the count to 2. Row 1 is still
// marked processed, rows 2 and 3 are left unprocessed, and the call itself returns 0.
TEST_F(AgeTest, ErrorLimitStopsTheRowSet) {
    Column(KEL_DT_DATE, 0, 6);
    init.ops.add(VRAX_OPR_AGE_DAYS, 1).add(VRAX_OPR_ERROR_LIMIT, 2);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    kelhost::RowSetBuilder b(layout);
    for (int i = 0; i < 4; ++i) b.row({Value::of<int32_t>(i), Value::null()});
    ASSERT_EQ(inst->service(b.get()), 0);
    EXPECT_EQ(b.rowDef(1).processed, 1);
    EXPECT_EQ(b.rowDef(2).processed, 0);
    EXPECT_EQ(b.rowDef(3).processed, 0);
}

// With separateDest 0 the result overwrites the source buffer, so results are read with the
// in-place flag. One year from 29 February 2024 is clipped to 28 February 2025, and the time and
// nanoseconds pass unchanged. The rows are served as a chained set.
TEST_F(AgeTest, InPlaceNativeDatesAndChainedRows) {
    init.separateDest = 0;
    Column(KEL_DT_TIMESTAMP);
    init.ops.add(VRAX_OPR_AGE_YEARS, 1);
    auto inst = Start();
    ASSERT_EQ(inst->rc(), 0);
    kelhost::RowSetBuilder b(layout);
    b.row({Value::of<int32_t>(1), Value::of(Stamp{2024, 2, 29, 1, 2, 3, 999999999})})
        .row({Value::of<int32_t>(2), Value::of(Stamp{2020, 1, 1, 0, 0, 0, 1})});
    ASSERT_EQ(inst->service(b.get(/*chained=*/true)), 0);
    EXPECT_EQ(As<Stamp>(b.result(0, 1, true)), (Stamp{2025, 2, 28, 1, 2, 3, 999999999}));
    EXPECT_EQ(As<Stamp>(b.result(1, 1, true)), (Stamp{2021, 1, 1, 0, 0, 0, 1}));
}

// A timestamp cannot be written over a date's source bytes, so the row fails with WRITE_DEST and
// the original date stays in place.
TEST_F(AgeTest, InPlaceDateCannotHoldATimestamp) {
    init.separateDest = 0;
    Column(KEL_DT_DATE);
    init.ops.add(VRAX_OPR_AGE_DAYS, 1).add(VRAX_OPR_DEST_DATATYPE, KEL_DT_TIMESTAMP);
    Out r = RunOne(Value::of(Date{2023, 1, 1}));
    EXPECT_EQ(r.status, KEL_AGE_ERR_WRITE_DEST);
    EXPECT_EQ(As<Date>(r.bytes), (Date{2023, 1, 1})) << "source kept";
}

}  // namespace
}  // namespace agetest
