// Row service of the date aging provider: read, check, age, check, write.
#include "age_state.h"
#include "age_values.h"

namespace kel::age {
namespace {

constexpr char kSource[] = "Source";
constexpr char kAged[] = "Aged";
constexpr const char *kPassedText =
    "Source is Zero or Zero Length and has                                   been copied to "
    "destination";

bool IsDateCode(int32_t rc) { return rc >= VRAXCNV_BAD_YEAR && rc <= VRAXCNV_BAD_SECOND; }

// The date-time check of the conversion service (0 or its code 54 to 59),
// asked only for a record that is not plainly valid: plainly valid is a
// year 1 to 9999, a month, a day that month has in every year and a time
// of day, which that check always passes. 29 February and anything out of
// range go to the check itself.
inline int32_t CheckMoment(const VRAXDateTime &r) {
    const bool plain = IsPlainDate(r.year, r.month, r.day) && r.hour >= 0 && r.hour <= 23 && r.minute >= 0 && r.minute <= 59 && r.second >= 0 &&
                       r.second <= 59 && r.fraction < 1000000;
    return plain ? 0 : VRAXCheckTS(&r, VRAXCNV_CHECK_DATE | VRAXCNV_CHECK_TIME);
}

constexpr kit::RowRules kRows = {
    .function = "Service",
    .missingCode = KEL_AGE_ERR_SOURCE_MISSING,
    .missingText = nullptr,
    .missingNamesColumn = true,
    .nullDestCode = 0,  // checked once the source was read: an empty one is passed on first
    .nullDestText = nullptr,
    .nullSourceCode = KEL_AGE_ERR_NULL_SOURCE,
    .nullSourceText = "Null Source Data",
    .ignorable = {},
    .failureClearsDest = false,
    .limitCountsFinished = false,
    .limitReturnsCode = false,
};

// The kit's row loop has checked the source value; a failure returns the
// value's code (recorded), a value passed on kValueDone.
using Outcome = int32_t;

class RowWorker {
public:
    RowWorker(ControlBlock *cb, AgeState *st) : cb_(cb), st_(st) {}

    // Works the value of one row.
    Outcome Work(kit::RowContext &r) {
        // The loop's fields are read where they are: a copy of several of
        // them at once, right after the loop stored them, would stall.
        r_ = &r;
        ColumnDesc *column = cb_->sourceColumn;
        Moment source;
        SourceText text;
        int32_t rc = ReadSource(*st_, column, *r_->value, &source, &text);
        if (rc == KEL_ERR_SOURCE_EMPTY) return PassOn();
        if (rc != 0) return RefuseSource(rc, text);
        void *target = cb_->separateDest ? r_->value->dstData : r_->value->srcData;
        int32_t *targetLength = cb_->separateDest ? &r_->value->dstLength : &r_->value->srcLength;
        if (cb_->separateDest && (!r_->value->dstData || r_->value->dstNull == 1)) {
            Report(cb_, r_->number, KEL_AGE_ERR_NO_DEST, "Service", "Null Destination buffer");
            return Fail(KEL_AGE_ERR_NO_DEST);
        }
        if (!st_->sourceFormatChecks && (rc = CheckMoment(source.record)) != 0)
            return RefuseMoment(rc, kSource, source, "Invalid source date/time value");
        // Aged in place: the source is not needed any more, and a copy of
        // it right after its fields were stored would wait for those stores.
        Moment &aged = source;
        if ((rc = AgeRecord(*st_, aged.record)) != 0 || (rc = CheckMoment(aged.record)) != 0)
            return RefuseMoment(rc, kAged, aged, "Invalid aged date/time value");
        if ((rc = WriteTarget(*st_, aged, target, targetLength)) != 0) {
            const int32_t code = rc == VRAXCNV_FAIL ? KEL_AGE_ERR_WRITE_DEST : rc;
            Token t{&st_->destType, KEL_DT_INT16, VRAX_TOKID_DST_DATATYPE};
            Report(cb_, r_->number, code, "Service", "Error converting aged data", &t, 1);
            return Fail(code);
        }
        return 0;
    }

private:
    static Outcome Fail(int32_t code) { return code; }

    // An empty source is handed on unchanged (status 74 or 75, row not
    // failed). Its bytes are only copied into a destination of the source's
    // own type: in another type they would be no value of that type, so such
    // a destination is marked null instead.
    Outcome PassOn() {
        const int32_t status = PassThrough(cb_, r_->value, r_->row);
        if (cb_->separateDest && st_->destType != cb_->sourceColumn->dataType) {
            r_->value->dstLength = 0;
            r_->value->dstNull = 1;
        }
        Report(cb_, r_->number, status, "Service", kPassedText, nullptr, 0, VRAX_TRACE_INFO);
        return kit::kValueDone;
    }

    Outcome RefuseSource(int32_t rc, const SourceText &text) {
        if (!IsDateCode(rc)) {
            const int32_t code = rc == VRAXCNV_FAIL ? KEL_AGE_ERR_SOURCE_CONVERT : rc;
            Report(cb_, r_->number, code, "Service", "Conversion Error");
            return Fail(code);
        }
        // The source value as read (a text: only textual sources reach here).
        Token t[2] = {{kSource, KEL_DT_CHARZ, VRAX_TOKID_SRCDST},
                      {text.units, KEL_DT_WCHARZ, VRAX_TOKID_TIMESTAMP, 0, true}};
        Report(cb_, r_->number, rc, "Service", "Invalid Source Value", t, 2);
        return Fail(rc);
    }

    Outcome RefuseMoment(int32_t rc, const char *which, const Moment &m, const char *text) {
        const KELTimestamp value = ToTimestamp(m);
        Token t[2] = {{which, KEL_DT_CHARZ, VRAX_TOKID_SRCDST},
                      {&value, KEL_DT_TIMESTAMP, VRAX_TOKID_TIMESTAMP, 0, which == kSource}};
        Report(cb_, r_->number, rc, "Service", text, t, 2);
        return Fail(rc);
    }

    ControlBlock *cb_;
    AgeState *st_;
    kit::RowContext *r_ = nullptr;  // the row being worked
};

}  // namespace

int32_t ServiceRows(ControlBlock *cb, AgeState *st, RowSet *rowSet) {
    RowWorker worker(cb, st);
    kit::RowLoop loop(cb, kRows);
    // Native dates in and out: the usual value is aged from its six bytes
    // (settled once for the row set); every other value is the worker's.
    if (cb->sourceColumn->dataType != KEL_DT_DATE || st->destType != KEL_DT_DATE)
        return loop.Run(rowSet, [&](kit::RowContext &r) { return worker.Work(r); });
    const bool separate = cb->separateDest != 0;
    return loop.Run(rowSet, [&](kit::RowContext &r) -> Outcome {
        ColumnValue *v = r.value;
        const bool toSource = !separate;
        if ((toSource || (v->dstData != nullptr && v->dstNull != 1)) &&
            AgePlainNativeDate(*st, v->srcData, v->srcLength, toSource ? v->srcData : v->dstData,
                               toSource ? &v->srcLength : &v->dstLength))
            return 0;
        return worker.Work(r);
    });
}

}  // namespace kel::age
