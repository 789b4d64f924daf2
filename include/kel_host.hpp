// kel_host.hpp - small header-only C++20 helper for KEL hosts, over the plain
// C exports of kel_provider.h (link libKELProvider10.so).
//
//   Framework        Provider_FrmwInit in the constructor, Provider_FrmwTerm
//                    in the destructor
//   InitRequest      an InitBlock with the Operands and ColumnDescs it points to
//   Instance         Provider_Init / Provider_Service / Provider_GetInfo, and
//                    Provider_Term in the destructor
//   RowSetBuilder    a RowSet that owns its rows, values and buffers
//   drainErrors      pops every error of an instance (or of the thread's failed
//                    Provider_Init) with its row, column and catalogue message
//   providerDetails  display names and descriptions of the built-in providers
//   utf16 / utf8     UTF-8 <-> UTF-16 text
//
// Lifetimes: the records handed to the framework point into these objects.
// Keep an InitRequest alive and unchanged until Provider_Term of every
// instance opened with it (some providers keep pointers to operand texts), and
// a RowSetBuilder until the results of a Provider_Service call are read.
//
// Nothing here throws across the C calls; results are the exports' codes.
// Only Columns::add throws (std::length_error) for a name the ColumnDesc
// cannot hold, and containers may throw std::bad_alloc.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kel_provider.h"

