// Fixture of the data source tests: the library's state initialised for
// each test, a lookup table in the test's database, operands and columns.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "kel_lds.h"
#include "lkp_db.h"

namespace ldstest {

// Each byte becomes one UTF-16 unit, so only ASCII text keeps its characters.
inline std::u16string U(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Operands whose texts stay in place.
struct Ops {
    // A deque never moves its elements on push_back, so the text pointers stored in ops stay valid
    // as more operands are added.
    std::deque<std::u16string> texts;
    std::vector<Operand> ops;
    Ops &add(uint16_t id, const std::string &text) {
        texts.push_back(U(text));
        ops.push_back(Operand{id, 0, reinterpret_cast<const kel_utf16 *>(texts.back().c_str()), nullptr});
        return *this;
    }
    Ops &value(uint16_t id, int32_t v) {
        ops.push_back(Operand{id, v, nullptr, nullptr});
        return *this;
    }
    Operand *data() { return ops.data(); }
    int16_t count() const { return static_cast<int16_t>(ops.size()); }
};

// A list of lookup columns with buffers of the described size.
struct ColumnList {
    // Deques keep each element's address fixed, which the lookupColumn and next pointers taken in
    // add depend on.
    std::deque<ColumnDesc> descs;
    std::deque<LookupColumn> cols;
    std::deque<std::vector<uint8_t>> buffers;
    ColumnList &add(const std::string &name) {
        descs.push_back(ColumnDesc{});
        std::u16string n = U(name);
        // Copies the units with their terminating zero: (size + 1) units of 2 bytes each, so
        // "NAME" takes 10 bytes.
        std::memcpy(descs.back().name, n.c_str(), (n.size() + 1) * 2);
        cols.push_back(LookupColumn{});
        cols.back().lookupColumn = &descs.back();
        // Links the previous column to the new one, building the chain that head() starts; the
        // last column's next stays as value-initialised.
        if (cols.size() > 1) cols[cols.size() - 2].next = &cols.back();
        return *this;
    }
    LookupColumn *head() { return cols.empty() ? nullptr : &cols.front(); }
    LookupColumn &operator[](size_t i) { return cols[i]; }
    // Buffers of requiredLength (at least min) for every column.
    void Allocate(int32_t min = 8) {
        for (LookupColumn &c : cols) {
            // Two zero bytes past bufferLength keep a full buffer terminated, narrow or wide; with
            // requiredLength 3 and min 8, bufferLength is 8 and the buffer holds 10 bytes.
            buffers.emplace_back(static_cast<size_t>(std::max(c.requiredLength, min)) + 2, 0);
            c.data = buffers.back().data();
            c.bufferLength = std::max(c.requiredLength, min);
        }
    }
    std::string Text(size_t i) const { return reinterpret_cast<const char *>(cols[i].data); }
    std::string WideText(size_t i) const {
        std::string out;
        // Keeps the low byte of each unit, up to the first zero unit.
        for (const uint16_t *w = static_cast<const uint16_t *>(cols[i].data); *w; ++w) out.push_back(static_cast<char>(*w));
        return out;
    }
    // Text of a narrow or wide column, by the described type.
    std::string Any(size_t i) const {
        return descs[i].dataType == KEL_DT_WCHARZ ? WideText(i) : Text(i);
    }
};

class LdsTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A failed Open skips the test before VRAXLDSEnvInit, so ready stays false and TearDown
        // ends no reference.
        if (!db.Open(GetParam(), dir, std::string(info->test_suite_name()) + "." + info->name())) {
            GTEST_SKIP() << "KEL_PG_CONN is not set";
        }
        // Dropping first clears a table that an earlier run may have left behind.
        db.Drop();
        ASSERT_EQ(VRAXLDSEnvInit(), 0);
        ready = true;
    }
    void TearDown() override {
        // Handles the test left open are closed first, since VRAXLDSEnvTerm refuses to end the
        // state while connections remain.
        for (int32_t h : open) VRAXLDSDisconnect(h);
        if (ready) {
            EXPECT_EQ(VRAXLDSEnvTerm(), 0);
        }
        db.Drop();
    }
    void Sql(const std::vector<std::string> &statements) {
        std::string error = db.Run(statements);
        ASSERT_EQ(error, "") << error;
    }
    // Table of the data source tests.
    void MakeTable() {
        // Rows 2 and 3 hold NULLs in name, born and score, for tests of missing values.
        Sql({"CREATE TABLE " + db.table + " (seq INTEGER, name VARCHAR(20), born DATE, score DOUBLE PRECISION)",
             "INSERT INTO " + db.table + " VALUES (1, 'Ann', '1990-01-02', 1.5)",
             "INSERT INTO " + db.table + " VALUES (2, 'Bob', NULL, 2.5)",
             "INSERT INTO " + db.table + " VALUES (3, NULL, '2001-12-31', NULL)"});
    }
    Ops Connection(const std::string &table) {
        Ops o;
        o.add(VRAX_OPR_LKP_DATABASE, db.database).add(VRAX_OPR_LKP_TABLE, table);
        return o;
    }
    int32_t Connect(Ops &o, int32_t *handle) {
        int32_t rc = VRAXLDSConnect(&cb, handle, o.data(), o.count());
        if (rc == 0) open.push_back(*handle);
        return rc;
    }
    void Disconnect(int32_t handle) {
        EXPECT_EQ(VRAXLDSDisconnect(handle), 0);
        // Removing the handle from open keeps TearDown from disconnecting it a second time.
        open.erase(std::remove(open.begin(), open.end(), handle), open.end());
    }

    lkptest::TempDir dir;
    lkptest::TestDatabase db;
    ControlBlock cb{};
    std::vector<int32_t> open;
    bool ready = false;
};

inline std::string BackendName(const ::testing::TestParamInfo<std::string> &info) { return info.param; }

}  // namespace ldstest

// Runs each test of the suite once per backend, named after it through BackendName; the pg runs
// skip when SetUp cannot open that database.
#define LDS_BACKENDS(suite) \
    INSTANTIATE_TEST_SUITE_P(Db, suite, ::testing::Values(std::string("sqlite"), std::string("pg")), ldstest::BackendName)
