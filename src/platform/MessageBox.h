// The message boxes the engine asks for. The command line prints them on stderr; the wizard
// shows a box; tests record them.
#pragma once

#include <string_view>

namespace kelvane {

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // A system-modal error box without owner window.
    virtual void showError(std::string_view caption, std::string_view text) = 0;
};

class StderrMessageBox final : public MessageBox {
public:
    void showError(std::string_view caption, std::string_view text) override;
};

// For runs where nobody is there to read a box (fuzzing, benchmarks).
class SilentMessageBox final : public MessageBox {
public:
    void showError(std::string_view, std::string_view) override {}
};

} // namespace kelvane
