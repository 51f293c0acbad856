#include "repair/MailListing.h"

#include "job/OutputNames.h"
#include "repair/Attachments.h"

#include <algorithm>
#include <array>

namespace kelvane {

namespace {

std::optional<std::string> headerValue(std::string_view window, std::string_view name) {
    const std::size_t at = window.find(name);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = window.substr(at + name.size());
    return std::string(rest.substr(0, rest.find("\r\n")));
}

// The mail numbers an earlier run has taken in the output folder: those of "eml<n>.eml" files
// and "eml<n>" folders (or anything else of those names). Read once per listing; the save
// never replaces a file, so one made meanwhile is still safe.
std::unordered_set<std::uint64_t> takenMailNumbers(const std::filesystem::path& outputFolder) {
    std::unordered_set<std::uint64_t> taken;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(outputFolder, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::optional<std::uint64_t> number = numberInName(name, "eml", ".eml");
        if (!number) {
            number = numberInName(name, "eml", ""); // an attachment folder
        }
        if (number) {
            taken.insert(*number);
        }
    }
    return taken;
}

} // namespace

MessageNumbers& programMessageNumbers() {
    static MessageNumbers numbers;
    return numbers;
}

HeaderFields headerFields(std::string_view headerWindow) {
    HeaderFields fields;
    fields.from = headerValue(headerWindow, "From: ").value_or(std::string(unknownSender));
    fields.date = headerValue(headerWindow, "Date: ");
    return fields;
}

RecordResult recordMessage(MailListing& listing, SourceFile& messageFile,
                           const MessageExtent& extent, const IndexRecord* indexRecord) {
    const std::uint64_t fileLength = messageFile.length();
    if (extent.start >= fileLength) {
        return {RecordOutcome::PastEnd, std::nullopt};
    }

    // The header window: the first bytes up to the first NUL. A message from the index ends
    // where its size says; one cut by the scan is bounded only by the end of the file, so a
    // short one's window can reach into the next message.
    std::uint64_t windowLength =
        std::min<std::uint64_t>(headerWindowLimit, fileLength - extent.start);
    if (extent.origin == MessageOrigin::IndexWalk) {
        windowLength = std::min(windowLength, extent.size);
    }
    std::array<std::byte, headerWindowLimit> window{};
    const std::optional<std::size_t> read = messageFile.readAt(
        extent.start, std::span(window).first(static_cast<std::size_t>(windowLength)));
    if (!read) {
        return {RecordOutcome::ReadFailed, ReadFailure{extent.start}};
    }
    std::string_view header(reinterpret_cast<const char*>(window.data()), *read);
    header = header.substr(0, header.find('\0'));

    MailItem mail;
    mail.start = extent.start;
    mail.size = extent.size;
    if (!listing.takenNumbers) {
        listing.results.outputFolder = listing.outputFolder;
        listing.results.attachmentStore = attachmentStoreFor(listing.messageFilePath);
        listing.takenNumbers = takenMailNumbers(listing.outputFolder);
        if (listing.attachmentStore == nullptr) {
            listing.ownAttachmentStore =
                std::make_unique<DiskStoreFolder>(listing.results.attachmentStore);
            listing.attachmentStore = listing.ownAttachmentStore.get();
        }
    }
    // Each taken number is an entry of the folder, so this ends.
    do {
        mail.number = listing.numbers.take();
    } while (listing.takenNumbers->contains(mail.number));
    HeaderFields fields = headerFields(header);
    mail.from = std::move(fields.from);
    mail.date = std::move(fields.date);
    if (indexRecord != nullptr) {
        mail.indexRecord = *indexRecord;
    }

    AttachmentListing attachments = listAttachments(*listing.attachmentStore, messageFile, mail);
    mail.attachments = std::move(attachments.attachments);
    const std::size_t firstRow = listing.results.add(std::move(mail));
    listing.view.rowsInserted(firstRow, listing.results.rowCount() - firstRow);
    if (attachments.failure) {
        return {RecordOutcome::ReadFailed, attachments.failure};
    }
    return {RecordOutcome::Listed, std::nullopt};
}

} // namespace kelvane
