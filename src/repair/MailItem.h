// One mail found by the file repair, and how it enters the results list: its sender and date
// from the header, its .eml name from the program-wide message number, and its attachments.
#pragma once

#include "job/RunControl.h"
#include "repair/RepairView.h"
#include "repair/SourceFile.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// Where a message's bounds came from; it decides how far its header is read.
enum class MessageOrigin { IndexWalk, FileScan };

struct MessageExtent {
    std::uint64_t start = 0; // offset in the message file
    std::uint64_t size = 0;  // bytes
    MessageOrigin origin = MessageOrigin::IndexWalk;
};

struct AttachmentItem {
    std::string name;
    std::uint64_t byteLength = 0;
    std::filesystem::path source; // in the attachment store beside the message file
    std::filesystem::path target; // in the mail's own folder under the output folder
};

struct MailItem {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint64_t number = 0; // k of "eml<k>"
    std::filesystem::path emlPath;
    std::string from;
    std::optional<std::string> date;
    std::vector<AttachmentItem> attachments;
};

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

// One listing run of the results list in a mail mode.
struct MailListing {
    MailListing(RepairView& view, MessageNumbers& numbers, std::filesystem::path outputFolder)
        : view(view), numbers(numbers), outputFolder(std::move(outputFolder)) {}

    RepairView& view;
    MessageNumbers& numbers;
    std::filesystem::path outputFolder;
    std::filesystem::path messageFilePath; // fixed by readMessageStore
    std::size_t nextRow = 0;               // where the next message's row goes
    RunControl* control = nullptr;         // pause gate and stop token, if any
    // Told about every mail as it is listed (the command line keeps them for its output).
    std::function<void(const MailItem&)> mailRecorded;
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

// Lists the message at its row (and its further attachment rows), or nothing when it starts
// at or past the end of the message file; a message listed takes the next message number.
RecordResult recordMessage(MailListing& listing, SourceFile& messageFile,
                           const MessageExtent& extent);

} // namespace kelvane
