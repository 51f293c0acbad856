// The results list and status line through which the repair workers report: the wizard's
// results dialog forwards these calls to its controls, the command line keeps them in memory,
// tests read them back. Calls come from the worker thread and return when they have taken
// effect.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane {

class RepairView {
public:
    virtual ~RepairView() = default;

    virtual void setStatusText(std::string_view text) = 0;
    // 0 to 100.
    virtual void setProgress(int percent) = 0;

    // Inserts a row before `row` (the row count appends) with `firstCell` in column 0 and
    // every other cell empty and unticked.
    virtual void insertRow(std::size_t row, std::string_view firstCell) = 0;
    virtual void setCell(std::size_t row, std::size_t column, std::string_view text) = 0;
    // At most `maxLength` characters of the cell; empty for a row or column that is not there.
    virtual std::string cellText(std::size_t row, std::size_t column,
                                 std::size_t maxLength) const = 0;
    virtual void deleteRow(std::size_t row) = 0;
    virtual std::size_t rowCount() const = 0;
    // The row's check box, which the user ticks to choose what a save writes.
    virtual bool isRowTicked(std::size_t row) const = 0;
};

// Passes every call on to another view; a decorator overrides only what it adds.
class ForwardingRepairView : public RepairView {
public:
    explicit ForwardingRepairView(RepairView& inner) : inner(inner) {}

    void setStatusText(std::string_view text) override { inner.setStatusText(text); }
    void setProgress(int percent) override { inner.setProgress(percent); }
    void insertRow(std::size_t row, std::string_view firstCell) override {
        inner.insertRow(row, firstCell);
    }
    void setCell(std::size_t row, std::size_t column, std::string_view text) override {
        inner.setCell(row, column, text);
    }
    std::string cellText(std::size_t row, std::size_t column,
                         std::size_t maxLength) const override {
        return inner.cellText(row, column, maxLength);
    }
    void deleteRow(std::size_t row) override { inner.deleteRow(row); }
    std::size_t rowCount() const override { return inner.rowCount(); }
    bool isRowTicked(std::size_t row) const override { return inner.isRowTicked(row); }

private:
    RepairView& inner;
};

} // namespace kelvane
