// The per-value work of the credit card provider: convert, trim and check
// the source, mask it or generate a card number, and write the result into
// the destination (or over the source). The kit's row loop does the rest.
#include "VRAXDataCnv.h"
#include "ccn_state.h"
#include "kel/card_digits.h"
#include "kel/digit_words.h"
#include "kel/kit_text.h"

namespace kel::ccn {
namespace {

constexpr const char *kFunction = "Service";
constexpr const char *kEmptySourceText =
    "Source is Zero or Zero Length and has                             been copied to destination";

constexpr kit::RowRules kRows = {
    .function = kFunction,
    .missingCode = CCN_ERR_NO_VALUE,
    .missingText = nullptr,
    .missingNamesColumn = false,
    .nullDestCode = CCN_ERR_NULL_DEST,
    .nullDestText = "Service Provider NULL destination buffer",
    .nullSourceCode = CCN_ERR_NULL_SOURCE,
    .nullSourceText = "Service Provider NULL source buffer",
    .ignorable = {CCN_ERR_NOT_DIGITS, CCN_ERR_LENGTH, CCN_ERR_CHECK_DIGIT, 0},
    .failureClearsDest = false,
    .limitCountsFinished = false,
    .limitReturnsCode = false,
};

// Records a masking that failed on the digits.
int32_t MaskFailed(const kit::RowContext &r, const char *digits) {
    Report(r.cb, r.number, CCN_ERR_MASK_FAILED, kFunction, "Masking failed",
           {{digits, KEL_DT_CHARZ, VRAX_TOKID_SRCDATA}});
    return CCN_ERR_MASK_FAILED;
}

// The usual value of a narrow text column, read where it lies: 13 to 19
// characters with nothing but spaces around them. Points *digits at them
// and returns their count; 0 for any other value, which then takes the full
// conversion and its checks. The characters are the ones the conversion
// and trim below would give (not yet checked for digits).
int PlainText(const CcnState *state, const ColumnDesc *column, const ColumnValue *v,
              const char **digits) {
    if (state->textType == 0 || column->convert->toWork != state->textToWork) return 0;
    const char *text = nullptr;
    int32_t n = 0;
    if (kit::ReadNarrowText(state->textType, v->srcData, v->srcLength, &text, &n) != 0 ||
        n > kWorkRoom) {
        return 0;
    }
    int32_t begin = 0;
    while (begin < n && text[begin] == ' ') ++begin;
    while (n > begin && text[n - 1] == ' ') --n;
    const int length = n - begin;
    if (length < kMinDigits || length > kMaxDigits) return 0;
    *digits = text + begin;
    return length;
}

// The usual card number of 13 to 16 digits masked straight from where it
// lies, as MaskCCN masks its copy: not all zeros (those take the checks
// below), no counter digits, an issuer whose length it has, its check digit
// right. False, with nothing written, for every other value.
inline bool MaskInWords(const CcnState *state, const char *text, int length, char *result) {
    if (length > 16 || state->flags == VRAX_FLAG_CCN_RANDOM) return false;
    // The two words cover the 13 to 16 characters.
    constexpr uint64_t kZeros = 0x3030303030303030ull;
    if ((words::Load<uint64_t>(text) ^ kZeros) == 0 &&
        (words::Load<uint64_t>(text + length - 8) ^ kZeros) == 0) {
        return false;
    }
    const int first4 = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 +
                       (text[3] - '0');
    // Not yet known to be digits: a first4 outside the index is left to the
    // checks (MaskDigits refuses such a text anyway).
    if (first4 < 0 || first4 > 9999) return false;
    // The instance's issuers are a copy of the table (only their counters
    // change), so the table's lengths are theirs.
    if (((kWordLengths[first4] >> (length - 13)) & 1) == 0) return false;
    return cards::MaskDigits(text, length, state->flags == VRAX_FLAG_CCN_ISSUER6, result);
}

// Converts, trims and checks the source and masks it into result: 0 with
// the result's length, kValueDone when the source was passed on, or the
// value's code (recorded).
int32_t MaskSource(kit::RowContext &r, CcnState *state, char *result, int *resultLength) {
    ControlBlock *cb = r.cb;
    ColumnValue *v = r.value;
    const char *text = nullptr;
    if (const int length = PlainText(state, cb->sourceColumn, v, &text)) {
        if (MaskInWords(state, text, length, result)) {
            *resultLength = length;
            return 0;
        }
        char digits[kMaxDigits + 1];
        if (kel::CopyNonZeroDigitRun(text, length, digits)) {
            int32_t rc = MaskCCN(cb, state, r.number, digits, length, result);
            if (rc == -1) rc = MaskFailed(r, digits);
            *resultLength = length;
            return rc;
        }
    }
    char work[kWorkRoom + 1];
    int32_t srcLength = v->srcLength;
    int32_t length = 0;
    const ConvertBlock *convert = cb->sourceColumn->convert;
    int32_t rc = convert->toWork(v->srcData, &srcLength, work, kWorkRoom, &length, cb->sourceColumn);
    if (rc != 0 && rc != VRAXCNV_EMPTY) {
        const int32_t code = rc == -1 ? CCN_ERR_SOURCE_CONVERT : rc;
        Report(cb, r.number, code, kFunction, "Service Provider Source conversion error");
        return code;
    }
    if (rc == VRAXCNV_EMPTY || length <= 0) {
        const int32_t status = PassThrough(cb, v, r.row);
        Report(cb, r.number, status, kFunction, kEmptySourceText, kit::Tokens{}, VRAX_TRACE_INFO);
        return kit::kValueDone;
    }
    if (length > kWorkRoom) length = kWorkRoom;
    work[length] = '\0';
    VRAXCnv_TrimN(work, &length, 1, 1);
    if (length <= 0) {
        PassThrough(cb, v, r.row);  // copies to a separate destination only
        Report(cb, r.number, CCN_STATUS_ALL_SPACES, kFunction, "Source is all Spaces", kit::Tokens{},
               VRAX_TRACE_INFO);
        v->status = CCN_STATUS_ALL_SPACES;
        return kit::kValueDone;
    }
    work[length] = '\0';

    if (length < kMinDigits || length > kMaxDigits) {
        Report(cb, r.number, CCN_ERR_LENGTH, kFunction, nullptr,
               {{work, KEL_DT_CHARZ, VRAX_TOKID_SRCDATA},
                {&length, KEL_DT_INT32, VRAX_TOKID_SRCLEN}});
        return CCN_ERR_LENGTH;
    }
    bool allZeros = true;
    for (int i = 0; i < length; ++i) {
        if (work[i] < '0' || work[i] > '9') {
            Report(cb, r.number, CCN_ERR_NOT_DIGITS, kFunction, "Invalid Source Data",
                   {{work, KEL_DT_CHARZ, VRAX_TOKID_SRCDATA}});
            return CCN_ERR_NOT_DIGITS;
        }
        allZeros = allZeros && work[i] == '0';
    }
    if (allZeros) {
        Report(cb, r.number, CCN_ERR_ALL_ZEROS, kFunction, "Source is all Zeros");
        return CCN_ERR_ALL_ZEROS;
    }
    rc = MaskCCN(cb, state, r.number, work, length, result);
    if (rc == -1) rc = MaskFailed(r, work);
    *resultLength = length;
    return rc;
}

int32_t WorkValue(kit::RowContext &r, CcnState *state, uint16_t method) {
    ControlBlock *cb = r.cb;
    ColumnValue *v = r.value;
    char result[kResultRoom];
    int resultLength = 0;
    if (method == VRAX_METHOD_MASK) {
        if (int32_t rc = MaskSource(r, state, result, &resultLength)) return rc;
    } else if (int32_t rc = RandomCCN(state, result, &resultLength)) {
        TraceRecord(cb, r.number, VRAX_TRACE_ERROR, rc, kit::kProvider.component, kFunction,
                    "Random masking failed");
        return rc;
    }
    // In place the result goes over the source buffer, which the random
    // method may find null: that is a missing destination as well.
    void *target = r.Target();
    if (target == nullptr) {
        Report(cb, r.number, CCN_ERR_NULL_DEST, kFunction, kRows.nullDestText);
        return CCN_ERR_NULL_DEST;
    }
    int32_t *targetLength = r.TargetLength();
    int32_t workLength = resultLength;
    int32_t written = 0;
    const int32_t rc = kit::WriteWorkText(cb->sourceColumn->convert->fromWork, result, &workLength,
                                          target, *targetLength, &written, cb->sourceColumn);
    if (rc != 0) {
        const int32_t code = rc == -1 ? CCN_ERR_RESULT_CONVERT : rc;
        Report(cb, r.number, code, kFunction, "Conversion Failure");
        return code;
    }
    *targetLength = written;
    // A written result is a value, whatever NULL indicator the source had.
    if (cb->separateDest) {
        v->dstNull = 0;
    } else {
        v->srcNull = 0;
    }
    return 0;
}

}  // namespace

int32_t ServeRows(ControlBlock *cb, CcnState *state, uint16_t method, RowSet *rowSet) {
    kit::RowLoop loop(cb, kRows);
    loop.checkSource = method == VRAX_METHOD_MASK;  // the random method needs no source
    return loop.Run(rowSet, [&](kit::RowContext &r) { return WorkValue(r, state, method); });
}

}  // namespace kel::ccn
