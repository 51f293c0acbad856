// What the repair tests share: a fresh listing run over a mailbox, and its rows as the list
// shows them.
#pragma once

#include "repair/MailColumns.h"
#include "repair/MailListing.h"
#include "repair/MailResults.h"
#include "repair/MemoryRepairView.h"
#include "repair/MessageStore.h"
#include "repair/ResultTexts.h"
#include "support/TempDir.h"

#include <string>
#include <vector>

namespace kelvane::test {

struct MailboxRun {
    explicit MailboxRun(std::filesystem::path outputFolder, MessageNumbers* sharedNumbers = nullptr)
        : listing(results, view, sharedNumbers != nullptr ? *sharedNumbers : numbers,
                  std::move(outputFolder)) {}

    MessageStoreResult read(const std::filesystem::path& source) {
        return readMessageStore(source, listing);
    }

    const std::deque<MailItem>& mails() const { return results.mails(); }

    // Every row's nine cell texts.
    std::vector<std::vector<std::string>> rows() const {
        std::vector<std::vector<std::string>> all;
        for (std::size_t row = 0; row < results.rowCount(); ++row) {
            std::vector<std::string> cells;
            for (std::size_t column = 0; column < mailColumnCount; ++column) {
                cells.push_back(mailCellText(results, row, column));
            }
            all.push_back(std::move(cells));
        }
        return all;
    }

    std::string cell(std::size_t row, std::size_t column) const {
        return mailCellText(results, row, column);
    }

    // (start, size) of every message listed, in order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents() const {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> found;
        for (const MailItem& mail : results.mails()) {
            found.emplace_back(mail.start, mail.size);
        }
        return found;
    }

    // Every row index, for a save of all rows.
    std::vector<std::size_t> allRows() const {
        std::vector<std::size_t> all(results.rowCount());
        for (std::size_t row = 0; row < all.size(); ++row) {
            all[row] = row;
        }
        return all;
    }

    MessageNumbers numbers;
    MemoryRepairView view;
    MailResults results;
    MailListing listing;
};

} // namespace kelvane::test
