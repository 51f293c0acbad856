/*
 * Builds display text on demand from the result items and keeps none of it. For mails, a row is
 * first resolved to its mail and optional attachment, then the column decides which of the two
 * supplies the text. For contacts, a table built once from the address record's field list maps
 * each column to a field number. Cells with nothing to show come back as empty strings, not as
 * errors.
 */
#include "repair/ResultTexts.h"

#include "repair/AddressRecord.h"
#include "repair/RepairTexts.h"

#include <array>
#include <optional>

namespace kelvane {

namespace {

// Splits the columns into two groups: these four depend on the row's attachment, the others on the
// mail itself.
bool isAttachmentColumn(std::size_t column) {
    return column == attachmentNameColumn || column == attachmentSizeColumn ||
           column == sourceColumn || column == targetColumn;
}

std::string attachmentCellText(const MailResults& results, const MailItem& mail,
                               const AttachmentItem& attachment, std::size_t column) {
    switch (column) {
    case attachmentNameColumn:
        return attachment.name;
    case attachmentSizeColumn:
        // A reason for not reading the attachment takes the place of its size, so a byte count
        // appears only when that reason is empty.
        return attachment.notRead.empty() ? attachmentSizeText(attachment.byteLength)
                                          : "not read: " + attachment.notRead;
    case sourceColumn:
        return results.attachmentSource(attachment).string();
    case targetColumn:
        return results.attachmentTarget(mail, attachment).string();
    default:
        return {};
    }
}

// A mail's own columns: sender, date (empty when the header has none), extent, .eml name.
std::string mailOwnCellText(const MailResults& results, const MailItem& mail, std::size_t column) {
    switch (column) {
    case fromColumn:
        return mail.from;
    case dateColumn:
        return mail.date.value_or(std::string());
    case startColumn:
        return std::to_string(mail.start);
    case endColumn:
        // Shows the length, not an end offset: a mail of 250 bytes at offset 1000 shows 1000 and
        // 250.
        return std::to_string(mail.size);
    case emlNameColumn:
        return results.emlPath(mail).string();
    default:
        return {};
    }
}

// The field each contact column shows, by column.
const std::array<std::optional<int>, contactColumnCount>& contactColumnFields() {
    // Filled on the first call and shared afterwards. Columns that no field claims stay empty, and
    // a list column outside the table makes at() throw instead of writing past the array.
    static const std::array<std::optional<int>, contactColumnCount> fields = [] {
        std::array<std::optional<int>, contactColumnCount> byColumn{};
        for (const AddressField& field : addressRecordFields()) {
            if (field.listColumn) {
                byColumn.at(static_cast<std::size_t>(*field.listColumn)) = field.number;
            }
        }
        return byColumn;
    }();
    return fields;
}

// The format must contain "%d", since its position is used unchecked; the two characters are cut
// out and the count goes between the remaining parts.
std::string formatCount(std::string_view format, std::uint64_t count) {
    const std::size_t at = format.find("%d");
    std::string text(format.substr(0, at));
    text += std::to_string(count);
    text += format.substr(at + 2);
    return text;
}

} // namespace

std::string attachmentSizeText(std::uint64_t byteLength) {
    return std::to_string(byteLength) + " (Bytes)";
}

std::string mailCellText(const MailResults& results, std::size_t row, std::size_t column) {
    const MailRow& place = results.row(row);
    const MailItem& mail = results.mails()[place.mailIndex];
    // One row can be both the mail's own row and the row of its first attachment, so the column is
    // tested before the kind of row.
    if (isAttachmentColumn(column)) {
        return place.attachmentIndex
                   ? attachmentCellText(results, mail, mail.attachments[*place.attachmentIndex],
                                        column)
                   : std::string();
    }
    return place.isMailRow() ? mailOwnCellText(results, mail, column) : std::string();
}

std::string contactCellText(const ContactItem& contact, std::size_t column) {
    // The bound is tested first because the array's [] does not check it.
    if (column >= contactColumnCount || !contactColumnFields()[column]) {
        return {};
    }
    return std::string(contact.field(*contactColumnFields()[column]).value_or(""));
}

std::vector<std::string> saveCompletionMessages(const SaveResult& result) {
    std::vector<std::string> messages;
    if (!result.attachmentFiles.empty()) {
        messages.push_back(formatCount(attachmentsSavedFormat, result.attachmentFiles.size()));
    }
    if (!result.mailFiles.empty()) {
        messages.push_back(formatCount(mailsSavedFormat, result.mailFiles.size()));
    }
    return messages;
}

} // namespace kelvane
