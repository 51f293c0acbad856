// The columns of the results list in the mail modes. The last five are data columns, too
// narrow to see: they show the item's extent and paths, which the save and the opening of one
// mail take from the item itself (repair/MailResults.h), never from these texts.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kelvane {

enum MailColumn : std::size_t {
    fromColumn = 0,           // sender text, or "Unknown"
    dateColumn = 1,           // date text, or empty
    attachmentNameColumn = 2, // file name of an attachment
    attachmentSizeColumn = 3, // "%d (Bytes)"
    startColumn = 4,          // message start offset in the message file, decimal
    endColumn = 5,            // message size in bytes, decimal (a size, not an end offset)
    sourceColumn = 6,         // full path of the attachment file to copy
    targetColumn = 7,         // full path the attachment is copied to
    emlNameColumn = 8,        // full path of the message's .eml file
};

inline constexpr std::size_t mailColumnCount = 9;

inline constexpr std::array<std::string_view, mailColumnCount> mailColumnHeaders = {
    "From", "Date",   "Attachment Name", "Attachment Size", "start",
    "end",  "source", "target",          "emlname"};

// Shown widths in pixels; the data columns are 1 pixel wide.
inline constexpr std::array<int, mailColumnCount> mailColumnWidths = {150, 150, 150, 150, 1,
                                                                      1,   1,   1,   1};

} // namespace kelvane
