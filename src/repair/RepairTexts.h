// The texts the repair shows: status lines, messages and completion texts, trailing blanks
// included (they widen the message boxes).
#pragma once

#include <string_view>

namespace kelvane {

inline constexpr std::string_view extractingMailsStatus = "Extracting Mail(s)";
inline constexpr std::string_view repairingAddressBookStatus = "Repairing Address Book";
// Set by saveRows once the progress is back at 0; a single blank replaces it when the loop ends,
// also after a stop.
inline constexpr std::string_view savingMailsStatus = "Saving Mails...";

// Belongs to the case where an index has no message file beside it, so there is nothing to list.
inline constexpr std::string_view noMessageFileMessage = "Failed to get messages";
inline constexpr std::string_view messageFileReadFailedMessage =
    "Reading the message file failed. The mails found before the error are listed.";
inline constexpr std::string_view addressBookReadFailedMessage =
    "Reading the address book failed. The contacts read before the error are listed.";
inline constexpr std::string_view listingWriteFailedMessage =
    "Writing the contact listing failed. Check that the output folder has room.";

inline constexpr std::string_view mailRepairCompletedMessage =
    "Repairing of .IMH / .IMM file is completed.";
inline constexpr std::string_view addressBookRepairCompletedMessage =
    "Repairing of Address Book is completed.";

inline constexpr std::string_view noItemSelectedMessage = "No Item(s) selected";
// printf formats with one count.
inline constexpr std::string_view attachmentsSavedFormat =
    "%d Attachment(s) saved successfully     ";
// saveCompletionMessages puts the count in place of the first "%d" without calling printf, so the
// text must keep that exact marker: 12 gives "12 Mail(s) saved successfully" and the trailing
// blanks.
inline constexpr std::string_view mailsSavedFormat = "%d Mail(s) saved successfully           ";

inline constexpr std::string_view stopRepairQuestion = "Do you want to terminate current process?";

} // namespace kelvane
