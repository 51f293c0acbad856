// The mailbox reader over any index and message file, then a save of what it listed into
// memory. Input: the index's length (4 bytes, little-endian), the index, the message file. An
// empty index stands for a chosen message file (.imm), which is scanned directly. Both files are
// read where the input lies, and the attachment store is kept in memory.
#include "FuzzImage.h"
#include "platform/MemoryOutputs.h"
#include "platform/MemoryStoreFolder.h"
#include "repair/Attachments.h"
#include "repair/MailResults.h"
#include "repair/MemoryRepairView.h"
#include "repair/MessageStore.h"
#include "repair/ResultTexts.h"
#include "repair/SaveMails.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// The paths every input uses, in the fuzzer's work folder; nothing is made there. The
// attachment store they name is kept in memory, the save writes into memory, and the listing
// finds no earlier mails in the output folder.
struct Mailbox {
    std::filesystem::path index = kelvane::fuzz::fuzzWorkFolder() / "mail" / "Inbox.imh";
    std::filesystem::path messageFile = kelvane::fuzz::fuzzWorkFolder() / "mail" / "Inbox.imm";
    std::filesystem::path store = kelvane::attachmentStoreFor(messageFile);
    std::filesystem::path out = kelvane::fuzz::fuzzWorkFolder() / "out";
};

const Mailbox box;
kelvane::MemoryStoreFolder store({{"a.txt", "attachment"}, {"b", ""}});

} // namespace

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t indexLength = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        indexLength |= static_cast<std::size_t>(data[i]) << (8 * i);
    }
    const std::string_view rest = input.substr(4);
    indexLength = std::min(indexLength, rest.size());
    const auto inMemory = [](std::string_view bytes) {
        return kelvane::SourceFile(std::make_unique<kelvane::fuzz::FuzzInputDevice>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), bytes.size()));
    };
    kelvane::SourceFile index = inMemory(rest.substr(0, indexLength));
    kelvane::SourceFile messages = inMemory(rest.substr(indexLength));

    kelvane::MemoryRepairView view;
    kelvane::MailResults results;
    kelvane::MessageNumbers numbers;
    kelvane::MailListing listing(results, view, numbers, box.out);
    listing.messageFilePath = box.messageFile;
    listing.attachmentStore = &store;
    if (indexLength == 0) {
        kelvane::scanMessageFile(listing, messages);
    } else {
        kelvane::readOpenMailbox(listing, index, messages, box.index);
    }

    // Every listed mail starts inside the message file; every attachment is a plain name, so
    // that it is read from the store and copied into the mail's own folder in the output
    // folder; the view was told of every row.
    if (!results.mails().empty() &&
        (results.attachmentStore != box.store || results.outputFolder != box.out)) {
        std::abort();
    }
    const std::uint64_t messageFileLength = rest.size() - indexLength;
    for (const kelvane::MailItem& item : results.mails()) {
        if (item.start >= messageFileLength) {
            std::abort();
        }
        for (const kelvane::AttachmentItem& attachment : item.attachments) {
            if (!kelvane::isPlainFileName(attachment.name)) {
                std::abort();
            }
        }
    }
    if (view.rowCount() != results.rowCount() || results.rowCount() < results.mails().size()) {
        std::abort();
    }
    // The texts and the save of a longer list run no code that those of a short one do not;
    // only lists of at most 8 rows go on, so that no input is slow.
    if (results.rowCount() > 8) {
        return 0;
    }
    std::vector<std::size_t> allRows;
    for (std::size_t row = 0; row < results.rowCount(); ++row) {
        for (std::size_t column = 0; column < kelvane::mailColumnCount; ++column) {
            kelvane::mailCellText(results, row, column);
        }
        allRows.push_back(row);
    }
    kelvane::MemoryOutputs outputs(box.out);
    const kelvane::SaveResult saved = kelvane::saveTickedRows(
        results, allRows,
        {listing.messageFilePath, box.out, kelvane::ExistingTarget::Keep, &messages, &store},
        outputs.folder(), view);
    // Every mail file is its message's bytes, as far as the file holds them; every copy is in
    // its mail's own folder, under a name of the store, with that file's bytes.
    const kelvane::MemoryOutputs::Folder& written = outputs.contents();
    if (written.files.size() != saved.mailFiles.size() ||
        saved.mailFiles.size() + saved.attachmentFiles.size() + saved.failures.size() <
            results.mails().size()) {
        std::abort();
    }
    const std::string_view messageFile = rest.substr(indexLength);
    for (const kelvane::MailItem& item : results.mails()) {
        const auto file = written.files.find(kelvane::mailFileName(item.number));
        if (file != written.files.end() &&
            file->second != messageFile.substr(item.start, item.size)) {
            std::abort();
        }
    }
    for (const auto& [folderName, folder] : written.folders) {
        if (!folder.folders.empty() || !kelvane::numberInName(folderName, "eml", "")) {
            std::abort();
        }
        for (const auto& [name, bytes] : folder.files) {
            if (name == "a.txt" ? bytes != "attachment" : name != "b" || !bytes.empty()) {
                std::abort();
            }
        }
    }
    return 0;
}
