// The parts of the row loop around a provider's per-value function: the
// source value, the destination and NULL checks before it, the row's end
// after it (pass-through of ignorable codes, failed flag, error limit).
#include "kel/kit.h"

namespace kel::kit {

int32_t RowLoop::Prepare(RowContext &ctx) {
    if (rules_.missingCode == 0) return 0;
    ColumnValue *v = ValueAt(ctx.row, cb_->sourceIndex);
    if (v == nullptr) {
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
    ctx.value = v;
    v->status = 0;
    const bool separate = cb_->separateDest == 1;
    if (checkDest && rules_.nullDestCode != 0 && separate && v->dstData == nullptr) {
        Report(cb_, ctx.number, rules_.nullDestCode, rules_.function, rules_.nullDestText);
        return rules_.nullDestCode;
    }
    if (checkSource && rules_.nullSourceCode != 0 && (v->srcData == nullptr || v->srcNull == 1)) {
        if (separate) v->dstNull = 1;
        Report(cb_, ctx.number, rules_.nullSourceCode, rules_.function, rules_.nullSourceText);
        return rules_.nullSourceCode;
    }
    return 0;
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
