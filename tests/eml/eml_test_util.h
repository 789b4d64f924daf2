// Shared pieces of the e-mail provider tests: a fixture over a table of an
// address column E, name columns F and L and a number column N.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kel_checks.h"
#include "kel_host.h"

namespace emltest {

using kelhost::Value;

inline Value Txt(const std::string &s) { return Value::charz(s); }
using kelcheck::NullValue;
inline const Value kNull = NullValue();

// Outcome of one row.
struct Out {
    std::string text;
    int32_t status;
    uint8_t failed;
};

// The seven public domains that random addresses are given.
inline bool IsTableDomain(const std::string &domain) {
    for (const char *d : {"gmail.com", "yahoo.com", "outlook.com", "hotmail.com", "aol.com",
                          "icloud.com", "mail.com"})
        if (domain == d) return true;
    return false;
}

// A masked local part: 1 to 10 letters a..w, four letters a..y, 1 to 3 digits.
inline bool IsMaskedLocalPart(const std::string &local) {
    size_t end = local.size();
    while (end > 0 && local[end - 1] >= '0' && local[end - 1] <= '9') --end;
    const size_t digits = local.size() - end;
    if (digits < 1 || digits > 3 || end < 5 || end > 14) return false;
    for (size_t i = 0; i < end; ++i) {
        const char last = i < end - 4 ? 'w' : 'y';
        if (local[i] < 'a' || local[i] > last) return false;
    }
    return true;
}

// Text before and after the first at sign.
inline std::pair<std::string, std::string> SplitAddress(const std::string &a) {
    const size_t at = a.find('@');
    if (at == std::string::npos) return {a, ""};
    return {a.substr(0, at), a.substr(at + 1)};
}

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
