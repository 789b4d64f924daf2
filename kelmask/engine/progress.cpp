/*
 * Reports progress on stderr in the mode ModeFor picks: a redrawn bar on a terminal, plain lines
 * otherwise, or nothing when quiet. Update throttles output by the time since the last draw, and
 * Line formats rows, rate, percentage and ETA. Clear erases a drawn bar so that messages start on
 * a clean line.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelmask {

Progress::Progress(Mode mode) : mode_(mode), start_(std::chrono::steady_clock::now()), last_(start_) {}

Progress::Mode Progress::ModeFor(bool quiet) {
    if (quiet) return Mode::Off;
    return isatty(STDERR_FILENO) ? Mode::Bar : Mode::Lines;
}

std::string FormatDuration(double seconds) {
    // Negative or non-finite input prints "?". Otherwise 3725 s prints 1:02:05 and 65 s prints
    // 1:05.
    if (!std::isfinite(seconds) || seconds < 0) return "?";
    long s = std::lround(seconds);
    char buffer[32];
    if (s >= 3600) std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(buffer, sizeof buffer, "%ld:%02ld", s / 60, s % 60);
    return buffer;
}

std::string Progress::Line(long rows, double fraction, double seconds) const {
    double rate = seconds > 0 ? rows / seconds : 0;
    char buffer[160];
    std::string text;
    if (mode_ == Mode::Bar && fraction >= 0) {
        int width = 30, filled = static_cast<int>(std::min(1.0, fraction) * width);
        text = "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), ' ') + "] ";
        std::snprintf(buffer, sizeof buffer, "%3d%% ", static_cast<int>(std::min(1.0, fraction) * 100));
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%ld rows, %.0f rows/s", rows, rate);
    text += buffer;
    // The ETA scales the elapsed time by the unread share: 30 s at fraction 0.25 leaves
    // 30*0.75/0.25 = 90 s.
    if (fraction > 0 && fraction < 1) text += ", ETA " + FormatDuration(seconds * (1 - fraction) / fraction);
    return text;
}

void Progress::Update(long rows, double fraction) {
    if (mode_ == Mode::Off) return;
    auto now = std::chrono::steady_clock::now();
    auto since = std::chrono::duration<double>(now - last_).count();
    // The first Update also waits a full interval, because last_ starts at start_: 0.2 s for the
    // bar, 5 s for lines.
    if (since < (mode_ == Mode::Bar ? 0.2 : 5.0)) return;
    last_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    if (mode_ == Mode::Bar) {
        std::fprintf(stderr, "\r\033[K%s", Line(rows, fraction, seconds).c_str());
        drawn_ = true;
    } else {
        std::fprintf(stderr, "kelmask: %s\n", Line(rows, fraction, seconds).c_str());
    }
    std::fflush(stderr);
}

void Progress::Clear() {
    if (drawn_) {
        std::fprintf(stderr, "\r\033[K");
        drawn_ = false;
    }
}

void Progress::Finish(long rows) {
    (void)rows;
    Clear();
}

}  // namespace kelmask
