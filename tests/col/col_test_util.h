// Shared pieces of the column transform tests: one COL instance over a
// single source column, driven through the framework exports.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kel_host.h"

namespace coltest {

using kelhost::Value;

struct Outcome {
    std::string text;        // narrow or wide text result, as UTF-8
    std::vector<uint8_t> bytes;
    int32_t status = 0;
    uint8_t failed = 0;
};

// A rule on column NOTE (index 0): switch, source index and the options the
// test adds. mask() adds the free-length mask operand.
class Rule {
public:
    explicit Rule(int16_t type = KEL_DT_CHARZ, int32_t length = 200, int32_t dstSize = 1024,
                  uint8_t separate = 1)
        : type_(type), dstSize_(dstSize) {
        init_.separateDest = separate;
        init_.cols.add(type, length, "NOTE");
        init_.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLINDEX, 0);
    }
    Rule &op(uint16_t id, int32_t value) { init_.ops.add(id, value); return *this; }
    Rule &op(uint16_t id, const std::string &text) { init_.ops.add(id, text); return *this; }
    Rule &mask() { return op(VRAX_OPR_COL_MASK, VRAX_COL_MASK_FREELEN); }
    Rule &seed(const std::string &text) { return op(VRAX_OPR_COL_SEED, text); }

    int32_t start() {
        inst_ = std::make_unique<kelhost::Instance>("COL", init_);
        return inst_->rc();
    }
    kelhost::Instance &instance() { return *inst_; }
    std::vector<kelhost::Err> errors() { return inst_->errors(); }
    bool separate() const { return init_.separateDest == 1; }
    int16_t type() const { return type_; }
    kelhost::RowSetBuilder rows() {
        return kelhost::RowSetBuilder({{separate() ? 0 : 2048, dstSize_}});
    }

    // Masks one value per row; the rule must have started.
    std::vector<Outcome> run(const std::vector<Value> &values, int32_t *rc = nullptr) {
        kelhost::RowSetBuilder b = rows();
        for (const Value &v : values) b.row({v});
        const int32_t r = inst_->service(b.get());
        if (rc) *rc = r;
        std::vector<Outcome> out;
        const bool wide = type_ == KEL_DT_WCHARZ;
        for (size_t i = 0; i < values.size(); ++i) {
            Outcome o;
            o.bytes = b.result(i, 0, !separate());
            // (resultText is not asked for an empty result: it would copy from null.)
            if (!o.bytes.empty()) o.text = b.resultText(i, 0, wide, !separate());
            o.status = b.value(i, 0).status;
            o.failed = b.rowDef(i).failed;
            out.push_back(o);
        }
        return out;
    }

private:
    kelhost::Init init_;
    int16_t type_;
    int32_t dstSize_;
    std::unique_ptr<kelhost::Instance> inst_;
};

inline Value Text(int16_t type, const std::string &s) {
    return type == KEL_DT_WCHARZ ? Value::wcharz(s) : Value::charz(s);
}

// Masks texts with a started rule; results as text.
inline std::vector<std::string> MaskTexts(Rule &rule, const std::vector<std::string> &texts) {
    std::vector<Value> values;
    for (const std::string &t : texts) values.push_back(Text(rule.type(), t));
    std::vector<std::string> out;
    for (const Outcome &o : rule.run(values)) out.push_back(o.text);
    return out;
}

// Starts a rule configured by `configure` (the mask operand is added first)
// and masks one text.
template <typename F>
std::string MaskWith(const std::string &text, F configure, int16_t type = KEL_DT_CHARZ) {
    Rule rule(type);
    rule.mask();
    configure(rule);
    if (rule.start() != 0) return "<init failed>";
    return MaskTexts(rule, {text})[0];
}
inline std::string Mask(const std::string &text) {
    return MaskWith(text, [](Rule &) {});
}

// Binary values of type T through a rule on a column of the given type.
template <typename T>
std::vector<T> MaskBinary(int16_t type, const std::vector<T> &values, bool keep = false,
                          const std::string &seedText = "") {
    Rule rule(type, sizeof(T), sizeof(T));
    rule.mask().op(VRAX_OPR_COL_BINARY, keep ? VRAX_COL_BINARY_KEEPMAGNITUDE : 1);
    if (!seedText.empty()) rule.seed(seedText);
    std::vector<T> out;
    if (rule.start() != 0) return out;
    std::vector<Value> in;
    for (const T &v : values) in.push_back(Value::of(v));
    for (const Outcome &o : rule.run(in)) {
        T r{};
        if (o.bytes.size() == sizeof r) std::memcpy(&r, o.bytes.data(), sizeof r);
        out.push_back(r);
    }
    return out;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace coltest
