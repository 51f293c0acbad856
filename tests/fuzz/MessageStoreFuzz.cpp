// The mailbox reader over any index and message file, then a save of what it listed.
// Input: the index's length (4 bytes, little-endian), the index, the message file. An empty
// index stands for a chosen message file (.imm), which is scanned directly.
#include "FuzzImage.h"
#include "repair/Attachments.h"
#include "repair/MemoryRepairView.h"
#include "repair/MessageStore.h"
#include "repair/SaveMails.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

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
    const std::filesystem::path out = workFolder() / "out";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    writeFile(mail / "Inbox.imh", rest.substr(0, indexLength));
    writeFile(mail / "Inbox.imm", rest.substr(indexLength));

    kelvane::MemoryRepairView view;
    kelvane::MessageNumbers numbers;
    kelvane::MailListing listing(view, numbers, out);
    const std::uint64_t messageFileLength = rest.size() - indexLength;
    std::size_t mails = 0;
    listing.mailRecorded = [&](const kelvane::MailItem& item) {
        ++mails;
        // Every listed mail starts inside the message file; every attachment is a plain name
        // in the store, copied into the mail's own folder.
        if (item.start >= messageFileLength) {
            std::abort();
        }
        for (const kelvane::AttachmentItem& attachment : item.attachments) {
            if (!kelvane::isPlainFileName(attachment.name) ||
                attachment.source.parent_path() != mail / "Attachments" ||
                attachment.target.parent_path().parent_path() != out) {
                std::abort();
            }
        }
    };
    kelvane::readMessageStore(indexLength == 0 ? mail / "Inbox.imm" : mail / "Inbox.imh", listing);
    if (view.rowCount() < mails) {
        std::abort();
    }
    if (view.rowCount() <= 8) {
        view.tickAll();
        kelvane::saveTickedRows(view, {listing.messageFilePath, out});
    }
    return 0;
}
