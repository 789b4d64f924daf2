/*
 * Lets the masking engine read a data frame's columns as text rows and write its results back into
 * output columns. FrameSource::NextRecord emits a record that holds only a row index plus empty
 * slots. ParseRecord then fills those slots with the text of that row's numbers and timestamps,
 * and it views text cells in place. FrameTarget::FormatRow packs each result row into bytes.
 * WriteFormatted decodes those bytes under the GIL into consecutive frame rows, so batches must
 * arrive in row order.
 */
#include "frame_io.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

namespace kelpy {

using kelmask::ColumnInfo;
using kelmask::FieldRow;
using kelmask::TextRow;

namespace {

// Room in a record for the text of one number or timestamp.
constexpr size_t kSlot = 48;
// FormatTimestamp writes at most 29 characters into one slot.
static_assert(kSlot >= kTimestampChars);
// Marks a cell that produced no text; ParseRecord leaves such a field NULL.
constexpr size_t kNoValue = SIZE_MAX;
constexpr size_t kPrefetchRows = 16;

// How FormatRow encodes a result: a text as a 32-bit head (its size, the
// top bit set when it is ASCII; kNullText: NULL), where its bytes were (a
// result that is the input's own text points into the input's object) and
// its bytes; any other kind as a status byte and the 8-byte value.
constexpr uint32_t kNullText = UINT32_MAX;
// The size of a text is at most kMaxText, so even with the ASCII bit set a head tops out at
// 0xfffffffe and can never equal kNullText.
constexpr uint32_t kAsciiBit = 0x80000000u;
constexpr size_t kMaxText = 0x7ffffffe;
enum : uint8_t { kValueNull = 0, kValueOk = 1, kValueUnreadable = 2 };

// FormatTimestamp and ParseTimestamp both split times at these units, so a value written by one
// reads back through the other.
constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kNsPerDay = 86400 * kNsPerSecond;

// Rounds toward negative infinity, so that a time before 1970 lands on the right day: FloorDiv(-1,
// kNsPerDay) is -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The shortest digits of `value` in out[0, room); none when they do not fit.
template <typename T>
size_t Digits(T value, char *out, size_t room) {
    // For floating-point values, std::to_chars gives the shortest text that reads back to the same
    // value.
    auto [end, ec] = std::to_chars(out, out + room, value);
    return ec == std::errc() ? static_cast<size_t>(end - out) : 0;
}

// `count` digits of `value` (zero-padded; `value` < 10^count) at out.
void PutDigits(char *out, unsigned value, size_t count) {
    // Fills the digits from the right, so PutDigits(out, 7, 2) writes "07".
    for (size_t i = count; i-- > 0; value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

// Succeeds only when exactly `count` ASCII digits sit at `at`; a short text or any other character
// gives false and leaves *out untouched.
bool ParseDigits(std::string_view t, size_t at, size_t count, int *out) {
    if (at + count > t.size()) return false;
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
    }
    *out = v;
    return true;
}

template <typename T>
void Put(std::string *out, const T &value) {
    // Put and Take copy raw bytes in the host's layout; writer and reader run in the same process,
    // so no byte order is fixed.
    out->append(reinterpret_cast<const char *>(&value), sizeof value);
}

// Reads a T at *p (bounded by `end`) and moves past it.
template <typename T>
T Take(const char *&p, const char *end) {
    if (static_cast<size_t>(end - p) < sizeof(T)) throw kelmask::IoError("a batch of results is cut short");
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

// ORs all the bytes together, so the top bit stays clear only when every byte is below 0x80.
bool IsAscii(std::string_view text) {
    unsigned char any = 0;
    for (char ch : text) any |= static_cast<unsigned char>(ch);
    return any < 0x80;
}

// In CPython, an exact str in compact ASCII form keeps one byte per character straight after its
// PyASCIIObject header.
bool IsCompactAsciiStr(PyObject *o) { return PyUnicode_CheckExact(o) && PyUnicode_IS_COMPACT_ASCII(o); }

}  // namespace

// NULL comes from the mask, a null pointer or None. A compact ASCII str is viewed in place. Any
// other row must be listed in the ascending otherRows, whose matching otherText holds its bytes. A
// row missing from that list reads as NULL.
bool InputText(const InputColumn &in, size_t row, std::string_view *text) {
    if (in.nulls && in.nulls[row]) return false;
    auto *o = static_cast<PyObject *>(in.objects[row]);
    if (!o || o == Py_None) return false;
    if (IsCompactAsciiStr(o)) {
        *text = std::string_view(static_cast<const char *>(PyUnicode_DATA(o)), static_cast<size_t>(PyUnicode_GET_LENGTH(o)));
        return true;
    }
    auto it = std::lower_bound(in.otherRows.begin(), in.otherRows.end(), row);
    if (it == in.otherRows.end() || *it != row) return false;
    *text = in.otherText[static_cast<size_t>(it - in.otherRows.begin())];
    return true;
}

// Writes "YYYY-MM-DD", then " HH:MM:SS" unless dateOnly, then ".nnnnnnnnn" only when the fraction
// is non-zero; it returns 10, 19 or 29. For example, ns = -1 gives days = -1 and inDay =
// 86399999999999, which is 1969-12-31 23:59:59.999999999.
size_t FormatTimestamp(int64_t ns, bool dateOnly, char *out) {
    using namespace std::chrono;
    int64_t days = FloorDiv(ns, kNsPerDay);
    int64_t inDay = ns - days * kNsPerDay;
    year_month_day ymd{sys_days{std::chrono::days{days}}};
    // Nanoseconds since 1970 in an int64 are years 1677 to 2262: four
    // digits, written by hand (this runs once per value of a column).
    auto year = static_cast<unsigned>(static_cast<int>(ymd.year()));
    PutDigits(out, year, 4);
    out[4] = '-';
    PutDigits(out + 5, static_cast<unsigned>(ymd.month()), 2);
    out[7] = '-';
    PutDigits(out + 8, static_cast<unsigned>(ymd.day()), 2);
    if (dateOnly) return 10;
    auto seconds = static_cast<unsigned>(inDay / kNsPerSecond);
    auto fraction = static_cast<unsigned>(inDay % kNsPerSecond);
    out[10] = ' ';
    PutDigits(out + 11, seconds / 3600, 2);
    out[13] = ':';
    PutDigits(out + 14, seconds / 60 % 60, 2);
    out[16] = ':';
    PutDigits(out + 17, seconds % 60, 2);
    if (fraction == 0) return 19;
    out[19] = '.';
    PutDigits(out + 20, fraction, 9);
    return 29;
}

// Accepts a date, optionally followed by ' ' or 'T' and HH:MM:SS, optionally followed by a
// fraction of one to nine digits. The date is checked for existence, so 2023-02-30 fails.
bool ParseTimestamp(std::string_view t, int64_t *ns) {
    using namespace std::chrono;
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!ParseDigits(t, 0, 4, &y) || t.size() < 10 || t[4] != '-' || !ParseDigits(t, 5, 2, &mo) || t[7] != '-' ||
        !ParseDigits(t, 8, 2, &d))
        return false;
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return false;
    int64_t fraction = 0;
    if (t.size() > 10) {
        if ((t[10] != ' ' && t[10] != 'T') || !ParseDigits(t, 11, 2, &h) || t.size() < 19 || t[13] != ':' ||
            !ParseDigits(t, 14, 2, &mi) || t[16] != ':' || !ParseDigits(t, 17, 2, &s) || h > 23 || mi > 59 || s > 59)
            return false;
        if (t.size() > 19) {
            // A size of 20 is a dot with no digits, and anything over 29 is more than nine digits.
            if (t[19] != '.' || t.size() == 20 || t.size() > 29) return false;
            int64_t scale = kNsPerSecond;
            for (size_t i = 20; i < t.size(); ++i) {
                if (t[i] < '0' || t[i] > '9') return false;
                scale /= 10;
                // Each digit is worth a tenth of the one before, so ".5" gives 500000000 ns.
                fraction += (t[i] - '0') * scale;
            }
        }
    }
    // Beyond what int64 nanoseconds hold (1677-09-21 to 2262-04-11) a
    // timestamp does not read back: it would wrap round to another one.
    int64_t days = sys_days{ymd}.time_since_epoch().count();
    int64_t inDay = (h * 3600 + mi * 60 + s) * kNsPerSecond + fraction, dayNs = 0, total = 0;
    // Out-of-range instants fail here instead of wrapping round.
    if (__builtin_mul_overflow(days, kNsPerDay, &dayNs) || __builtin_add_overflow(dayNs, inDay, &total)) return false;
    *ns = total;
    return true;
}

// A record holds the 8-byte row index plus one kSlot of text room for each non-text column. Text
// columns need no slot because their fields point into the Python objects.
FrameSource::FrameSource(std::vector<ColumnInfo> columns, const std::vector<InputColumn> &inputs, size_t rows)
    : inputs_(inputs), rows_(rows), recordSize_(sizeof(uint64_t)) {
    columns_ = std::move(columns);
    for (const InputColumn &in : inputs_)
        if (in.kind != ColumnKind::Text) recordSize_ += kSlot;
    asDate_.resize(inputs_.size());
    for (size_t c = 0; c < inputs_.size() && c < columns_.size(); ++c)
        asDate_[c] = inputs_[c].kind == ColumnKind::Date || columns_[c].type.code == KEL_DT_DATE;
}

// The slots are only reserved here; ParseRecord fills them later, possibly on another worker. The
// line number is the 1-based row.
bool FrameSource::NextRecord(std::string *bytes, long *line) {
    if (next_ >= rows_) return false;
    uint64_t row = next_++;
    size_t at = bytes->size();
    bytes->resize(at + recordSize_);
    std::memcpy(bytes->data() + at, &row, sizeof row);
    *line = static_cast<long>(row + 1);
    return true;
}

// Fields point into the record's own slots or into input objects, so they stay valid only while
// `data` and the frame do. The slot pointer advances only on non-text columns, matching the layout
// set by recordSize_.
void FrameSource::ParseRecord(char *data, size_t size, long, FieldRow *fields, std::string *rowError) const {
    uint64_t row = 0;
    if (size >= sizeof row) std::memcpy(&row, data, sizeof row);
    if (size != recordSize_ || row >= rows_) {
        *rowError = "not a row of the data frame";
        return;
    }
    char *slot = data + sizeof row;
    fields->resize(inputs_.size());
    for (size_t c = 0; c < inputs_.size(); ++c) {
        const InputColumn &in = inputs_[c];
        std::optional<std::string_view> &field = (*fields)[c];
        field.reset();
        if (in.kind == ColumnKind::Text) {
            // The objects lie all over memory: ask early for those of the
            // rows this worker reads next.
            if (row + kPrefetchRows < rows_) {
                // The row's object pointer may be null. The prefetch asks for its header and the
                // cache line after it.
                if (const auto *ahead = static_cast<const char *>(in.objects[row + kPrefetchRows])) {
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 64);
                }
            }
            std::string_view text;
            if (InputText(in, row, &text)) field = text;
            continue;
        }
        size_t length = kNoValue;
        switch (in.kind) {
            case ColumnKind::Int:
                if (!(in.nulls && in.nulls[row])) length = Digits(in.ints[row], slot, kSlot);
                break;
            case ColumnKind::Float:
                // A NaN float is taken as NULL.
                if (!std::isnan(in.floats[row])) length = Digits(in.floats[row], slot, kSlot);
                break;
            default:
                // A timestamp column the job declares a date gives its
                // midnights as dates; a time of day stays (and is not a date).
                if (!(in.nulls && in.nulls[row]))
                    length = FormatTimestamp(in.ints[row], asDate_[c] && in.ints[row] % kNsPerDay == 0, slot);
                break;
        }
        if (length != kNoValue) field = std::string_view(slot, length);
        slot += kSlot;
    }
}

// Reads a record and parses it in one step. It copies the views into the row, because scratch_ is
// reused on the next call.
bool FrameSource::Next(TextRow *row, std::string *rowError) {
    scratch_.clear();
    long line = 0;
    if (!NextRecord(&scratch_, &line)) return false;
    ParseRecord(scratch_.data(), scratch_.size(), line, &scratchFields_, rowError);
    row->resize(scratchFields_.size());
    for (size_t c = 0; c < scratchFields_.size(); ++c) {
        if (scratchFields_[c]) (*row)[c].emplace(*scratchFields_[c]);
        else (*row)[c].reset();
    }
    return true;
}

// Every output starts as NULL, with NaN floats and zero ints. Text cells keep whatever object the
// slot already holds until WriteFormatted replaces it.
FrameTarget::FrameTarget(std::vector<OutputColumn> *outputs, const std::vector<InputColumn> &inputs, size_t rows)
    : outputs_(outputs), inputs_(inputs), rows_(rows), otherAt_(outputs->size(), 0) {
    for (OutputColumn &o : *outputs_) {
        std::fill(o.nulls, o.nulls + rows, 1);
        switch (o.kind) {
            case ColumnKind::Text: break;
            case ColumnKind::Float: std::fill(o.floats, o.floats + rows, NAN); break;
            default: std::fill(o.ints, o.ints + rows, 0); break;
        }
    }
}

// The names are used only to label the problems that WriteFormatted reports.
void FrameTarget::Begin(const std::vector<ColumnInfo> &columns) {
    for (const ColumnInfo &c : columns) names_.push_back(c.name);
}

// Text longer than kMaxText is written as NULL. The address of the text's bytes goes into the
// output so that WriteFormatted can recognise an unchanged input. A number must consume its whole
// text, or its status is unreadable.
void FrameTarget::FormatRow(const FieldRow &row, std::string *out) const {
    for (size_t c = 0; c < outputs_->size(); ++c) {
        const OutputColumn &o = (*outputs_)[c];
        const std::optional<std::string_view> *value = c < row.size() && row[c] ? &row[c] : nullptr;
        if (o.kind == ColumnKind::Text) {
            if (!value || (*value)->size() > kMaxText) {
                Put(out, kNullText);
                continue;
            }
            std::string_view text = **value;
            Put(out, static_cast<uint32_t>(text.size()) | (IsAscii(text) ? kAsciiBit : 0));
            Put(out, text.data());
            out->append(text);
            continue;
        }
        uint8_t status = kValueNull;
        int64_t number = 0;
        double real = 0;
        if (value) {
            std::string_view t = **value;
            bool ok;
            if (o.kind == ColumnKind::Float) {
                auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), real);
                ok = ec == std::errc() && end == t.data() + t.size();
            } else if (o.kind == ColumnKind::Int) {
                auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), number);
                ok = ec == std::errc() && end == t.data() + t.size();
            } else {
                // Date and timestamp columns are both read as nanoseconds.
                ok = ParseTimestamp(t, &number);
            }
            status = ok ? kValueOk : kValueUnreadable;
        }
        Put(out, status);
        if (o.kind == ColumnKind::Float) Put(out, real);
        else Put(out, number);
    }
}

