// The results of an address book repair as plain data: every contact read, in file order,
// with the listing value of each field read so far. The list shows the last contact at the
// top, so row r holds the contact r places from the end. The list's texts come from
// repair/ResultTexts.h.
//
// The repair worker alone changes the results; a front end reads them during a RepairView
// call (the worker waits for it) or once the worker has ended.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

struct ContactItem {
    // Field n's listing value at n - 1, for the fields read so far in storage order: a contact
    // cut off by the end of the file or a read error has fewer than all.
    std::vector<std::string> values;

    // The listing value of field `fieldNumber` (from 1), or nothing when it was not read.
    std::optional<std::string_view> field(int fieldNumber) const {
        if (fieldNumber < 1 || static_cast<std::size_t>(fieldNumber) > values.size()) {
            return std::nullopt;
        }
        return values[static_cast<std::size_t>(fieldNumber) - 1];
    }
};

class ContactResults {
public:
    // A contact after all the others in the file; the list shows it at the top (row 0).
    ContactItem& add() { return items.emplace_back(); }
    // Drops the last contact of the file, the one at the top of the list.
    void removeLast() { items.pop_back(); }

    // In file order.
    const std::vector<ContactItem>& contacts() const { return items; }
    std::size_t rowCount() const { return items.size(); }
    // `row` must be below rowCount(); row 0 is the last contact of the file.
    const ContactItem& atRow(std::size_t row) const { return items.at(items.size() - 1 - row); }

private:
    std::vector<ContactItem> items;
};

} // namespace kelvane
