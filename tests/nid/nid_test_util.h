// Helpers of the national identifier provider tests: an instance set up
// through the framework, one-call masking of text values and independent
// checks of the results.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kel_checks.h"
#include "kel_host.h"

// The provider's own code (number-level operations and tables) lives in
// kel::nid; the tests name it nid::.
namespace kel::nid {}
namespace nid = kel::nid;

namespace nidtest {

struct NidSetup {
    std::string country = "US";
    bool literalSwitch = true;   // false: switch given as a value
    int16_t type = KEL_DT_CHARZ;
    int32_t length = 30;
    int32_t precision = 0;
    int32_t method = VRAX_METHOD_MASK;
    int32_t flags = 0;           // operand 0x100A
    int32_t errorLimit = 0;
    uint8_t separateDest = 1;
    std::vector<std::pair<uint16_t, int32_t>> params;  // provider parameters, in order
};

// Setup of one country with its parameters and flags (operand 0x100A).
inline NidSetup CountrySetup(const std::string &country,
                             std::vector<std::pair<uint16_t, int32_t>> params = {},
                             int32_t flags = 0) {
    NidSetup s;
    s.country = country;
    s.params = std::move(params);
    s.flags = flags;
    return s;
}

// The table has a leading column "ID" so that the identifier has index 1.
inline std::unique_ptr<kelhost::Init> MakeInit(const NidSetup &s) {
    auto init = std::make_unique<kelhost::Init>();
    init->separateDest = s.separateDest;
    init->cols.add(KEL_DT_INT32, 4, "ID").add(s.type, s.length, "NID", s.precision);
    if (s.literalSwitch) {
        init->ops.add(VRAX_OPR_SWITCH_LITERAL, s.country);
    } else {
        init->ops.add(VRAX_OPR_SWITCH_VALUE, 1);
    }
    init->ops.add(VRAX_OPR_METHOD, s.method).add(VRAX_OPR_SOURCE_COLNAME, "nid");
    for (const auto &p : s.params) init->ops.add(p.first, p.second);
    if (s.flags != 0) init->ops.add(VRAX_OPR_FLAGS, s.flags);
    if (s.errorLimit != 0) init->ops.add(VRAX_OPR_ERROR_LIMIT, s.errorLimit);
    return init;
}

inline std::vector<kelhost::ColumnBuffers> Layout(int32_t room = 64) {
    return {{4, 4}, {room, room}};
}

inline kelhost::Value Id(int32_t id) { return kelhost::Value::of(id); }

using kelcheck::NullValue;

// One value's outcome.
struct Outcome {
    std::string text;  // result text (destination, or source in place)
    int32_t status = 0;
    bool failed = false;
};

// Runs one row set of narrow zero-terminated values through a fresh
// instance. serviceRc receives Provider_Service's result; errors the
// instance's errors when given.
inline std::vector<Outcome> RunRows(const std::vector<std::string> &values, const NidSetup &s = {},
                                uint16_t method = VRAX_METHOD_DEFAULT, int32_t *serviceRc = nullptr,
                                std::vector<kelhost::Err> *errors = nullptr) {
    auto init = MakeInit(s);
    kelhost::Instance inst("NID", *init);
    if (inst.rc() != 0) return {Outcome{"init failed", inst.rc(), true}};
    kelhost::RowSetBuilder rows(Layout());
    for (size_t i = 0; i < values.size(); ++i) {
        rows.row({Id(static_cast<int32_t>(i)), kelhost::Value::charz(values[i])});
    }
    int32_t rc = inst.service(rows.get(), method);
    if (serviceRc) *serviceRc = rc;
    std::vector<Outcome> out;
    for (size_t i = 0; i < values.size(); ++i) {
        const ColumnValue &v = rows.value(i, 1);
        out.push_back({rows.resultText(i, 1, false, s.separateDest == 0), v.status,
                       rows.rowDef(i).failed == 1});
    }
    if (errors) *errors = inst.errors();
    return out;
}

// Masked texts; a refused value gives "!<status>".
inline std::vector<std::string> MaskAll(const std::vector<std::string> &values, NidSetup s = {}) {
    std::vector<std::string> out;
    for (const Outcome &o : RunRows(values, s)) {
        out.push_back(o.status == 0 ? o.text : "!" + std::to_string(o.status));
    }
    return out;
}

inline std::string MaskOne(const std::string &value, NidSetup s = {}) { return MaskAll({value}, s)[0]; }

// Errors of a failed or successful Provider_Init of a fresh instance.
inline std::vector<kelhost::Err> InitErrors(const NidSetup &s, int32_t *rc = nullptr) {
    auto init = MakeInit(s);
    kelhost::Instance inst("NID", *init);
    if (rc) *rc = inst.rc();
    return inst.errors();
}

using kelcheck::CountCode;
using kelcheck::Digits;
using kelcheck::LuhnValid;

}  // namespace nidtest
