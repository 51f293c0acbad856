// What the repair tests share: a fresh listing run over a mailbox and a readable dump of the
// results list.
#pragma once

#include "repair/MailColumns.h"
#include "repair/MailItem.h"
#include "repair/MemoryRepairView.h"
#include "repair/MessageStore.h"
#include "support/TempDir.h"

#include <string>
#include <vector>

namespace kelvane::test {

struct MailboxRun {
    explicit MailboxRun(std::filesystem::path outputFolder, MessageNumbers* sharedNumbers = nullptr)
        : listing(view, sharedNumbers != nullptr ? *sharedNumbers : numbers,
                  std::move(outputFolder)) {
        listing.mailRecorded = [this](const MailItem& mail) { mails.push_back(mail); };
    }

    MessageStoreResult read(const std::filesystem::path& source) {
        return readMessageStore(source, listing);
    }

    // Every row's cells, padded to the nine mail columns.
    std::vector<std::vector<std::string>> rows() const {
        std::vector<std::vector<std::string>> all;
        for (std::size_t row = 0; row < view.rowCount(); ++row) {
            std::vector<std::string> cells;
            for (std::size_t column = 0; column < mailColumnCount; ++column) {
                cells.push_back(view.cellText(row, column, 4096));
            }
            all.push_back(std::move(cells));
        }
        return all;
    }

    // (start, size) of every message listed, in order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents() const {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> found;
        for (const MailItem& mail : mails) {
            found.emplace_back(mail.start, mail.size);
        }
        return found;
    }

    MessageNumbers numbers;
    MemoryRepairView view;
    MailListing listing;
    std::vector<MailItem> mails;
};

} // namespace kelvane::test
