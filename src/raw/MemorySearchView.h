// A SearchView that keeps what it was shown, for the command line and the tests. Safe to read
// from another thread while a worker writes it.
#pragma once

#include "raw/SearchView.h"

#include <functional>
#include <mutex>
#include <vector>

namespace kelvane {

class MemorySearchView : public SearchView {
public:
    struct Snapshot {
        std::string statusText;
        std::string sectorText;
        std::string countText;
        int progress = 0;
    };

    // Called after every change of the texts or the progress, on the writer's thread.
    std::function<void(const Snapshot&)> onChange;

    void setStatusText(std::string_view text) override;
    void setSectorText(std::string_view text) override;
    void setCountText(std::string_view text) override;
    void setProgress(int percent) override;

    std::size_t foundOffsetCount() const override;
    std::string foundOffsetAt(std::size_t index) const override;
    void insertFoundOffsetAtTop(std::string_view text) override;

    Snapshot snapshot() const;
    // Every status text shown, in order (repeats of the same text are kept once).
    std::vector<std::string> statusHistory() const;
    // The found-offset list, top first.
    std::vector<std::string> foundOffsets() const;

private:
    void changed(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex;
    Snapshot current;
    std::vector<std::string> statuses;
    std::vector<std::string> offsetsBottomFirst; // stored reversed: inserting on top is a push
};

} // namespace kelvane
