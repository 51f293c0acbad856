// One mail found by the file repair, as data: where its message lies in the message file, the
// sender and date read from its header, its .eml name and the attachments it names. The
// listing makes these (repair/MailListing.h), the results keep them (repair/MailResults.h),
// the save writes from them (repair/SaveMails.h).
#pragma once

#include "repair/IndexRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

// Where a message's bounds came from; it decides how far its header is read.
enum class MessageOrigin { IndexWalk, FileScan };

struct MessageExtent {
    std::uint64_t start = 0; // offset in the message file
    std::uint64_t size = 0;  // bytes
    MessageOrigin origin = MessageOrigin::IndexWalk;
};

// An attachment is kept by its plain name alone: it is read from the attachment store beside
// the message file and copied into the mail's own folder under that name (the paths come from
// repair/MailResults.h), so a long list costs no paths.
struct AttachmentItem {
    std::string name;
    std::uint64_t byteLength = 0;
    // Why the store's entry of that name was not read ("is a link"); empty when it was. Such
    // an attachment is listed, so that nothing is left out without a word, but never saved.
    std::string notRead;
};

struct MailItem {
    std::uint64_t start = 0;  // offset of the message in the message file
    std::uint64_t size = 0;   // bytes
    std::uint64_t number = 0; // k of "eml<k>.eml" and of its attachment folder "eml<k>"
    std::string from;
    std::optional<std::string> date;
    std::vector<AttachmentItem> attachments;
    // What the mail's index record says (deleted or not, To, From, Subject, times), when the
    // mail was found through a record that fits the layout.
    std::optional<IndexRecord> indexRecord;

    bool isDeleted() const { return indexRecord && indexRecord->isDeleted; }
};

} // namespace kelvane
