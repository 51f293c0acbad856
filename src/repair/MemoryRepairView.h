// A results list kept in memory, for the command line and the tests. Safe to use from the
// worker while another thread reads it, like the dialog's controls.
#pragma once

#include "repair/RepairView.h"

#include <mutex>
#include <vector>

namespace kelvane {

class MemoryRepairView final : public RepairView {
public:
    void setStatusText(std::string_view text) override;
    void setProgress(int percent) override;
    void insertRow(std::size_t row, std::string_view firstCell) override;
    void setCell(std::size_t row, std::size_t column, std::string_view text) override;
    std::string cellText(std::size_t row, std::size_t column, std::size_t maxLength) const override;
    void deleteRow(std::size_t row) override;
    std::size_t rowCount() const override;
    bool isRowTicked(std::size_t row) const override;

    void tickRow(std::size_t row, bool ticked = true);
    void tickAll(bool ticked = true);
    std::string statusText() const;
    int progress() const;
    // Every position the progress was set to, in order, for tests and progress displays.
    std::vector<int> progressHistory() const;

private:
    struct Row {
        std::vector<std::string> cells;
        bool ticked = false;
    };
    mutable std::mutex mutex;
    std::vector<Row> rows;
    std::string status;
    std::vector<int> progressSteps;
};

} // namespace kelvane