namespace kel::host {

// ---- text ------------------------------------------------------------------

// UTF-8 -> UTF-16. A malformed or truncated sequence becomes U+FFFD.
inline std::u16string utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t extra = 0;
        uint32_t least = 0;
        if (c < 0x80) { cp = c; }
        else if (c >= 0xC2 && c < 0xE0) { cp = c & 0x1Fu; extra = 1; least = 0x80; }
        else if (c >= 0xE0 && c < 0xF0) { cp = c & 0x0Fu; extra = 2; least = 0x800; }
        else if (c >= 0xF0 && c < 0xF5) { cp = c & 0x07u; extra = 3; least = 0x10000; }
        ++i;
        size_t k = 0;
        for (; k < extra && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3Fu);
        if (k < extra || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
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

// UTF-16 -> UTF-8: n units, or up to the terminator when n < 0; null gives
// "". A lone surrogate becomes U+FFFD.
inline std::string utf8(const kel_utf16 *w, long n = -1) {
    std::string out;
    if (!w) return out;
    auto more = [&](long i) { return n < 0 ? w[i] != 0 : i < n; };
    for (long i = 0; more(i); ++i) {
        uint32_t cp = w[i];
        if (cp >= 0xD800 && cp < 0xDC00 && more(i + 1) && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00u);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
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
inline std::string utf8(const std::u16string &s) {
    return utf8(reinterpret_cast<const kel_utf16 *>(s.data()), static_cast<long>(s.size()));
}
// The units of s as the C records take them (zero-terminated).
inline const kel_utf16 *units(const std::u16string &s) {
    return reinterpret_cast<const kel_utf16 *>(s.c_str());
}

// ---- initialisation request --------------------------------------------------

// Operand array, walked as consecutive elements (next fields null). The texts
// live here, in a deque so that each keeps its address while more are added.
class Operands {
public:
    Operands &add(uint16_t id, int32_t value) { return push(id, value, nullptr); }
    Operands &add(uint16_t id, const std::string &text, int32_t value = 0) {
        return addW(id, utf16(text), value);
    }
    Operands &addW(uint16_t id, std::u16string text, int32_t value = 0) {
        texts_.push_back(std::move(text));
        return push(id, value, units(texts_.back()));
    }
    // An operand whose text pointer is null.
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
    std::deque<std::u16string> texts_;
    std::vector<Operand> ops_;
};

// ColumnDesc array in the order of a row's values (next fields null).
class Columns {
public:
    // Whether a name fits a ColumnDesc (at most KEL_COLUMN_NAME_UNITS - 1
    // UTF-16 units, so that it keeps its terminator).
    static bool nameFits(std::string_view name) { return utf16(name).size() < KEL_COLUMN_NAME_UNITS; }

    // Throws std::length_error when the name does not fit.
    Columns &add(int16_t dataType, int32_t length, std::string_view name, int32_t precision = 0,
                 int16_t scale = 0) {
        const std::u16string wide = utf16(name);
        if (wide.size() >= KEL_COLUMN_NAME_UNITS)
            throw std::length_error("column name longer than 255 UTF-16 units: " + std::string(name));
        ColumnDesc c{};
        c.dataType = dataType;
        c.length = length;
        c.precision = precision;
        c.scale = scale;
        std::memcpy(c.name, wide.data(), wide.size() * sizeof(kel_utf16));
        cols_.push_back(c);
        return *this;
    }
    ColumnDesc *data() { return cols_.empty() ? nullptr : cols_.data(); }
    int16_t count() const { return static_cast<int16_t>(cols_.size()); }
    ColumnDesc &operator[](size_t i) { return cols_[i]; }

private:
    std::vector<ColumnDesc> cols_;
};

// What Provider_Init takes: fill ops and cols, then block() (Instance does).
struct InitRequest {
    Operands ops;
    Columns cols;
    uint8_t separateDest = 1;  // 0: results are written over the sources

    InitRequest() = default;
    InitRequest(const InitRequest &) = delete;
    InitRequest &operator=(const InitRequest &) = delete;

    InitBlock *block() {
        block_ = InitBlock{};
        block_.separateDest = separateDest;
        block_.operandCount = ops.count();
        block_.columnCount = cols.count();
        block_.operands = ops.data();
        block_.columns = cols.data();
        return &block_;
    }

private:
    InitBlock block_{};
};

// ---- errors -----------------------------------------------------------------

struct Error {
    struct Token {
        int32_t id = 0;        // VRAX_TOKID_...
        bool hasText = false;  // false: the value had no text form
        std::string text;
    };
    int32_t code = 0;
    int32_t row = 0;           // 1-based within the row set; 0 outside rows
    int32_t column = -1;       // from a VRAX_TOKID_COLINDEX token, else -1
    std::string columnName;    // from a VRAX_TOKID_COLNAME token, else ""
    std::vector<Token> tokens;
    int32_t formatRc = -1;     // Provider_GetFormattedErrorMsg's result
    std::string source, message, detail;  // the catalogue's texts when formatRc is 0

    // Text of the first token with this id ("" when there is none).
    std::string token(int32_t id) const {
        for (const Token &t : tokens)
            if (t.id == id) return t.text;
        return {};
    }
    bool hasToken(int32_t id) const {
        return std::any_of(tokens.begin(), tokens.end(), [id](const Token &t) { return t.id == id; });
    }
};

// How a host shows a token's text (for instance a data value shortened):
// given the token id and its text, the text to keep in the Error and to
// format the message with.
using TokenShown = std::function<std::string(int32_t id, const std::string &text)>;

// Pops every error collected for token (0: the calling thread's failed
// Provider_Init) and formats each through the catalogue. rc, when given,
// receives the first non-zero result of the error exports, or 0. shown, when
// given, rewrites every token text before the message is formatted.
inline std::vector<Error> drainErrors(SvcToken token, int32_t *rc = nullptr, const TokenShown &shown = nullptr) {
    std::vector<Error> out;
    if (rc) *rc = 0;
    int16_t count = 0;
    int32_t largest = 0;
    int32_t r = Provider_GetErrorCount(token, &count, &largest);
    if (r != 0) {
        if (rc) *rc = r;
        return out;
    }
    // Exactly the size the framework asked for, so that a memory checker
    // sees a write beyond it; operator new aligns it for the pointers inside.
    const size_t room = std::max(static_cast<size_t>(std::max(largest, 0)), sizeof(ErrorEntry));
    const size_t slotRoom = (room - offsetof(ErrorEntry, tokens)) / sizeof(ErrorToken);
    std::vector<kel_utf16> source(KEL_MSG_SOURCE_UNITS), message(KEL_MSG_MESSAGE_UNITS),
        detail(KEL_MSG_DETAIL_UNITS);
    for (int16_t i = 0; i < count; ++i) {
        std::vector<unsigned char> buffer(room);
        r = Provider_GetError(token, buffer.data());
        if (r != 0) {
            if (rc) *rc = r;
            break;
        }
        ErrorEntry *entry = reinterpret_cast<ErrorEntry *>(buffer.data());
        Error e;
        e.code = entry->code;
        e.row = entry->row;
        const size_t slots = std::min<size_t>(entry->tokenCount > 0 ? static_cast<size_t>(entry->tokenCount) : 1,
                                              slotRoom);
        std::deque<std::u16string> shownTexts;  // what rewritten tokens point to while formatting
        for (size_t k = 0; k < slots; ++k) {
            ErrorToken &t = entry->tokens[k];
            if (t.id == 0 && !t.text) continue;  // free slot
            Error::Token tok{t.id, t.text != nullptr, utf8(t.text)};
            if (shown && t.text) {
                tok.text = shown(t.id, tok.text);
                shownTexts.push_back(utf16(tok.text));
                t.text = const_cast<kel_utf16 *>(units(shownTexts.back()));
            }
            if (t.id == VRAX_TOKID_COLNAME && e.columnName.empty()) e.columnName = tok.text;
            if (t.id == VRAX_TOKID_COLINDEX && e.column < 0 && !tok.text.empty()) {
                int32_t index = 0;
                bool digits = tok.text.size() <= 9;
                for (char ch : tok.text) {
                    digits = digits && ch >= '0' && ch <= '9';
                    index = index * 10 + (ch - '0');
                }
                if (digits) e.column = index;
            }
            e.tokens.push_back(std::move(tok));
        }
        source[0] = message[0] = detail[0] = 0;
        e.formatRc = Provider_GetFormattedErrorMsg(entry, nullptr, source.data(), message.data(), detail.data());
        if (e.formatRc == 0) {
            e.source = utf8(source.data());
            e.message = utf8(message.data());
            e.detail = utf8(detail.data());
        }
        out.push_back(std::move(e));
    }
    return out;
}

// ---- framework session ---------------------------------------------------------

// Folder of the loaded libKELProvider10.so with a trailing '/', or "" when it
// cannot be found. The message catalogue is installed there.
inline std::string libraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&Provider_FrmwInit), &info) == 0 || !info.dli_fname) return "";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

struct FrameworkOptions {
    std::string messageDir;   // catalogue folder; "" = libraryFolder()
    std::string traceFile;    // "" = no trace file
    int32_t traceOption = 0;  // handed to the trace service when it opens
};

// The framework's life in a process: one at a time.
class Framework {
public:
    explicit Framework(const FrameworkOptions &options = {}) {
        std::string dir = options.messageDir.empty() ? libraryFolder() : options.messageDir;
        if (!dir.empty() && dir.back() != '/') dir += '/';  // the file name is appended directly
        Operands ops;
        ops.add(VRAX_OPR_MSG_DIR, dir);
        if (!options.traceFile.empty()) ops.add(VRAX_OPR_TRACE_FILE, options.traceFile);
        ops.add(VRAX_OPR_TRACE_OPTION, options.traceOption);
        rc_ = Provider_FrmwInit(ops.data(), ops.count());
    }
    ~Framework() {
        if (rc_ == 0) Provider_FrmwTerm();
    }
    Framework(const Framework &) = delete;
    Framework &operator=(const Framework &) = delete;

