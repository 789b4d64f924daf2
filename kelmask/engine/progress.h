// Progress on standard error: a bar with rows/s and ETA on a terminal, a
// plain line every few seconds otherwise, nothing with --quiet.
#pragma once

#include <chrono>
#include <string>

namespace kelmask {

class Progress {
public:
    enum class Mode { Off, Bar, Lines };
    explicit Progress(Mode mode);
    static Mode ModeFor(bool quiet);  // Bar when stderr is a terminal

    // rows done so far; fraction of the input read (negative: unknown).
    void Update(long rows, double fraction);
    // Removes the bar before other output is written to stderr.
    void Clear();
    void Finish(long rows);

private:
    std::string Line(long rows, double fraction, double seconds) const;

    Mode mode_;
    std::chrono::steady_clock::time_point start_, last_;
    bool drawn_ = false;
};

std::string FormatDuration(double seconds);

}  // namespace kelmask
