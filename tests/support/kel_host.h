// kel_host.h - small header-only harness that drives KEL through the real
// exports of libKELProvider10.so, the way a host application does.
//
// Pieces (namespace kelhost):
//   u16("text") / utf8(u16text)   UTF-16 <-> UTF-8 strings
//   Operands                       Operand array; keeps the texts alive
//   Columns                        ColumnDesc array (type, length, name)
//   Init                           owns Operands + Columns and the InitBlock
//   Value / RowSetBuilder          RowSet with rows of ColumnValues, source and
//                                  destination buffers sized per column
//   ReadErrors(token)              every error of a token (or 0: the calling
//                                  thread's failed Provider_Init), formatted
//   Framework                      RAII: Provider_FrmwInit / Provider_FrmwTerm
//   Instance                       RAII: Provider_Init / Provider_Term
//   FrameworkTest                  GoogleTest fixture (only when gtest.h was
//                                  included before this header)
//
// Records given to the exports point into these objects: keep an Init alive
// (and do not add to it) until Provider_Term, and a RowSetBuilder until the
// Provider_Service call returns and its results are read.
//
// The message catalogue folder is KEL_LIB_DIR (a compile definition set by
// tests/CMakeLists.txt); without it the folder of libKELProvider10.so is used.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "kel_provider.h"

