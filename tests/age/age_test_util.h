// Shared pieces of the date aging tests: native date and timestamp values,
// and a fixture over a table of an id column ID and the date column D.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kel_checks.h"
#include "kel_host.h"

namespace agetest {

using kelhost::Value;

using Date = KELDate;
using Stamp = KELTimestamp;

using kelcheck::As;

// Result of one row.
struct Out {
    std::vector<uint8_t> bytes;  // destination (or in-place source) bytes
    int32_t status = -1;
    uint8_t failed = 1;
};

class AgeTest : public FrameworkTest {
protected:
    // The date column D (index 1) of type and length; dstSize: capacity of
    // its separate destination.
    void Column(int16_t type, int32_t length = 0, int32_t dstSize = 100) {
        init.cols.add(KEL_DT_INT32, 4, "ID").add(type, length, "D");
        layout = {{0, 4}, {0, dstSize}};
        init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLNAME, "D");
    }
    std::unique_ptr<kelhost::Instance> Start() {
        return std::make_unique<kelhost::Instance>("AGE", init);
    }
    // Rows of one source value each through inst.
    std::vector<Out> Run(kelhost::Instance &inst, const std::vector<Value> &values,
                         uint16_t method = VRAX_METHOD_DEFAULT) {
        kelhost::RowSetBuilder b(layout);
        for (const Value &v : values) b.row({Value::of<int32_t>(7), v});
        EXPECT_EQ(inst.service(b.get(), method), 0);
        std::vector<Out> out;
        for (size_t i = 0; i < values.size(); ++i)
            out.push_back({b.result(i, 1, init.separateDest == 0), b.value(i, 1).status,
                           b.rowDef(i).failed});
        return out;
    }
    // One instance, one row.
    Out RunOne(const Value &v) {
        auto inst = Start();
        EXPECT_EQ(inst->rc(), 0);
        if (inst->rc() != 0) return {};
        return Run(*inst, {v})[0];
    }
    // Init result and its errors, for instances expected to be refused.
    int32_t StartRc(std::vector<kelhost::Err> *errors = nullptr) {
        auto inst = Start();
        if (errors) *errors = inst->errors();
        return inst->rc();
    }

    kelhost::Init init;
    std::vector<kelhost::ColumnBuffers> layout;
};

// Narrow or wide result bytes as UTF-8 text (up to a terminator).
inline std::string Text(const std::vector<uint8_t> &bytes, bool wide = false) {
    if (!wide) {
        std::string s(bytes.begin(), bytes.end());
        return s.substr(0, s.find('\0'));
    }
    std::vector<kel_utf16> u(bytes.size() / 2 + 1, 0);
    std::memcpy(u.data(), bytes.data(), (bytes.size() / 2) * 2);
    return kelhost::utf8(u.data());
}

}  // namespace agetest
