#include "frame_io.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>

namespace kelpy {

using kelmask::ColumnInfo;
using kelmask::TextRow;

namespace {

// Rows whose texts are read or written per taking of the GIL.
constexpr size_t kChunkRows = 16384;

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kNsPerDay = 86400 * kNsPerSecond;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

template <typename T>
std::string Digits(T value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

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

}  // namespace

std::string FormatTimestamp(int64_t ns, bool dateOnly) {
    using namespace std::chrono;
    int64_t days = FloorDiv(ns, kNsPerDay);
    int64_t inDay = ns - days * kNsPerDay;
    year_month_day ymd{sys_days{std::chrono::days{days}}};
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    std::string text = buffer;
    if (dateOnly) return text;
    int64_t seconds = inDay / kNsPerSecond, fraction = inDay % kNsPerSecond;
    std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    text += buffer;
    if (fraction != 0) {
        std::snprintf(buffer, sizeof buffer, ".%09lld", static_cast<long long>(fraction));
        text += buffer;
    }
    return text;
}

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
            if (t[19] != '.' || t.size() == 20 || t.size() > 29) return false;
            int64_t scale = kNsPerSecond;
            for (size_t i = 20; i < t.size(); ++i) {
                if (t[i] < '0' || t[i] > '9') return false;
                scale /= 10;
                fraction += (t[i] - '0') * scale;
            }
        }
    }
    int64_t days = sys_days{ymd}.time_since_epoch().count();
    *ns = days * kNsPerDay + (h * 3600 + mi * 60 + s) * kNsPerSecond + fraction;
    return true;
}

FrameSource::FrameSource(std::vector<ColumnInfo> columns, const std::vector<InputColumn> &inputs, size_t rows)
    : inputs_(inputs), rows_(rows), text_(inputs.size()), textNull_(inputs.size()), otherAt_(inputs.size(), 0) {
    columns_ = std::move(columns);
}

void FrameSource::ReadChunk() {
    size_t end = std::min(rows_, next_ + kChunkRows);
    pybind11::gil_scoped_acquire gil;
    for (size_t c = 0; c < inputs_.size(); ++c) {
        const InputColumn &in = inputs_[c];
        if (in.kind != ColumnKind::Text) continue;
        std::vector<std::string_view> &text = text_[c];
        std::vector<uint8_t> &null = textNull_[c];
        text.assign(end - next_, std::string_view());
        null.assign(end - next_, 0);
        size_t &other = otherAt_[c];
        for (size_t i = next_; i < end; ++i) {
            auto *o = static_cast<PyObject *>(in.objects[i]);
            if ((in.nulls && in.nulls[i]) || o == Py_None) {
                null[i - next_] = 1;
                continue;
            }
            if (other < in.otherRows.size() && in.otherRows[other] == i) o = static_cast<PyObject *>(in.others[other++]);
            // The columns' texts were checked before the run: this only reads
            // (or returns the UTF-8 kept in) the str.
            Py_ssize_t size = 0;
            const char *data;
            if (PyUnicode_IS_COMPACT_ASCII(o)) {
                data = static_cast<const char *>(PyUnicode_DATA(o));
                size = PyUnicode_GET_LENGTH(o);
            } else {
                data = PyUnicode_AsUTF8AndSize(o, &size);
            }
            if (!data) {
                PyErr_Clear();
                null[i - next_] = 1;
                continue;
            }
            text[i - next_] = std::string_view(data, static_cast<size_t>(size));
        }
    }
    chunkStart_ = next_;
    chunkEnd_ = end;
}

bool FrameSource::Next(TextRow *row, std::string *) {
    if (next_ >= rows_) return false;
    if (next_ >= chunkEnd_) ReadChunk();
    size_t i = next_++;
    size_t k = i - chunkStart_;
    row->resize(inputs_.size());
    for (size_t c = 0; c < inputs_.size(); ++c) {
        const InputColumn &in = inputs_[c];
        std::optional<std::string> &out = (*row)[c];
        switch (in.kind) {
            case ColumnKind::Text:
                // The row's strings keep their room from row to row.
                if (textNull_[c][k]) out.reset();
                else if (out) out->assign(text_[c][k]);
                else out.emplace(text_[c][k]);
                break;
            case ColumnKind::Int:
                if (in.nulls && in.nulls[i]) out.reset();
                else out = Digits(in.ints[i]);
                break;
            case ColumnKind::Float:
                if (std::isnan(in.floats[i])) out.reset();
                else out = Digits(in.floats[i]);
                break;
            case ColumnKind::Timestamp:
            case ColumnKind::Date:
                if (in.nulls && in.nulls[i]) out.reset();
                else out = FormatTimestamp(in.ints[i], in.kind == ColumnKind::Date);
                break;
        }
    }
    return true;
}

