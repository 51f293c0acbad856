// A repair view kept in memory, for the tests, the fuzz targets and the benchmark: the status
// text, every progress position, every insertion of rows, and how many rows the results have
// by what it was told.
// Safe to read from another thread while the worker reports, like the dialog's controls.
#pragma once

#include "repair/RepairView.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kelvane {

class MemoryRepairView final : public RepairView {
public:
    void setStatusText(std::string_view text) override;
    void setProgress(int percent) override;
    void rowsInserted(std::size_t firstRow, std::size_t count) override;
    void rowChanged(std::size_t row) override;
    void rowRemoved(std::size_t row) override;

    std::string statusText() const;
    // Every position the progress was set to, in order.
    std::vector<int> progressHistory() const;
    // (first row, count) of every insertion, in order.
    std::vector<std::pair<std::size_t, std::size_t>> insertions() const;
    // The rows the view was told of: inserted less removed.
    std::size_t rowCount() const;

private:
    mutable std::mutex mutex;
    std::string status;
    std::vector<int> progressSteps;
    std::vector<std::pair<std::size_t, std::size_t>> inserted;
    std::size_t rows = 0;
};

} // namespace kelvane
