// The results of a mailbox repair as plain data: the mails listed, in order, and the rows of
// the results list they take. A mail takes one row, which also shows its first attachment,
// and one further row for each later attachment, directly below it. The list's texts come
// from repair/ResultTexts.h; a save names the rows it writes by their index.
//
// The repair worker alone adds to the results; a front end reads them during a RepairView
// call (the worker waits for it) or once the worker has ended.
#pragma once

#include "job/OutputNames.h"
#include "repair/MailItem.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

namespace kelvane {

// What one row of the list shows.
struct MailRow {
    std::size_t mailIndex = 0;
    // The attachment the row shows: 0 on the mail's own row when the mail has attachments,
    // 1, 2, ... on its further rows; nothing on the row of a mail without attachments.
    std::optional<std::size_t> attachmentIndex;

    // The mail's own row, which carries its sender, date and .eml name.
    bool isMailRow() const { return !attachmentIndex || *attachmentIndex == 0; }
};

class MailResults {
public:
    // Appends the mail and its rows; the index of its own row.
    std::size_t add(MailItem mail) {
        const std::size_t mailIndex = items.size();
        const std::size_t firstRow = rows.size();
        rows.push_back(
            {mailIndex, mail.attachments.empty() ? std::nullopt : std::optional<std::size_t>(0)});
        for (std::size_t attachment = 1; attachment < mail.attachments.size(); ++attachment) {
            rows.push_back({mailIndex, attachment});
        }
        items.push_back(std::move(mail));
        return firstRow;
    }

    // The folders the items' files are named in: the output folder they were listed for and
    // the attachment store beside the message file. Set by the listing.
    std::filesystem::path outputFolder;
    std::filesystem::path attachmentStore;

    std::filesystem::path emlPath(const MailItem& mail) const {
        return mailFilePath(outputFolder, mail.number);
    }
    std::filesystem::path attachmentSource(const AttachmentItem& attachment) const {
        return attachmentStore / attachment.name;
    }
    std::filesystem::path attachmentTarget(const MailItem& mail,
                                           const AttachmentItem& attachment) const {
        return outputFolder / mailStem(mail.number) / attachment.name;
    }

    const std::deque<MailItem>& mails() const { return items; }
    std::size_t rowCount() const { return rows.size(); }
    // `index` must be below rowCount().
    const MailRow& row(std::size_t index) const { return rows.at(index); }
    const MailItem& mailOfRow(std::size_t index) const { return items[rows.at(index).mailIndex]; }

private:
    // Both grow without moving what they hold: a long list never needs room for twice itself.
    std::deque<MailItem> items;
    std::deque<MailRow> rows;
};

} // namespace kelvane