    // Provider_FrmwInit's result; the session is up when it is 0.
    int32_t rc() const { return rc_; }
    // Ends the framework now; on failure (instances still open: 1545) the
    // session stays up and the destructor tries again.
    int32_t term() {
        const int32_t r = Provider_FrmwTerm();
        if (r == 0) rc_ = -1;
        return r;
    }

private:
    int32_t rc_ = -1;
};

// ---- instances -------------------------------------------------------------------

// One service instance. Provider_Term runs in the destructor when a token
// was issued and not terminated explicitly.
class Instance {
public:
    Instance() = default;
    Instance(const char *provider, InitRequest &request, uint8_t reuse = 1) { init(provider, request, reuse); }
    ~Instance() {
        if (rc_ == 0) Provider_Term(token_);
    }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    // Provider_Init. reuse 0 with an instance of the provider already open on
    // this thread gives 53 and that instance's token, which this object does
    // not terminate. An object whose instance is open returns 53 at once.
    int32_t init(const char *provider, InitRequest &request, uint8_t reuse = 1) {
        if (rc_ == 0) return KEL_ERR_INSTANCE_EXISTS;
        token_ = 0;
        rc_ = Provider_Init(&token_, provider, request.block(), reuse);
        return rc_;
    }
    int32_t rc() const { return rc_; }
    bool active() const { return rc_ == 0; }
    SvcToken token() const { return token_; }

