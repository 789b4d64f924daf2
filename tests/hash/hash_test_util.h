// Shared pieces of the hash provider tests: a fixture that builds an
// instance over a small table and a reference of the hash itself.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kel_checks.h"
#include "kel_host.h"

namespace hashtest {

using kelhost::Value;

struct Col {
    int16_t type;
    int32_t length;
    std::string name;
    int32_t dstSize = 0;  // capacity of the separate destination buffer
};

// The hash over the composed single-byte input, as the provider defines it.
inline uint64_t RefHash(const std::string &input, uint32_t seed, uint32_t max) {
    uint32_t h = seed;
    for (unsigned char c : input) {
        if (c == 0) break;
        h = 5u * h + c;
    }
    return static_cast<uint64_t>(h % max) + 1u;
}

using kelcheck::As;

class HashTest : public FrameworkTest {
protected:
    // Two text sources A and B, a 32-bit destination H, a 32-bit seed S and
    // a text destination T.
    void StandardColumns() {
        Columns({{KEL_DT_CHARZ, 40, "A", 41},
                 {KEL_DT_CHARZ, 40, "B", 41},
                 {KEL_DT_INT32, 4, "H", 4},
                 {KEL_DT_INT32, 4, "S", 4},
                 {KEL_DT_CHARZ, 30, "T", 31}});
    }
    void Columns(const std::vector<Col> &cols) {
        for (const Col &c : cols) {
            init.cols.add(c.type, c.length, c.name);
            layout.push_back({0, c.dstSize});
        }
    }
    // Switch, source list and destination; tests add their own operands.
    void Basics(const std::string &sources, const std::string &dest) {
        init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0)
            .add(VRAX_OPR_SOURCE_COLS, sources)
            .add(VRAX_OPR_HASH_DEST_COLNAME, dest);
    }
    std::unique_ptr<kelhost::Instance> Start() {
        return std::make_unique<kelhost::Instance>("HASH", init);
    }
    kelhost::RowSetBuilder Rows() { return kelhost::RowSetBuilder(layout); }

    // Builds an instance over the standard columns with sources and a
    // maximum, hashes one row per entry and returns the 32-bit results.
    std::vector<int32_t> HashRows(const std::vector<std::vector<Value>> &rows) {
        auto inst = Start();
        EXPECT_EQ(inst->rc(), 0);
        if (inst->rc() != 0) return {};
        kelhost::RowSetBuilder b = Rows();
        for (const auto &r : rows) b.row(r);
        EXPECT_EQ(inst->service(b.get()), 0);
        std::vector<int32_t> out;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(b.value(i, 2).status, 0) << "row " << i;
            out.push_back(As<int32_t>(b.result(i, 2)));
        }
        return out;
    }

    kelhost::Init init;
    std::vector<kelhost::ColumnBuffers> layout;
};

// Every error reads as a catalogue message with all its placeholders filled.
inline void ExpectReadable(const std::vector<kelhost::Err> &errs) {
    for (const kelhost::Err &e : errs) {
        EXPECT_EQ(e.formatRc, 0) << "code " << e.code;
        EXPECT_EQ(e.message.find("[UNKNOWN TOKEN]"), std::string::npos) << e.message;
    }
}

inline Value Txt(const std::string &s) { return Value::charz(s); }
inline Value I32(int32_t v) { return Value::of(v); }
using kelcheck::NullValue;
inline const Value kNull = NullValue();

}  // namespace hashtest
