/*
 * Records what a repair reports, for reading during the run or after it. Writers and getters share
 * one mutex, and the getters return copies, so a result already handed out stays unchanged while
 * reports go on.
 */
#include "repair/MemoryRepairView.h"

namespace kelvane {

void MemoryRepairView::setStatusText(std::string_view text) {
    std::lock_guard lock(mutex);
    status = text;
}

void MemoryRepairView::setProgress(int percent) {
    std::lock_guard lock(mutex);
    // Only a repeat of the last position is dropped: 5, 5, 6, 5 is kept as 5, 6, 5.
    if (progressSteps.empty() || progressSteps.back() != percent) {
        progressSteps.push_back(percent);
    }
}

void MemoryRepairView::rowsInserted(std::size_t firstRow, std::size_t count) {
    std::lock_guard lock(mutex);
    inserted.emplace_back(firstRow, count);
    rows += count;
}

void MemoryRepairView::rowChanged(std::size_t) {
}

void MemoryRepairView::rowRemoved(std::size_t) {
    std::lock_guard lock(mutex);
    // At zero the unsigned count would wrap round.
    if (rows > 0) {
        --rows;
    }
}

std::string MemoryRepairView::statusText() const {
    std::lock_guard lock(mutex);
    return status;
}

std::vector<int> MemoryRepairView::progressHistory() const {
    std::lock_guard lock(mutex);
    return progressSteps;
}

std::vector<std::pair<std::size_t, std::size_t>> MemoryRepairView::insertions() const {
    std::lock_guard lock(mutex);
    return inserted;
}

std::size_t MemoryRepairView::rowCount() const {
    std::lock_guard lock(mutex);
    return rows;
}

} // namespace kelvane
