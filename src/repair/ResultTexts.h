// The texts the results list shows, made from the results at the edge: the nine cells of a
// mail row (the five narrow data columns included, as the list has always shown them), the
// cells of a contact row, and the messages a finished save shows. Nothing reads these texts
// back; the save works from the items themselves.
#pragma once

#include "repair/ContactResults.h"
#include "repair/MailColumns.h"
#include "repair/MailResults.h"
#include "repair/SaveMails.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// "<n> (Bytes)"
std::string attachmentSizeText(std::uint64_t byteLength);

// The text of a cell of the mail list. The mail's own row shows its sender, date, extent and
// .eml name, and its first attachment; a further attachment row shows only its attachment.
// `row` must be below results.rowCount(); a column past the nine is empty.
std::string mailCellText(const MailResults& results, std::size_t row, std::size_t column);

// The text of a cell of the contact list: the listing value of the field shown in that
// column, or empty when the contact has no such field read.
std::string contactCellText(const ContactItem& contact, std::size_t column);

// The messages a finished save shows, in order: the attachment count when above 0, then the
// mail count when above 0.
std::vector<std::string> saveCompletionMessages(const SaveResult& result);

} // namespace kelvane
