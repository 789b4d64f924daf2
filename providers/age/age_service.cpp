// Row service of the date aging provider: read, check, age, check, write.
#include "age_state.h"
#include "age_values.h"
#include "kel/common.h"

namespace kel::age {
namespace {

constexpr char kSource[] = "Source";
constexpr char kAged[] = "Aged";
constexpr const char *kPassedText =
    "Source is Zero or Zero Length and has                                   been copied to "
    "destination";

bool IsDateCode(int32_t rc) { return rc >= VRAXCNV_BAD_YEAR && rc <= VRAXCNV_BAD_SECOND; }

enum class Outcome { Done, Stop };

class RowWorker {
public:
    RowWorker(ControlBlock *cb, AgeState *st) : cb_(cb), st_(st) {}

    // Works one row (1-based number rowNumber).
    Outcome Work(RowDefine *row, int32_t rowNumber) {
        row_ = row;
        number_ = rowNumber;
        value_ = ValueAt(row, cb_->sourceIndex);
        ColumnDesc *column = cb_->sourceColumn;
        if (!value_) {
            Token t[2] = {{&cb_->sourceIndex, KEL_DT_INT16, VRAX_TOKID_COLINDEX},
                          {column->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}};
            Report(cb_, number_, KEL_AGE_ERR_SOURCE_MISSING, "Service", nullptr, t, 2);
            return Fail(KEL_AGE_ERR_SOURCE_MISSING);
        }
        if (value_->srcNull != 0 || !value_->srcData) {
            if (cb_->separateDest) value_->dstNull = 1;
            Report(cb_, number_, KEL_AGE_ERR_NULL_SOURCE, "Service", "Null Source Data");
            return Fail(KEL_AGE_ERR_NULL_SOURCE);
        }
        Moment source;
        SourceText text;
        int32_t rc = ReadSource(*st_, column, *value_, &source, &text);
        if (rc == KEL_ERR_SOURCE_EMPTY) return PassOn();
        if (rc != 0) return RefuseSource(rc, text);
        void *target = cb_->separateDest ? value_->dstData : value_->srcData;
        int32_t *targetLength = cb_->separateDest ? &value_->dstLength : &value_->srcLength;
        if (cb_->separateDest && (!value_->dstData || value_->dstNull == 1)) {
            Report(cb_, number_, KEL_AGE_ERR_NO_DEST, "Service", "Null Destination buffer");
            return Fail(KEL_AGE_ERR_NO_DEST);
        }
        if ((rc = VRAXCheckTS(&source.record, VRAXCNV_CHECK_DATE | VRAXCNV_CHECK_TIME)) != 0)
            return RefuseMoment(rc, kSource, source, "Invalid source date/time value");
        Moment aged = source;
        if ((rc = AgeRecord(*st_, aged.record)) != 0 ||
            (rc = VRAXCheckTS(&aged.record, VRAXCNV_CHECK_DATE | VRAXCNV_CHECK_TIME)) != 0)
            return RefuseMoment(rc, kAged, aged, "Invalid aged date/time value");
        if ((rc = WriteTarget(*st_, aged, target, targetLength)) != 0) {
            const int32_t code = rc == VRAXCNV_FAIL ? KEL_AGE_ERR_WRITE_DEST : rc;
            Token t{&st_->destType, KEL_DT_INT16, VRAX_TOKID_DST_DATATYPE};
            Report(cb_, number_, code, "Service", "Error converting aged data", &t, 1);
            return Fail(code);
        }
        value_->status = 0;
        row_->failed = 0;
        return Outcome::Done;
    }

private:
    Outcome Fail(int32_t code) {
        if (value_) value_->status = code;
        row_->failed = 1;
        if (cb_->errorLimit > 0 && cb_->errors && cb_->errors->count >= cb_->errorLimit)
            return Outcome::Stop;
        return Outcome::Done;
    }

    // An empty source is handed on unchanged (status 74 or 75, row not
    // failed). Its bytes are only copied into a destination of the source's
    // own type: in another type they would be no value of that type, so such
    // a destination is marked null instead.
    Outcome PassOn() {
        const int32_t status = PassThrough(cb_, value_, row_);
        if (cb_->separateDest && st_->destType != cb_->sourceColumn->dataType) {
            value_->dstLength = 0;
            value_->dstNull = 1;
        }
        Report(cb_, number_, status, "Service", kPassedText, nullptr, 0, VRAX_TRACE_INFO);
        return Outcome::Done;
    }

    Outcome RefuseSource(int32_t rc, const SourceText &text) {
        if (!IsDateCode(rc)) {
            const int32_t code = rc == VRAXCNV_FAIL ? KEL_AGE_ERR_SOURCE_CONVERT : rc;
            Report(cb_, number_, code, "Service", "Conversion Error");
            return Fail(code);
        }
        // The source value as read (a text: only textual sources reach here).
        Token t[2] = {{kSource, KEL_DT_CHARZ, VRAX_TOKID_SRCDST},
                      {text.units, KEL_DT_WCHARZ, VRAX_TOKID_TIMESTAMP, 0, true}};
        Report(cb_, number_, rc, "Service", "Invalid Source Value", t, 2);
        return Fail(rc);
    }

    Outcome RefuseMoment(int32_t rc, const char *which, const Moment &m, const char *text) {
        const NativeTimestamp value = ToTimestamp(m);
        Token t[2] = {{which, KEL_DT_CHARZ, VRAX_TOKID_SRCDST},
                      {&value, KEL_DT_TIMESTAMP, VRAX_TOKID_TIMESTAMP, 0, which == kSource}};
        Report(cb_, number_, rc, "Service", text, t, 2);
        return Fail(rc);
    }

    ControlBlock *cb_;
    AgeState *st_;
    RowDefine *row_ = nullptr;
    ColumnValue *value_ = nullptr;
    int32_t number_ = 0;
};

}  // namespace

int32_t ServiceRows(ControlBlock *cb, AgeState *st, RowSet *rowSet) {
    RowWorker worker(cb, st);
    RowDefine *row = rowSet->rows;
    for (int32_t j = 0; j < rowSet->rowCount; ++j, row = NextInChain(row)) {
        rowSet->currentRow = j;
        if (row->processed == 1) continue;
        row->processed = 1;
        if (worker.Work(row, j + 1) == Outcome::Stop) return 0;
    }
    return 0;
}

}  // namespace kel::age
