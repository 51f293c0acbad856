// What the repair workers report while they run: the status line, the progress, and which
// rows of the results changed. The results themselves are plain data that the worker fills
// (repair/MailResults.h, repair/ContactResults.h); a front end reads them on these calls and
// shows them through repair/ResultTexts.h. The wizard's results dialog forwards the calls to
// its controls, the command line draws a progress bar, tests record them. Calls come from the
// worker thread and return when they have taken effect.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvane {

class RepairView {
public:
    virtual ~RepairView() = default;

    virtual void setStatusText(std::string_view text) = 0;
    // 0 to 100.
    virtual void setProgress(int percent) = 0;

    // The results gained `count` rows from `firstRow` on; the rows that stood there before
    // now follow them.
    virtual void rowsInserted(std::size_t firstRow, std::size_t count) = 0;
    // The row shows more than before (a contact gained a field).
    virtual void rowChanged(std::size_t row) = 0;
    virtual void rowRemoved(std::size_t row) = 0;
};

// The view of a run nobody watches: a batch job reports per file instead.
class SilentRepairView final : public RepairView {
public:
    void setStatusText(std::string_view) override {}
    void setProgress(int) override {}
    void rowsInserted(std::size_t, std::size_t) override {}
    void rowChanged(std::size_t) override {}
    void rowRemoved(std::size_t) override {}
};

// Passes every call on to another view; a decorator overrides only what it adds.
class ForwardingRepairView : public RepairView {
public:
    explicit ForwardingRepairView(RepairView& inner) : inner(inner) {}

    void setStatusText(std::string_view text) override { inner.setStatusText(text); }
    void setProgress(int percent) override { inner.setProgress(percent); }
    void rowsInserted(std::size_t firstRow, std::size_t count) override {
        inner.rowsInserted(firstRow, count);
    }
    void rowChanged(std::size_t row) override { inner.rowChanged(row); }
    void rowRemoved(std::size_t row) override { inner.rowRemoved(row); }

private:
    RepairView& inner;
};

} // namespace kelvane
