#include "rule_instance.h"

#include <algorithm>
#include <cstring>

#include "columns.h"
#include "text_util.h"

namespace kelmask {

std::vector<ColumnDesc> BuildColumnDescs(const std::vector<ColumnInfo> &columns) {
    // Column counts travel as 16-bit numbers.
    if (columns.size() > 32767) throw IoError("the source has more than 32767 columns");
    std::vector<ColumnDesc> descs(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        ColumnDesc &d = descs[i];
        std::memset(&d, 0, sizeof d);
        d.dataType = columns[i].type.code;
        d.length = columns[i].type.length;
        d.precision = columns[i].type.precision;
        d.scale = columns[i].type.scale;
        std::u16string name;
        Utf8ToUtf16(columns[i].name, &name);
        if (name.size() >= KEL_COLUMN_NAME_UNITS)
            throw IoError("column name '" + columns[i].name + "' is longer than 255 characters");
        std::memcpy(d.name, name.data(), name.size() * sizeof(kel_utf16));
        d.next = i + 1 < columns.size() ? &descs[i + 1] : nullptr;
    }
    return descs;
}

RuleInstance::RuleInstance(const Rule &rule, const std::vector<ColumnInfo> &columns, int32_t defaultTraceFlags)
    : rule_(rule), columnDescs_(BuildColumnDescs(columns)) {
    for (const std::string &c : rule_.columns) {
        int k = FindColumn(columns, c);
        if (k < 0) throw IoError("rule '" + rule_.name + "': no column '" + c + "'");
        sources_.push_back(k);
    }
    BuildOperands(defaultTraceFlags);
    block_.separateDest = 1;
    block_.operandCount = static_cast<int16_t>(operands_.size());
    block_.operands = operands_.data();
    block_.columnCount = static_cast<int16_t>(columnDescs_.size());
    block_.columns = columnDescs_.data();
}

RuleInstance::~RuleInstance() {
    if (token_) Provider_Term(token_);
}

void RuleInstance::Add(uint16_t id, int32_t value, const std::string *text) {
    Operand o{};
    o.id = id;
    o.value = value;
    if (text) {
        texts_.emplace_back();
        Utf8ToUtf16(*text, &texts_.back());
        o.text = reinterpret_cast<const kel_utf16 *>(texts_.back().c_str());
    }
    operands_.push_back(o);
}

void RuleInstance::BuildOperands(int32_t defaultTraceFlags) {
    bool hasSwitch = false, hasSource = false;
    for (const OperandSetting &s : rule_.operands) {
        hasSwitch = hasSwitch || s.id == VRAX_OPR_SWITCH_LITERAL || s.id == VRAX_OPR_SWITCH_VALUE ||
                    s.id == VRAX_OPR_SWITCH_COLNAME || s.id == VRAX_OPR_SWITCH_EMPTY;
        hasSource = hasSource || s.id == VRAX_OPR_SOURCE_COLINDEX || s.id == VRAX_OPR_SOURCE_COLNAME ||
                    s.id == VRAX_OPR_SOURCE_COLS;
    }
    // Every instance needs a switch; providers that take none accept the empty one.
    if (!hasSwitch) Add(VRAX_OPR_SWITCH_EMPTY, 0, nullptr);
    if (!hasSource) {
        if (sources_.size() == 1) {
            // By index: immune to how names are normalised.
            Add(VRAX_OPR_SOURCE_COLINDEX, sources_[0], nullptr);
        } else {
            std::string list;
            for (int k : sources_) {
                std::u16string name(reinterpret_cast<const char16_t *>(columnDescs_[static_cast<size_t>(k)].name));
                list += (list.empty() ? "" : ",") + Utf16ToUtf8(name);
            }
            Add(VRAX_OPR_SOURCE_COLS, 0, &list);
        }
    }
    Add(VRAX_OPR_METHOD, rule_.method, nullptr);
    if (rule_.hasFlags) Add(VRAX_OPR_FLAGS, rule_.flags, nullptr);
    if (rule_.hasErrorLimit) Add(VRAX_OPR_ERROR_LIMIT, rule_.errorLimit, nullptr);
    if (rule_.hasTraceFlags) Add(VRAX_OPR_TRACE_FLAGS, rule_.traceFlags, nullptr);
    else if (defaultTraceFlags) Add(VRAX_OPR_TRACE_FLAGS, defaultTraceFlags, nullptr);
    for (const OperandSetting &s : rule_.operands) Add(s.id, s.value, s.hasText ? &s.text : nullptr);
}

int32_t RuleInstance::Init(std::vector<ProviderError> *errors) {
    SvcToken token = 0;
    // Reuse flag 1: several rules may use the same provider on this thread.
    int32_t rc = Provider_Init(&token, rule_.provider.c_str(), &block_, 1);
    if (rc != 0) {
        *errors = DrainErrors(0);
        return rc;
    }
    token_ = token;
    int columnCount = static_cast<int>(columnDescs_.size());
    int16_t answer[256] = {0};
    uint32_t size = sizeof answer;
    target_ = sources_.empty() ? 0 : sources_[0];
    if (Provider_GetInfo(token_, VRAX_INFO_TARGET_COL, answer, &size) == 0 && size >= 2 && answer[0] >= 0 &&
        answer[0] < columnCount)
        target_ = answer[0];
    touched_ = sources_;
    size = sizeof answer;
    if (Provider_GetInfo(token_, VRAX_INFO_SOURCE_COLS, answer, &size) == 0)
        for (uint32_t i = 0; i < size / 2 && i < 256; ++i)
            if (answer[i] >= 0 && answer[i] < columnCount) touched_.push_back(answer[i]);
    touched_.push_back(target_);
    std::sort(touched_.begin(), touched_.end());
    touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
    // Errors and information records of initialisation are not row errors.
    *errors = DrainErrors(token_);
    return 0;
}

}  // namespace kelmask
