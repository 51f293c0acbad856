// A one-line progress bar on stderr, drawn only when stderr is a terminal.
#pragma once

#include <string>
#include <string_view>

namespace kelvane::cli {

class ProgressBar {
public:
    ProgressBar(); // enabled when stderr is a terminal
    explicit ProgressBar(bool enabled) : enabled(enabled) {}
    ~ProgressBar() { finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(int percent, std::string_view text);
    // Ends the bar's line.
    void finish();

private:
    bool enabled;
    bool drawn = false;
    int lastPercent = -1;
    std::string lastText;
};

} // namespace kelvane::cli
