#include "repair/MemoryRepairView.h"

#include <algorithm>

namespace kelvane {

void MemoryRepairView::setStatusText(std::string_view text) {
    std::lock_guard lock(mutex);
    status = text;
}

void MemoryRepairView::setProgress(int percent) {
    std::lock_guard lock(mutex);
    if (progressSteps.empty() || progressSteps.back() != percent) {
        progressSteps.push_back(percent);
    }
}

void MemoryRepairView::insertRow(std::size_t row, std::string_view firstCell) {
    std::lock_guard lock(mutex);
    Row inserted;
    inserted.cells.emplace_back(firstCell);
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(std::min(row, rows.size())),
                std::move(inserted));
}

void MemoryRepairView::setCell(std::size_t row, std::size_t column, std::string_view text) {
    std::lock_guard lock(mutex);
    if (row >= rows.size()) {
        return;
    }
    std::vector<std::string>& cells = rows[row].cells;
    if (column >= cells.size()) {
        cells.resize(column + 1);
    }
    cells[column] = text;
}

std::string MemoryRepairView::cellText(std::size_t row, std::size_t column,
                                       std::size_t maxLength) const {
    std::lock_guard lock(mutex);
    if (row >= rows.size() || column >= rows[row].cells.size()) {
        return {};
    }
    return rows[row].cells[column].substr(0, maxLength);
}

void MemoryRepairView::deleteRow(std::size_t row) {
    std::lock_guard lock(mutex);
    if (row < rows.size()) {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(row));
    }
}

std::size_t MemoryRepairView::rowCount() const {
    std::lock_guard lock(mutex);
    return rows.size();
}

bool MemoryRepairView::isRowTicked(std::size_t row) const {
    std::lock_guard lock(mutex);
    return row < rows.size() && rows[row].ticked;
}

void MemoryRepairView::tickRow(std::size_t row, bool ticked) {
    std::lock_guard lock(mutex);
    if (row < rows.size()) {
        rows[row].ticked = ticked;
    }
}

void MemoryRepairView::tickAll(bool ticked) {
    std::lock_guard lock(mutex);
    for (Row& row : rows) {
        row.ticked = ticked;
    }
}

std::string MemoryRepairView::statusText() const {
    std::lock_guard lock(mutex);
    return status;
}

int MemoryRepairView::progress() const {
    std::lock_guard lock(mutex);
    return progressSteps.empty() ? 0 : progressSteps.back();
}

std::vector<int> MemoryRepairView::progressHistory() const {
    std::lock_guard lock(mutex);
    return progressSteps;
}

} // namespace kelvane