namespace kelhost {

// ---- UTF-16 strings ------------------------------------------------------

using U16 = std::u16string;

// UTF-8 (ASCII included) -> UTF-16.
inline U16 u16(const std::string &s) {
    U16 out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else { cp = c & 0x07; extra = 3; }
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// UTF-16 (n units, or up to the terminator when n < 0) -> UTF-8.
inline std::string utf8(const kel_utf16 *w, long n = -1) {
    std::string out;
    if (!w) return out;
    for (long i = 0; n < 0 ? w[i] != 0 : i < n; ++i) {
        uint32_t cp = w[i];
        if (cp >= 0xD800 && cp < 0xDC00 && (n < 0 ? w[i + 1] != 0 : i + 1 < n)) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
inline std::string utf8(const U16 &s) {
    return utf8(reinterpret_cast<const kel_utf16 *>(s.data()), static_cast<long>(s.size()));
}
inline const kel_utf16 *w(const U16 &s) { return reinterpret_cast<const kel_utf16 *>(s.c_str()); }

// ---- operands ----------------------------------------------------------------

// Operand array (next fields null: walked as consecutive elements). Texts are
// stored here; a deque keeps each string at a fixed address.
class Operands {
public:
    Operands &add(uint16_t id, int32_t value) { return push(id, value, nullptr); }
    Operands &add(uint16_t id, const std::string &text, int32_t value = 0) {
        texts_.push_back(u16(text));
        return push(id, value, w(texts_.back()));
    }
    Operands &addW(uint16_t id, const U16 &text, int32_t value = 0) {
        texts_.push_back(text);
        return push(id, value, w(texts_.back()));
    }
    // Operand whose text pointer is null (e.g. to test missing texts).
    Operands &addNullText(uint16_t id, int32_t value = 0) { return push(id, value, nullptr); }

    Operand *data() { return ops_.empty() ? nullptr : ops_.data(); }
    int16_t count() const { return static_cast<int16_t>(ops_.size()); }
    Operand &operator[](size_t i) { return ops_[i]; }

private:
    Operands &push(uint16_t id, int32_t value, const kel_utf16 *text) {
        Operand op{};
        op.id = id;
        op.value = value;
        op.text = text;
        ops_.push_back(op);
        return *this;
    }
    std::deque<U16> texts_;
    std::vector<Operand> ops_;
};

// ---- columns -------------------------------------------------------------------

// ColumnDesc array in row order (next fields null).
class Columns {
public:
    Columns &add(int16_t dataType, int32_t length, const std::string &name,
                 int32_t precision = 0, int16_t scale = 0) {
        ColumnDesc c{};
        c.dataType = dataType;
        c.length = length;
        c.precision = precision;
        c.scale = scale;
        U16 n = u16(name);
        size_t units = n.size() < KEL_COLUMN_NAME_UNITS - 1 ? n.size() : KEL_COLUMN_NAME_UNITS - 1;
        std::memcpy(c.name, n.data(), units * sizeof(kel_utf16));
        cols_.push_back(c);
        return *this;
    }
    ColumnDesc *data() { return cols_.empty() ? nullptr : cols_.data(); }
    int16_t count() const { return static_cast<int16_t>(cols_.size()); }
    ColumnDesc &operator[](size_t i) { return cols_[i]; }

private:
    std::vector<ColumnDesc> cols_;
};

// Owner of an InitBlock with its operands and columns. Fill ops and cols,
// then call block(); do not add afterwards while an instance uses it.
struct Init {
    Operands ops;
    Columns cols;
    uint8_t separateDest = 1;

    Init() = default;
    Init(const Init &) = delete;
    Init &operator=(const Init &) = delete;

    InitBlock *block() {
        ib_ = InitBlock{};
        ib_.separateDest = separateDest;
        ib_.operandCount = ops.count();
        ib_.columnCount = cols.count();
        ib_.operands = ops.data();
        ib_.columns = cols.data();
        return &ib_;
    }

private:
    InitBlock ib_{};
};

// ---- row sets --------------------------------------------------------------------

// One source value: its bytes in the column's type, or NULL.
struct Value {
    std::vector<uint8_t> bytes;
    bool isNull = false;

    static Value null() { Value v; v.isNull = true; return v; }
    static Value raw(const void *p, size_t n) {
        Value v;
        v.bytes.assign(static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
        return v;
    }
    // KEL_DT_CHAR / KEL_DT_DATE_CHAR: the bytes, no terminator.
    static Value chars(const std::string &s) { return raw(s.data(), s.size()); }
    // KEL_DT_CHARZ / KEL_DT_DECIMAL / KEL_DT_DATE_CHARZ: zero-terminated.
    static Value charz(const std::string &s) { return raw(s.c_str(), s.size() + 1); }
    // KEL_DT_VARCHAR / KEL_DT_DATE_VARCHAR: 16-bit length, then the bytes.
    static Value varchar(const std::string &s) {
        uint16_t n = static_cast<uint16_t>(s.size());
        Value v = raw(&n, sizeof n);
        v.bytes.insert(v.bytes.end(), s.begin(), s.end());
        return v;
    }
    // KEL_DT_WCHAR / KEL_DT_DATE_WCHAR: UTF-16 units, no terminator.
    static Value wchars(const std::string &s) {
        U16 t = u16(s);
        return raw(t.data(), t.size() * 2);
    }
    // KEL_DT_WCHARZ / KEL_DT_DATE_WCHARZ: UTF-16, zero-terminated.
    static Value wcharz(const std::string &s) {
        U16 t = u16(s);
        return raw(t.c_str(), (t.size() + 1) * 2);
    }
    // KEL_DT_WVARCHAR / KEL_DT_DATE_WVARCHAR: 16-bit byte length, then units.
    static Value wvarchar(const std::string &s) {
        U16 t = u16(s);
        uint16_t n = static_cast<uint16_t>(t.size() * 2);
        Value v = raw(&n, sizeof n);
        const uint8_t *p = reinterpret_cast<const uint8_t *>(t.data());
        v.bytes.insert(v.bytes.end(), p, p + n);
        return v;
    }
    // Any plain scalar or record (int32_t, double, date structs, ...).
    template <typename T>
    static Value of(const T &x) { return raw(&x, sizeof x); }
};

// Capacities of one column's buffers in bytes. The source buffer holds at
// least the value's bytes (more when results are written in place).
struct ColumnBuffers {
    int32_t srcSize = 0;
    int32_t dstSize = 0;
};

// A RowSet of rows with one ColumnValue per column. Buffers are owned here.
class RowSetBuilder {
public:
    explicit RowSetBuilder(std::vector<ColumnBuffers> layout) : layout_(std::move(layout)) {}

    // Appends a row; values beyond the layout get capacities of their size.
    RowSetBuilder &row(std::initializer_list<Value> values) {
        return row(std::vector<Value>(values));
    }
    RowSetBuilder &row(const std::vector<Value> &values) {
        Row r;
        for (size_t k = 0; k < values.size(); ++k) {
            const Value &v = values[k];
            ColumnBuffers cap = k < layout_.size() ? layout_[k] : ColumnBuffers{};
            size_t srcRoom = std::max<size_t>(v.bytes.size(), static_cast<size_t>(cap.srcSize));
            auto src = std::make_unique<std::vector<uint8_t>>(std::max<size_t>(srcRoom, 1), 0);
            if (!v.bytes.empty()) std::memcpy(src->data(), v.bytes.data(), v.bytes.size());
            auto dst = std::make_unique<std::vector<uint8_t>>(
                std::max<size_t>(static_cast<size_t>(cap.dstSize), 1), 0);
            ColumnValue cv{};
            cv.srcNull = v.isNull ? 1 : 0;
            cv.srcLength = static_cast<int32_t>(v.bytes.size());
            cv.dstLength = cap.dstSize;
            cv.srcData = src->data();
            cv.dstData = cap.dstSize > 0 ? dst->data() : nullptr;
            r.values.push_back(cv);
            r.src.push_back(std::move(src));
            r.dst.push_back(std::move(dst));
        }
        rows_.push_back(std::move(r));
        return *this;
    }

    // The RowSet. chained = true links rows and values through their next
    // fields; otherwise next is null and they are walked as arrays.
    RowSet *get(bool chained = false) {
        defs_.assign(rows_.size(), RowDefine{});
        for (size_t i = 0; i < rows_.size(); ++i) {
            Row &r = rows_[i];
            defs_[i].valueCount = static_cast<int16_t>(r.values.size());
            defs_[i].values = r.values.empty() ? nullptr : r.values.data();
            for (size_t k = 0; k < r.values.size(); ++k)
                r.values[k].next = chained && k + 1 < r.values.size() ? &r.values[k + 1] : nullptr;
            defs_[i].next = chained && i + 1 < rows_.size() ? &defs_[i + 1] : nullptr;
        }
        set_ = RowSet{};
        set_.rowCount = static_cast<int32_t>(rows_.size());
        set_.rows = defs_.empty() ? nullptr : defs_.data();
        return &set_;
    }

    RowDefine &rowDef(size_t i) { return defs_[i]; }
    ColumnValue &value(size_t row, size_t col) { return rows_[row].values[col]; }
    // Result bytes of a value: dstData/dstLength, or srcData/srcLength when
    // written in place (separateDest 0).
    std::vector<uint8_t> result(size_t row, size_t col, bool inPlace = false) {
        ColumnValue &v = value(row, col);
        const uint8_t *p = static_cast<const uint8_t *>(inPlace ? v.srcData : v.dstData);
        int32_t n = inPlace ? v.srcLength : v.dstLength;
        if (!p || n <= 0) return {};
        return std::vector<uint8_t>(p, p + n);
    }
    // Result as text: narrow bytes as they are; wide=true reads UTF-16 units.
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

private:
    struct Row {
        std::vector<ColumnValue> values;
        std::vector<std::unique_ptr<std::vector<uint8_t>>> src, dst;
    };
    std::vector<ColumnBuffers> layout_;
    std::vector<Row> rows_;
    std::vector<RowDefine> defs_;
    RowSet set_{};
};

// ---- errors ----------------------------------------------------------------------

struct ErrToken {
    int32_t id = 0;
    bool hasText = false;
    std::string text;
};

struct Err {
    int32_t code = 0;
    int32_t row = 0;
    std::vector<ErrToken> tokens;
    int32_t formatRc = -1;  // result of Provider_GetFormattedErrorMsg
    std::string source, message, detail;  // formatted texts when formatRc == 0

    // Text of the first token with this id ("" when absent).
    std::string token(int32_t id) const {
        for (const ErrToken &t : tokens)
            if (t.id == id) return t.text;
        return {};
    }
    bool hasToken(int32_t id) const {
        for (const ErrToken &t : tokens)
            if (t.id == id) return true;
        return false;
    }
};

// Pops every error of a token (0: the calling thread's failed Provider_Init)
// and formats each through the catalogue. rc receives the first non-zero
// result of GetErrorCount/GetError (or 0).
inline std::vector<Err> ReadErrors(SvcToken token, int32_t *rc = nullptr) {
    std::vector<Err> out;
    if (rc) *rc = 0;
    int16_t count = 0;
    int32_t largest = 0;
    int32_t r = Provider_GetErrorCount(token, &count, &largest);
    if (r != 0) {
        if (rc) *rc = r;
        return out;
    }
    // GetError may only need `largest` bytes; a vector of that size lets a
    // sanitizer catch a write beyond it.
    size_t room = std::max<size_t>(static_cast<size_t>(largest), sizeof(ErrorEntry));
    for (int16_t i = 0; i < count; ++i) {
        std::vector<unsigned char> buf(room);
        r = Provider_GetError(token, buf.data());
        if (r != 0) {
            if (rc) *rc = r;
            break;
        }
        const ErrorEntry *e = reinterpret_cast<const ErrorEntry *>(buf.data());
        Err err;
        err.code = e->code;
        err.row = e->row;
        int16_t slots = e->tokenCount > 0 ? e->tokenCount : 1;
        for (int16_t k = 0; k < slots; ++k) {
            const ErrorToken &t = e->tokens[k];
            if (t.id == 0 && !t.text) continue;
            ErrToken et;
            et.id = t.id;
            et.hasText = t.text != nullptr;
            et.text = utf8(t.text);
            err.tokens.push_back(et);
        }
        std::vector<kel_utf16> src(KEL_MSG_SOURCE_UNITS), msg(KEL_MSG_MESSAGE_UNITS),
            det(KEL_MSG_DETAIL_UNITS);
        err.formatRc = Provider_GetFormattedErrorMsg(e, nullptr, src.data(), msg.data(), det.data());
        if (err.formatRc == 0) {
            err.source = utf8(src.data());
            err.message = utf8(msg.data());
            err.detail = utf8(det.data());
        }
        out.push_back(std::move(err));
    }
    return out;
}

// ---- framework and instances ---------------------------------------------------

// Folder of the message catalogue and the libraries, with a trailing '/'.
inline std::string LibDir() {
#ifdef KEL_LIB_DIR
    return std::string(KEL_LIB_DIR) + "/";
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&Provider_FrmwInit), &info) && info.dli_fname) {
        std::string p = info.dli_fname;
        size_t slash = p.rfind('/');
        if (slash != std::string::npos) return p.substr(0, slash + 1);
    }
    return "./";
#endif
}

// Provider_FrmwInit in the constructor (catalogue from LibDir(), optional
// trace file), Provider_FrmwTerm in the destructor when init succeeded.
class Framework {
public:
    explicit Framework(const std::string &traceFile = "", int32_t traceOption = 0) {
        Operands ops;
        ops.add(VRAX_OPR_MSG_DIR, LibDir());
        if (!traceFile.empty()) ops.add(VRAX_OPR_TRACE_FILE, traceFile);
        ops.add(VRAX_OPR_TRACE_OPTION, traceOption);
        rc_ = Provider_FrmwInit(ops.data(), ops.count());
    }
    ~Framework() {
        if (rc_ == 0) Provider_FrmwTerm();
    }
    Framework(const Framework &) = delete;
    Framework &operator=(const Framework &) = delete;
    int32_t rc() const { return rc_; }
    // Ends the framework now (returns Provider_FrmwTerm's result).
    int32_t term() {
        int32_t r = Provider_FrmwTerm();
        if (r == 0) rc_ = -1;
        return r;
    }

private:
    int32_t rc_ = -1;
};

// Provider_Init in the constructor, Provider_Term in the destructor when a
// token was issued (and not terminated explicitly).
class Instance {
public:
    Instance(const char *provider, Init &init, uint8_t reuse = 1)
        : rc_(Provider_Init(&token_, provider, init.block(), reuse)) {}
    ~Instance() {
        if (rc_ == 0) Provider_Term(token_);
    }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;
    int32_t rc() const { return rc_; }
    SvcToken token() const { return token_; }
    int32_t service(RowSet *rows, uint16_t method = VRAX_METHOD_DEFAULT) {
        return Provider_Service(token_, method, 0, rows);
    }
    int32_t term() {
        int32_t r = Provider_Term(token_);
        if (r == 0) rc_ = -1;
        return r;
    }
    // Errors of this instance, or of the failed Provider_Init (token 0).
    std::vector<Err> errors() { return ReadErrors(rc_ == 0 ? token_ : 0); }

private:
    SvcToken token_ = 0;
    int32_t rc_;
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
