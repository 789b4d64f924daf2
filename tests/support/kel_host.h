// kel_host.h - the tests' names for the host helper of include/kel_host.hpp,
// plus what only tests need:
//   u16 / utf8 / w                 UTF-16 strings as the tests spell them
//   Init, Err, ErrToken, ReadErrors names of the helper's request and errors
//   LibDir()                       the build's library folder (KEL_LIB_DIR)
//   Framework                      a session on LibDir(), optional trace file
//   RowSetBuilder                  the helper's builder + resultText()
//   FrameworkTest                  GoogleTest fixture (only when gtest.h was
//                                  included before this header)
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kel_host.hpp"

namespace kelhost {

using U16 = std::u16string;
inline U16 u16(const std::string &s) { return kel::host::utf16(s); }
using kel::host::utf8;
inline const kel_utf16 *w(const U16 &s) { return kel::host::units(s); }

using kel::host::ColumnBuffers;
using kel::host::Columns;
using kel::host::Instance;
using kel::host::Operands;
using kel::host::Value;
using Init = kel::host::InitRequest;
using Err = kel::host::Error;
using ErrToken = kel::host::Error::Token;

inline std::vector<Err> ReadErrors(SvcToken token, int32_t *rc = nullptr) {
    return kel::host::drainErrors(token, rc);
}

// Folder of the message catalogue and the libraries, with a trailing '/'.
inline std::string LibDir() {
#ifdef KEL_LIB_DIR
    return std::string(KEL_LIB_DIR) + "/";
#else
    std::string dir = kel::host::libraryFolder();
    return dir.empty() ? "./" : dir;
#endif
}

// A framework session with the catalogue of LibDir().
class Framework : public kel::host::Framework {
public:
    explicit Framework(const std::string &traceFile = "", int32_t traceOption = 0)
        : kel::host::Framework({LibDir(), traceFile, traceOption}) {}
};

class RowSetBuilder : public kel::host::RowSetBuilder {
public:
    using kel::host::RowSetBuilder::RowSetBuilder;

    // A result as text: narrow bytes up to the first NUL; wide = true reads
    // UTF-16 units up to the first zero unit.
    std::string resultText(size_t row, size_t col, bool wide = false, bool inPlace = false) {
        std::vector<uint8_t> b = result(row, col, inPlace);
        if (!wide) {
            std::string s(b.begin(), b.end());
            size_t z = s.find('\0');
            return z == std::string::npos ? s : s.substr(0, z);
        }
        std::vector<kel_utf16> u(b.size() / 2 + 1, 0);
        if (b.size() >= 2) std::memcpy(u.data(), b.data(), (b.size() / 2) * 2);
        return utf8(u.data());
    }
};

}  // namespace kelhost

#ifdef TEST_F
// GoogleTest fixture: the framework is initialised for every test and ended
// after it (include <gtest/gtest.h> before this header).
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw_ = std::make_unique<kelhost::Framework>();
        ASSERT_EQ(fw_->rc(), 0) << "Provider_FrmwInit failed";
    }
    void TearDown() override { fw_.reset(); }
    std::unique_ptr<kelhost::Framework> fw_;
};
#endif