void FrameTarget::Write(const TextRow &row) {
    kelmask::ViewRow(row, &scratchFields_);
    scratch_.clear();
    FormatRow(scratchFields_, &scratch_);
    WriteFormatted(scratch_);
}

// The GIL is held because Python objects are created and released here. The bytes must be read
// with exactly the sizes and order that FormatRow wrote them in.
void FrameTarget::WriteFormatted(const std::string &bytes) {
    pybind11::gil_scoped_acquire gil;
    const char *p = bytes.data(), *end = p + bytes.size();
    while (p < end) {
        if (next_ >= rows_) throw kelmask::IoError("more rows written than the frame has");
        size_t i = next_++;
        for (size_t c = 0; c < outputs_->size(); ++c) {
            OutputColumn &o = (*outputs_)[c];
            if (o.kind != ColumnKind::Text) {
                auto status = Take<uint8_t>(p, end);
                // Exactly one 8-byte value is taken per column, a double for Float and an int64
                // otherwise, mirroring FormatRow.
                auto real = o.kind == ColumnKind::Float ? Take<double>(p, end) : 0;
                auto number = o.kind == ColumnKind::Float ? 0 : Take<int64_t>(p, end);
                if (status == kValueOk) {
                    o.nulls[i] = 0;
                    if (o.kind == ColumnKind::Float) o.floats[i] = real;
                    else o.ints[i] = number;
                } else if (status == kValueUnreadable)
                    problems_.push_back({static_cast<long>(i + 1), c < names_.size() ? names_[c] : std::string(),
                                         "the result does not read back as the frame column's type; it is NULL"});
                continue;
            }
            // The slot holds the input's object until the result replaces it.
            auto **slot = reinterpret_cast<PyObject **>(o.objects) + i;
            auto head = Take<uint32_t>(p, end);
            if (head == kNullText) {
                // Py_XSETREF drops the reference held to the object it replaces.
                Py_XSETREF(*slot, Py_NewRef(Py_None));
                continue;
            }
            size_t size = head & ~kAsciiBit;
            auto from = Take<const char *>(p, end);
            if (static_cast<size_t>(end - p) < size) throw kelmask::IoError("a batch of results is cut short");
            const char *text = p;
            p += size;
            o.nulls[i] = 0;
            // A result that is the input's text itself (a column no rule
            // changes) keeps the input's object: told by where its bytes
            // were, without reading the input again.
            PyObject *source = *slot;
            const InputColumn *in = c < inputs_.size() && inputs_[c].kind == ColumnKind::Text ? &inputs_[c] : nullptr;
            if (in && source) {
                // The bytes came from the input's own compact ASCII buffer, so the existing object
                // is kept when the length also matches.
                if (from == reinterpret_cast<const char *>(source) + sizeof(PyASCIIObject)) {
                    if (IsCompactAsciiStr(source) && static_cast<size_t>(PyUnicode_GET_LENGTH(source)) == size) continue;
                } else {
                    // Rows come in increasing i, so this per-column cursor only moves forward and
                    // the scan of otherRows is linear over the whole frame.
                    size_t &k = otherAt_[c];
                    while (k < in->otherRows.size() && in->otherRows[k] < i) ++k;
                    if (k < in->otherRows.size() && in->otherRows[k] == i && in->otherText[k].data() == from &&
                        in->otherText[k].size() == size && PyUnicode_CheckExact(source))
                        continue;
                }
            }
            PyObject *value = nullptr;
            if (head & kAsciiBit) {
                // A maxchar of 127 makes a compact ASCII string, so the bytes are copied straight
                // in.
                value = PyUnicode_New(static_cast<Py_ssize_t>(size), 127);
                if (value) std::memcpy(PyUnicode_DATA(value), text, size);
            } else {
                // Invalid UTF-8 sequences become U+FFFD instead of failing.
                value = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(size), "replace");
            }
            if (!value) {
                // The Python error is cleared before the failure is raised as a C++ exception.
                PyErr_Clear();
                throw std::bad_alloc();
            }
            Py_XSETREF(*slot, value);
        }
    }
}

}  // namespace kelpy
