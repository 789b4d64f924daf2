// The parts of the row loop kept out of line: the error entries of a row
// without its source value, its destination buffer or a non-NULL source,
// and the row's end after the per-value function (pass-through of
// ignorable codes, failed flag, error limit).
#include "kel/kit.h"

namespace kel::kit {

int32_t RowLoop::Missing(RowContext &ctx) {
    const Token index{&cb_->sourceIndex, KEL_DT_INT16, VRAX_TOKID_COLINDEX};
    const ColumnDesc *column = cb_->sourceColumn;
    if (rules_.missingNamesColumn && column != nullptr) {
        const Token both[2] = {index, {column->name, KEL_DT_WCHARZ, VRAX_TOKID_COLNAME}};
        Report(cb_, ctx.number, rules_.missingCode, rules_.function, rules_.missingText,
               {both, 2});
    } else {
        Report(cb_, ctx.number, rules_.missingCode, rules_.function, rules_.missingText,
               {&index, 1});
    }
    return rules_.missingCode;
}

int32_t RowLoop::NullDest(RowContext &ctx) {
    Report(cb_, ctx.number, rules_.nullDestCode, rules_.function, rules_.nullDestText);
    return rules_.nullDestCode;
}

int32_t RowLoop::NullSource(RowContext &ctx) {
    if (cb_->separateDest == 1) ctx.value->dstNull = 1;
    Report(cb_, ctx.number, rules_.nullSourceCode, rules_.function, rules_.nullSourceText);
    return rules_.nullSourceCode;
}

bool RowLoop::Finish(RowContext &ctx, int32_t code) {
    ColumnValue *v = ctx.value;
    if (code != kValueDone) {
        bool ignorable = false;
        for (int32_t c : rules_.ignorable) ignorable = ignorable || (c != 0 && c == code);
        if (v != nullptr && ignorable && (cb_->flags & VRAX_FLAG_IGNORE_INVALID)) {
            PassThrough(cb_, v, ctx.row);
            v->status = code;
            ctx.row->failed = 0;
            return false;
        }
        if (v != nullptr) {
            v->status = code;
            if (rules_.failureClearsDest && cb_->separateDest == 1) v->dstLength = 0;
        }
        ctx.row->failed = 1;
    } else if (!rules_.limitCountsFinished) {
        return false;
    }
    const ErrorList *errors = cb_->errors;
    return cb_->errorLimit > 0 && errors != nullptr && errors->count >= cb_->errorLimit;
}

int32_t RowLoop::Stop(RowContext &ctx) {
    if (ctx.value != nullptr && cb_->separateDest == 1) ctx.value->dstLength = 0;
    return ctx.stopWith;
}

}  // namespace kel::kit
