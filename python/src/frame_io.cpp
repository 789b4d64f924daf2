#include "frame_io.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace kelpy {

using kelmask::ColumnInfo;
using kelmask::TextRow;

namespace {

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
    : inputs_(inputs), rows_(rows) {
    columns_ = std::move(columns);
}

bool FrameSource::Next(TextRow *row, std::string *) {
    if (next_ >= rows_) return false;
    size_t i = next_++;
    row->resize(inputs_.size());
    for (size_t c = 0; c < inputs_.size(); ++c) {
        const InputColumn &in = inputs_[c];
        std::optional<std::string> &out = (*row)[c];
        switch (in.kind) {
            case ColumnKind::Text:
                // The row's strings keep their room from row to row.
                if (in.textNull[i]) out.reset();
                else if (out) out->assign(in.text[i]);
                else out.emplace(in.text[i]);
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

FrameTarget::FrameTarget(std::vector<OutputColumn> *outputs, size_t rows) : outputs_(outputs), rows_(rows) {
    for (OutputColumn &o : *outputs_) {
        o.nulls.assign(rows, 1);
        switch (o.kind) {
            case ColumnKind::Text:
                o.textAt.assign(rows, 0);
                o.textSize.assign(rows, 0);
                break;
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
    for (size_t c = 0; c < outputs_->size() && c < row.size(); ++c) {
        if (!row[c]) continue;
        OutputColumn &o = (*outputs_)[c];
        const std::string &t = *row[c];
        bool ok = true;
        switch (o.kind) {
            case ColumnKind::Text:
                if (t.size() > UINT32_MAX) {
                    ok = false;
                    break;
                }
                o.textAt[i] = o.textBytes.size();
                o.textSize[i] = static_cast<uint32_t>(t.size());
                o.textBytes += t;
                break;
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
            case ColumnKind::Timestamp:
            case ColumnKind::Date: ok = ParseTimestamp(t, &o.ints[i]); break;
        }
        if (ok) o.nulls[i] = 0;
        else problems_.push_back({static_cast<long>(i + 1), names_[c],
                                  "the result does not read back as the frame column's type; it is NULL"});
    }
}

}  // namespace kelpy
