// How the mails of a mailbox enter the results: each message the reader finds becomes a
// MailItem with its sender and date from the header, its .eml name from the program-wide
// message number, and its attachments; the item is added to the results and the view is told
// which rows it took.
#pragma once

#include "job/RunControl.h"
#include "platform/StoreFolder.h"
#include "repair/MailItem.h"
#include "repair/MailResults.h"
#include "repair/RepairView.h"
#include "repair/SourceFile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kelvane {

// The message numbers of the .eml names: one counter for the whole program run, so that a
// second repair does not replace the mails of the first.
class MessageNumbers {
public:
    std::uint64_t take() { return next.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t peek() const { return next.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> next{0};
};

MessageNumbers& programMessageNumbers();

// Which mails a listing takes by the deleted state their index records give; a mail whose
// record does not say counts as not deleted.
enum class DeletedMails { Include, Exclude, Only };

inline bool isListedUnder(DeletedMails rule, bool isDeleted) {
    return rule == DeletedMails::Include || (rule == DeletedMails::Only) == isDeleted;
}

// One listing run of a mailbox: the results it fills, the view it reports to.
struct MailListing {
    MailListing(MailResults& results, RepairView& view, MessageNumbers& numbers,
                std::filesystem::path outputFolder)
        : results(results), view(view), numbers(numbers), outputFolder(std::move(outputFolder)) {}

    MailResults& results;
    RepairView& view;
    MessageNumbers& numbers;
    std::filesystem::path outputFolder;
    std::filesystem::path messageFilePath; // fixed by readMessageStore
    RunControl* control = nullptr;         // pause gate and stop token, if any
    DeletedMails deletedMails = DeletedMails::Include;
    // The attachment store when it is open already; otherwise the folder beside the message
    // file, opened when the first mail is listed.
    StoreFolder* attachmentStore = nullptr;
    // Mail numbers already used in the output folder, read when the first mail is listed.
    std::optional<std::unordered_set<std::uint64_t>> takenNumbers;
    std::unique_ptr<DiskStoreFolder> ownAttachmentStore;
};

struct HeaderFields {
    std::string from; // "Unknown" when the header has no "From: "
    std::optional<std::string> date;
};

// A message's first bytes hold at most this many bytes of header.
inline constexpr std::size_t headerWindowLimit = 2000;
inline constexpr std::string_view unknownSender = "Unknown";

// From and Date out of a header window: the text after the first "From: " (or "Date: ") up
// to the next CR LF or the window's end. Case-sensitive and anywhere in the window, so an
// "X-From: " line matches too.
HeaderFields headerFields(std::string_view headerWindow);

enum class RecordOutcome { Listed, PastEnd, ReadFailed };

struct RecordResult {
    RecordOutcome outcome = RecordOutcome::Listed;
    std::optional<ReadFailure> failure;
};

// Adds the message to the results (its row, and a row for each further attachment), or
// nothing when it starts at or past the end of the message file; a message added takes the
// next message number whose .eml file and attachment folder are not in the output folder yet. A
// read error while its attachments are searched keeps the mail with the attachments found before
// it. The index record, when there is one, goes with the mail.
RecordResult recordMessage(MailListing& listing, SourceFile& messageFile,
                           const MessageExtent& extent, const IndexRecord* indexRecord = nullptr);

} // namespace kelvane