FrameTarget::FrameTarget(std::vector<OutputColumn> *outputs, const std::vector<InputColumn> &inputs, size_t rows)
    : outputs_(outputs), inputs_(inputs), rows_(rows) {
    for (OutputColumn &o : *outputs_) {
        o.nulls.assign(rows, 1);
        switch (o.kind) {
            case ColumnKind::Text: break;
            case ColumnKind::Float: o.floats.assign(rows, NAN); break;
            default: o.ints.assign(rows, 0); break;
        }
    }
}

void FrameTarget::Begin(const std::vector<ColumnInfo> &columns) {
    for (const ColumnInfo &c : columns) names_.push_back(c.name);
}

void FrameTarget::Write(const TextRow &row) {
    if (next_ >= rows_) throw kelmask::IoError("more rows written than the frame has");
    size_t i = next_++;
    for (size_t c = 0; c < outputs_->size(); ++c) {
        OutputColumn &o = (*outputs_)[c];
        if (o.kind == ColumnKind::Text) {
            bool value = c < row.size() && row[c] && row[c]->size() <= UINT32_MAX;
            o.textAt.push_back(o.textBytes.size());
            o.textSize.push_back(value ? static_cast<uint32_t>(row[c]->size()) : 0);
            if (value) {
                o.textBytes += *row[c];
                o.nulls[i] = 0;
            }
            continue;
        }
        if (c >= row.size() || !row[c]) continue;
        const std::string &t = *row[c];
        bool ok = true;
        switch (o.kind) {
            case ColumnKind::Int: {
                auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), o.ints[i]);
                ok = ec == std::errc() && end == t.data() + t.size();
                break;
            }
            case ColumnKind::Float: {
                auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), o.floats[i]);
                ok = ec == std::errc() && end == t.data() + t.size();
                break;
            }
            default: ok = ParseTimestamp(t, &o.ints[i]); break;
        }
        if (ok) o.nulls[i] = 0;
        else problems_.push_back({static_cast<long>(i + 1), names_[c],
                                  "the result does not read back as the frame column's type; it is NULL"});
    }
    if (next_ - flushed_ >= kChunkRows) Flush();
}

void FrameTarget::Flush() {
    if (flushed_ == next_) return;
    pybind11::gil_scoped_acquire gil;
    for (size_t c = 0; c < outputs_->size(); ++c) {
        OutputColumn &o = (*outputs_)[c];
        if (o.kind != ColumnKind::Text) continue;
        const InputColumn *in =
            o.keepsInput && c < inputs_.size() && inputs_[c].kind == ColumnKind::Text ? &inputs_[c] : nullptr;
        auto **slots = reinterpret_cast<PyObject **>(o.objects);
        for (size_t i = flushed_; i < next_; ++i) {
            if (o.nulls[i]) continue;  // the slot holds None
            size_t k = i - flushed_;
            std::string_view text(o.textBytes.data() + o.textAt[k], o.textSize[k]);
            PyObject *value = nullptr;
            // A column no rule writes keeps its str objects (reading every
            // input object again costs more than it saves where rules write).
            auto *source = in ? static_cast<PyObject *>(in->objects[i]) : nullptr;
            if (source && PyUnicode_CheckExact(source) && !(in->nulls && in->nulls[i])) {
                Py_ssize_t size = 0;
                const char *data = PyUnicode_AsUTF8AndSize(source, &size);
                if (data && std::string_view(data, static_cast<size_t>(size)) == text) {
                    value = source;
                    Py_INCREF(value);
                }
                if (!data) PyErr_Clear();
            }
            if (!value) value = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
            if (!value) {
                PyErr_Clear();
                throw std::bad_alloc();
            }
            Py_XDECREF(slots[i]);
            slots[i] = value;
        }
        o.textBytes.clear();
        o.textAt.clear();
        o.textSize.clear();
    }
    flushed_ = next_;
}

}  // namespace kelpy
