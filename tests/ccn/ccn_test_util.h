// Helpers of the credit card provider tests: instance set-up through the
// framework, an independent Luhn check and one-call masking.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kel_checks.h"
#include "kel_host.h"

namespace ccntest {

struct CcnSetup {
    int16_t type = KEL_DT_CHARZ;
    int32_t length = 30;
    int32_t precision = 0;
    int32_t ccnFlags = -1;  // operand 0x1965 when not -1
    int32_t method = VRAX_METHOD_MASK;
    int32_t flags = 0;      // operand 0x100A
    int32_t errorLimit = 0;
    uint8_t separateDest = 1;
    bool withSource = true;
};

// The table has a leading column "ID" so that the card column has index 1.
inline std::unique_ptr<kelhost::Init> MakeInit(const CcnSetup &s) {
    auto init = std::make_unique<kelhost::Init>();
    init->separateDest = s.separateDest;
    init->cols.add(KEL_DT_INT32, 4, "ID").add(s.type, s.length, "CARD", s.precision);
    init->ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_METHOD, s.method);
    if (s.withSource) init->ops.add(VRAX_OPR_SOURCE_COLNAME, "card");
    if (s.ccnFlags != -1) init->ops.add(VRAX_OPR_CCN_FLAGS, s.ccnFlags);
    if (s.flags != 0) init->ops.add(VRAX_OPR_FLAGS, s.flags);
    if (s.errorLimit != 0) init->ops.add(VRAX_OPR_ERROR_LIMIT, s.errorLimit);
    return init;
}

// Buffers: the ID column and a card column with room for 64 bytes.
inline std::vector<kelhost::ColumnBuffers> Layout(int32_t room = 64) {
    return {{4, 4}, {room, room}};
}

inline kelhost::Value Id(int32_t id) { return kelhost::Value::of(id); }

using kelcheck::LuhnValid;

// A NULL card value (one byte, never read).
inline kelhost::Value NullCard() { return kelcheck::NullValue(); }

// Card number with a correct check digit behind body.
inline std::string WithLuhn(const std::string &body) {
    for (char c = '0'; c <= '9'; ++c) {
        if (LuhnValid(body + c)) return body + c;
    }
    return body;
}

// Masks narrow zero-terminated card numbers in one row set of a fresh
// instance; failed rows give "!<status>".
inline std::vector<std::string> MaskAll(const std::vector<std::string> &cards, CcnSetup s = {}) {
    auto init = MakeInit(s);
    kelhost::Instance inst("CCN", *init);
    if (inst.rc() != 0) return {"init failed " + std::to_string(inst.rc())};
    kelhost::RowSetBuilder rows(Layout());
    for (size_t i = 0; i < cards.size(); ++i) {
        rows.row({Id(static_cast<int32_t>(i)), kelhost::Value::charz(cards[i])});
    }
    std::vector<std::string> out;
    if (inst.service(rows.get()) != 0) return {"service failed"};
    for (size_t i = 0; i < cards.size(); ++i) {
        const ColumnValue &v = rows.value(i, 1);
        out.push_back(v.status == 0 ? rows.resultText(i, 1) : "!" + std::to_string(v.status));
    }
    return out;
}

}  // namespace ccntest