    int32_t service(RowSet *rows, uint16_t method = VRAX_METHOD_DEFAULT) {
        return Provider_Service(token_, method, 0, rows);
    }
    // Provider_GetInfo: the answer's bytes (asks for the size first).
    int32_t info(uint16_t request, std::vector<uint8_t> *answer) {
        uint32_t size = 0;
        int32_t r = Provider_GetInfo(token_, request, nullptr, &size);
        if (r != 0) return r;
        answer->assign(size, 0);
        r = Provider_GetInfo(token_, request, answer->empty() ? nullptr : answer->data(), &size);
        if (r == 0) answer->resize(std::min<size_t>(size, answer->size()));
        return r;
    }
    // VRAX_INFO_SOURCE_COLS / VRAX_INFO_TARGET_COL: the column indexes.
    int32_t columnInfo(uint16_t request, std::vector<int16_t> *columns) {
        std::vector<uint8_t> bytes;
        const int32_t r = info(request, &bytes);
        columns->assign(r == 0 ? bytes.size() / sizeof(int16_t) : 0, 0);
        if (!columns->empty()) std::memcpy(columns->data(), bytes.data(), columns->size() * sizeof(int16_t));
        return r;
    }
    // Provider_Term now; on failure the instance stays open.
    int32_t term() {
        const int32_t r = Provider_Term(token_);
        if (r == 0) rc_ = -1;
        return r;
    }
    // The collected errors of this instance, or of its failed Provider_Init.
    std::vector<Error> errors() { return drainErrors(rc_ == 0 ? token_ : 0); }

private:
    SvcToken token_ = 0;
    int32_t rc_ = -1;
};

// ---- provider details --------------------------------------------------------------

struct ProviderDetails {
    std::string displayName, description;
};

// The details of every built-in provider whose library loads, in the
// framework's order (Provider_Enumerate).
inline std::vector<ProviderDetails> providerDetails(int32_t *rc = nullptr) {
    std::vector<ProviderDetails> out;
    int16_t count = 0;
    int32_t r = Provider_Enumerate(nullptr, &count);
    std::vector<DetailsRecord> records(static_cast<size_t>(std::max<int16_t>(count, 0)));
    if (r == 0 && !records.empty()) r = Provider_Enumerate(records.data(), &count);
    if (rc) *rc = r;
    if (r != 0) return out;
    // A filled record carries the eye-catcher; the others stay zeroed.
    for (const DetailsRecord &d : records) {
        if (std::memcmp(d.eyeCatcher, "ZQRT", 4) != 0) continue;
        ProviderDetails p;
        p.displayName = utf8(d.displayName, std::find(d.displayName, std::end(d.displayName), 0) - d.displayName);
        p.description = utf8(d.description, std::find(d.description, std::end(d.description), 0) - d.description);
        out.push_back(std::move(p));
    }
    return out;
}

// ---- row sets -------------------------------------------------------------------------

// One source value: its bytes in the column's type (KEL_DT_...), or NULL.
struct Value {
    std::vector<uint8_t> bytes;
    bool isNull = false;

