/*
 * Redraws one terminal line in place: update begins with a carriage return and writes no newline,
 * so finish has to run before other output goes to the terminal.
 */
#include "cli/ProgressBar.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace kelvane::cli {

namespace {
constexpr int barWidth = 30;
constexpr std::size_t textWidth = 45;
} // namespace

ProgressBar::ProgressBar() : enabled(::isatty(STDERR_FILENO) == 1) {
}

void ProgressBar::update(int percent, std::string_view text) {
    if (!enabled) {
        return;
    }
    percent = std::clamp(percent, 0, 100);
    // Cut to 45 bytes and padded to 45 when printed, so a shorter text covers the rest of a longer
    // one.
    const std::string shown(text.substr(0, textWidth));
    if (percent == lastPercent && shown == lastText) {
        return;
    }
    lastPercent = percent;
    lastText = shown;
    // Rounds down, so 99 percent fills 29 of 30 places and only 100 fills the bar.
    const int filled = percent * barWidth / 100;
    std::fprintf(
        stderr, "\r[%s%s] %3d%% %-45s", std::string(static_cast<size_t>(filled), '#').c_str(),
        std::string(static_cast<size_t>(barWidth - filled), '.').c_str(), percent, shown.c_str());
    std::fflush(stderr);
    drawn = true;
}

void ProgressBar::finish() {
    // The destructor calls this too; drawn keeps a second call from adding an empty line.
    if (drawn) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
        drawn = false;
    }
}

} // namespace kelvane::cli
