/*
 * Keeps the latest texts and progress, a status history and a list of found offsets, all guarded
 * by one mutex. The text and progress setters write under the lock, then pass it to changed(),
 * which notifies the listener. Readers get copies, so later writes cannot alter what they hold.
 */
#include "raw/MemorySearchView.h"

namespace kelvane {

namespace {
constexpr std::size_t listItemTextLimit = 20;
} // namespace

void MemorySearchView::changed(std::unique_lock<std::mutex>& lock) {
    if (!onChange) {
        return;
    }
    const Snapshot copy = current;
    // Released before the call so that the listener can call snapshot() or another method here
    // without deadlocking on the non-recursive mutex.
    lock.unlock();
    onChange(copy);
}

void MemorySearchView::setStatusText(std::string_view text) {
    std::unique_lock lock(mutex);
    current.statusText = text;
    // Only consecutive repeats are dropped: A, A, B, A is kept as A, B, A.
    if (statuses.empty() || statuses.back() != text) {
        statuses.emplace_back(text);
    }
    changed(lock);
}

void MemorySearchView::setSectorText(std::string_view text) {
    std::unique_lock lock(mutex);
    current.sectorText = text;
    changed(lock);
}

void MemorySearchView::setCountText(std::string_view text) {
    std::unique_lock lock(mutex);
    current.countText = text;
    changed(lock);
}

void MemorySearchView::setProgress(int percent) {
    std::unique_lock lock(mutex);
    current.progress = percent;
    changed(lock);
}

std::size_t MemorySearchView::foundOffsetCount() const {
    std::lock_guard lock(mutex);
    return offsetsBottomFirst.size();
}

std::string MemorySearchView::foundOffsetAt(std::size_t index) const {
    std::lock_guard lock(mutex);
    if (index >= offsetsBottomFirst.size()) {
        return {};
    }
    // Index 0 is the newest entry: of 3 stored, it reads element 2. The text is cut to 20
    // characters here, while foundOffsets() returns it whole.
    return offsetsBottomFirst[offsetsBottomFirst.size() - 1 - index].substr(0, listItemTextLimit);
}

// Does not call onChange.
void MemorySearchView::insertFoundOffsetAtTop(std::string_view text) {
    std::lock_guard lock(mutex);
    offsetsBottomFirst.emplace_back(text);
}

MemorySearchView::Snapshot MemorySearchView::snapshot() const {
    std::lock_guard lock(mutex);
    return current;
}

std::vector<std::string> MemorySearchView::statusHistory() const {
    std::lock_guard lock(mutex);
    return statuses;
}

std::vector<std::string> MemorySearchView::foundOffsets() const {
    std::lock_guard lock(mutex);
    return {offsetsBottomFirst.rbegin(), offsetsBottomFirst.rend()};
}

} // namespace kelvane