    static Value null() {
        Value v;
        v.isNull = true;
        return v;
    }
    static Value raw(const void *p, size_t n) {
        Value v;
        v.bytes.assign(static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
        return v;
    }
    // Any plain scalar or record (int32_t, double, KELDate, KELTimestamp...).
    template <typename T>
    static Value of(const T &x) {
        return raw(&x, sizeof x);
    }
    // KEL_DT_CHAR, KEL_DT_DATE_CHAR: the bytes, no terminator.
    static Value chars(const std::string &s) { return raw(s.data(), s.size()); }
    // KEL_DT_CHARZ, KEL_DT_DECIMAL, KEL_DT_DATE_CHARZ: zero-terminated.
    static Value charz(const std::string &s) {
        Value v = chars(s);
        v.bytes.push_back(0);
        return v;
    }
    // KEL_DT_VARCHAR, KEL_DT_DATE_VARCHAR: 16-bit length, then the bytes.
    static Value varchar(const std::string &s) { return counted(s.data(), s.size(), UINT16_MAX); }
    // KEL_DT_WCHAR, KEL_DT_DATE_WCHAR: UTF-16 units, no terminator.
    static Value wchars(const std::string &s) {
        const std::u16string t = utf16(s);
        return raw(t.data(), t.size() * 2);
    }
    // KEL_DT_WCHARZ, KEL_DT_DATE_WCHARZ: UTF-16, zero-terminated.
    static Value wcharz(const std::string &s) {
        const std::u16string t = utf16(s);
        return raw(t.c_str(), (t.size() + 1) * 2);
    }
    // KEL_DT_WVARCHAR, KEL_DT_DATE_WVARCHAR: 16-bit length in bytes, then
    // the units.
    static Value wvarchar(const std::string &s) {
        const std::u16string t = utf16(s);
        return counted(t.data(), t.size() * 2, UINT16_MAX - 1);
    }

private:
    // 16-bit byte count, then the bytes (at most limit of them).
    static Value counted(const void *p, size_t n, size_t limit) {
        const uint16_t length = static_cast<uint16_t>(std::min(n, limit));
        Value v;
        v.bytes.resize(sizeof length + length);
        std::memcpy(v.bytes.data(), &length, sizeof length);
        if (length) std::memcpy(v.bytes.data() + sizeof length, p, length);
        return v;
    }
};

// Capacities in bytes of one column's buffers. The source buffer holds at
// least the value (more when results are written over it); a destination
// of 0 bytes leaves dstData null.
struct ColumnBuffers {
    int32_t srcSize = 0;
    int32_t dstSize = 0;
};

// A RowSet of rows with one ColumnValue per value, each buffer allocated to
// its exact size (a memory checker sees any write beyond it).
//
//   RowSetBuilder rows({{0, 32}});          // column 0: 32-byte destinations
//   rows.row({Value::charz("4111...")});
//   instance.service(rows.get());           // rows.value(0, 0): status, dstLength
//   instance.service(rows.get());           // the same sources served again
//   rows.clear();                           // next batch: buffers are reused
class RowSetBuilder {
public:
    explicit RowSetBuilder(std::vector<ColumnBuffers> layout) : layout_(std::move(layout)) {}

    // Appends a row; values beyond the layout get buffers of their own size
    // and no destination.
    RowSetBuilder &row(std::initializer_list<Value> values) { return row(values.begin(), values.size()); }
    RowSetBuilder &row(const std::vector<Value> &values) { return row(values.data(), values.size()); }

    // Drops the rows; their buffers serve the rows added next.
    void clear() { size_ = 0; }
    size_t size() const { return size_; }

