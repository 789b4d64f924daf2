// Shared pieces of the e-mail provider tests: a fixture over a table of an
// address column E, name columns F and L and a number column N.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kel_host.h"

namespace emltest {

using kelhost::Value;

inline Value Txt(const std::string &s) { return Value::charz(s); }
inline const Value kNull = Value::null();

// Outcome of one row.
struct Out {
    std::string text;
    int32_t status;
    uint8_t failed;
};

class EmlTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        init.cols.add(KEL_DT_CHARZ, 800, "E").add(KEL_DT_CHARZ, 40, "F")
            .add(KEL_DT_CHARZ, 40, "L").add(KEL_DT_INT32, 4, "N");
        layout = {{0, 801}, {0, 41}, {0, 41}, {0, 4}};
        init.ops.add(VRAX_OPR_SWITCH_EMPTY, 0).add(VRAX_OPR_SOURCE_COLNAME, "E");
    }
    std::unique_ptr<kelhost::Instance> Start() {
        return std::make_unique<kelhost::Instance>("EML", init);
    }
    // Runs rows of (address, first name, last name) through inst.
    std::vector<Out> Run(kelhost::Instance &inst, const std::vector<std::vector<Value>> &rows,
                         uint16_t method = VRAX_METHOD_DEFAULT) {
        kelhost::RowSetBuilder b(layout);
        for (const auto &r : rows) {
            std::vector<Value> full = r;
            while (full.size() < 4) full.push_back(full.size() == 3 ? Value::of<int32_t>(0) : kNull);
            b.row(full);
        }
        EXPECT_EQ(inst.service(b.get(), method), 0);
        std::vector<Out> out;
        for (size_t i = 0; i < rows.size(); ++i)
            out.push_back({b.resultText(i, 0), b.value(i, 0).status, b.rowDef(i).failed});
        return out;
    }
    // One instance, one call; results of the rows.
    std::vector<Out> RunOnce(const std::vector<std::vector<Value>> &rows,
                             uint16_t method = VRAX_METHOD_DEFAULT) {
        auto inst = Start();
        EXPECT_EQ(inst->rc(), 0);
        if (inst->rc() != 0) return std::vector<Out>(rows.size(), Out{"", -1, 1});
        return Run(*inst, rows, method);
    }

    kelhost::Init init;
    std::vector<kelhost::ColumnBuffers> layout;
};

}  // namespace emltest
