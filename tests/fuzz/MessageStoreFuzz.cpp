// The mailbox reader over any index and message file, then a save of what it listed into
// memory. Input: the index's length (4 bytes, little-endian), the index, the message file. An
// empty index stands for a chosen message file (.imm), which is scanned directly.
#include "FuzzImage.h"
#include "platform/MemoryOutputs.h"
#include "repair/Attachments.h"
#include "repair/MailResults.h"
#include "repair/MemoryRepairView.h"
#include "repair/MessageStore.h"
#include "repair/ResultTexts.h"
#include "repair/SaveMails.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace {

void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The fuzzer's work folder with an attachment store beside the mailbox and a file outside it.
const std::filesystem::path& workFolder() {
    static const std::filesystem::path& folder = []() -> const std::filesystem::path& {
        const std::filesystem::path& made = kelvane::fuzz::fuzzWorkFolder();
        std::filesystem::create_directories(made / "mail" / "Attachments");
        writeFile(made / "mail" / "Attachments" / "a.txt", "attachment");
        writeFile(made / "mail" / "Attachments" / "b", "");
        writeFile(made / "mail" / "x", "outside the store");
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
    const std::filesystem::path mail = workFolder() / "mail";
    // Never made on disk: the save writes into memory, and the listing finds no earlier mails.
    const std::filesystem::path out = workFolder() / "out";
    writeFile(mail / "Inbox.imh", rest.substr(0, indexLength));
    writeFile(mail / "Inbox.imm", rest.substr(indexLength));

    kelvane::MemoryRepairView view;
    kelvane::MailResults results;
    kelvane::MessageNumbers numbers;
    kelvane::MailListing listing(results, view, numbers, out);
    kelvane::readMessageStore(indexLength == 0 ? mail / "Inbox.imm" : mail / "Inbox.imh", listing);

    // Every listed mail starts inside the message file; every attachment is a plain name in
    // the store, copied into the mail's own folder; the view was told of every row.
    const std::uint64_t messageFileLength = rest.size() - indexLength;
    for (const kelvane::MailItem& item : results.mails()) {
        if (item.start >= messageFileLength) {
            std::abort();
        }
        for (const kelvane::AttachmentItem& attachment : item.attachments) {
            if (!kelvane::isPlainFileName(attachment.name) ||
                results.attachmentSource(attachment).parent_path() != mail / "Attachments" ||
                results.attachmentTarget(item, attachment).parent_path().parent_path() != out) {
                std::abort();
            }
        }
    }
    if (view.rowCount() != results.rowCount() || results.rowCount() < results.mails().size()) {
        std::abort();
    }
    std::vector<std::size_t> allRows;
    for (std::size_t row = 0; row < results.rowCount(); ++row) {
        for (std::size_t column = 0; column < kelvane::mailColumnCount; ++column) {
            kelvane::mailCellText(results, row, column);
        }
        allRows.push_back(row);
    }
    if (results.rowCount() > 8) {
        return 0;
    }
    kelvane::MemoryOutputs outputs(out);
    const kelvane::SaveResult saved = kelvane::saveTickedRows(
        results, allRows, {listing.messageFilePath, out}, outputs.folder(), view);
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