    // The RowSet, ready to be served: every row unprocessed and not failed,
    // every value's status, dstNull and dstLength (its capacity) as new.
    // Sources, their lengths and the data pointers are left as they are, so
    // after a call that wrote over the sources (separateDest 0) they hold
    // the results. chained links rows and values through next; otherwise
    // next stays null and they are walked as arrays.
    RowSet *get(bool chained = false) {
        defs_.assign(size_, RowDefine{});
        for (size_t i = 0; i < size_; ++i) {
            Row &r = rows_[i];
            for (size_t k = 0; k < r.values.size(); ++k) {
                ColumnValue &v = r.values[k];
                v.status = 0;
                v.dstNull = 0;
                v.dstLength = r.dstCapacity[k];
                v.next = chained && k + 1 < r.values.size() ? &r.values[k + 1] : nullptr;
            }
            defs_[i].valueCount = static_cast<int16_t>(r.values.size());
            defs_[i].values = r.values.empty() ? nullptr : r.values.data();
            defs_[i].next = chained && i + 1 < size_ ? &defs_[i + 1] : nullptr;
        }
        set_ = RowSet{};
        set_.rowCount = static_cast<int32_t>(size_);
        set_.rows = defs_.empty() ? nullptr : defs_.data();
        return &set_;
    }

    // Row i of the last get().
    RowDefine &rowDef(size_t i) { return defs_.at(i); }
    ColumnValue &value(size_t row, size_t col) { return rows_.at(row).values.at(col); }
    // Bytes of a result: dstData/dstLength, or srcData/srcLength when
    // written over the source. Lengths beyond the buffer are cut to it.
    std::vector<uint8_t> result(size_t row, size_t col, bool inPlace = false) {
        const Row &r = rows_.at(row);
        const ColumnValue &v = r.values.at(col);
        const uint8_t *p = static_cast<const uint8_t *>(inPlace ? v.srcData : v.dstData);
        const std::vector<uint8_t> &own = inPlace ? r.src[col] : r.dst[col];
        int32_t n = inPlace ? v.srcLength : v.dstLength;
        if (!p || n <= 0) return {};
        if (p == own.data()) n = std::min<int32_t>(n, static_cast<int32_t>(own.size()));
        return std::vector<uint8_t>(p, p + n);
    }

private:
    struct Row {
        std::vector<ColumnValue> values;
        std::vector<std::vector<uint8_t>> src, dst;
        std::vector<int32_t> dstCapacity;
    };

    RowSetBuilder &row(const Value *values, size_t count) {
        if (size_ == rows_.size()) rows_.emplace_back();
        Row &r = rows_[size_++];
        r.values.assign(count, ColumnValue{});
        r.src.resize(count);
        r.dst.resize(count);
        r.dstCapacity.assign(count, 0);
        for (size_t k = 0; k < count; ++k) {
            const Value &v = values[k];
            const ColumnBuffers cap = k < layout_.size() ? layout_[k] : ColumnBuffers{};
            // At least one byte: a pointer to no storage is not a buffer.
            const size_t srcSize = std::max({v.bytes.size(), static_cast<size_t>(std::max(cap.srcSize, 0)), size_t{1}});
            const size_t dstSize = static_cast<size_t>(std::max(cap.dstSize, 0));
            fit(r.src[k], srcSize);
            std::fill(r.src[k].begin(), r.src[k].end(), 0);
            if (!v.bytes.empty()) std::memcpy(r.src[k].data(), v.bytes.data(), v.bytes.size());
            fit(r.dst[k], dstSize);
            std::fill(r.dst[k].begin(), r.dst[k].end(), 0);
            ColumnValue &cv = r.values[k];
            cv.srcNull = v.isNull ? 1 : 0;
            cv.srcLength = static_cast<int32_t>(v.bytes.size());
            cv.srcData = r.src[k].data();
            cv.dstData = dstSize > 0 ? r.dst[k].data() : nullptr;
            cv.dstLength = r.dstCapacity[k] = static_cast<int32_t>(dstSize);
        }
        return *this;
    }
    // A buffer of exactly n bytes, reusing the old one when it has that size.
    static void fit(std::vector<uint8_t> &buffer, size_t n) {
        if (buffer.size() != n) std::vector<uint8_t>(n).swap(buffer);
    }

    std::vector<ColumnBuffers> layout_;
    std::vector<Row> rows_;  // the first size_ are in use
    size_t size_ = 0;
    std::vector<RowDefine> defs_;
    RowSet set_{};
};

}  // namespace kel::host
