// The attachment-name scan over any message: the attachments found are exactly, in order, the
// name="..." values of the message that are plain names of entries right in the store, each
// name once: regular files with their lengths, and a link or a folder with the reason it was
// not read (a name that leads elsewhere or is not there is passed over).
#include "FuzzImage.h"
#include "repair/Attachments.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The store's regular files and their lengths; "folder", "link" and "../outside" are there too.
const std::map<std::string, std::uint64_t, std::less<>> storedFiles = {
    {"a.txt", 10}, {"b", 0}, {"name with spaces", 3}};

// The attachment store beside a mailbox in the fuzzer's work folder, made once.
const std::filesystem::path& store() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path mailbox = kelvane::fuzz::fuzzWorkFolder() / "mail";
        const std::filesystem::path made = kelvane::attachmentStoreFor(mailbox / "Inbox.imm");
        std::filesystem::create_directories(made / "folder");
        for (const auto& [name, length] : storedFiles) {
            std::ofstream(made / name, std::ios::binary) << std::string(length, 'x');
        }
        std::ofstream(mailbox / "outside", std::ios::binary) << "not in the store";
        std::filesystem::create_symlink(mailbox / "outside", made / "link");
        return made;
    }();
    return folder;
}

// The attachments the message names, found the plain way.
KELVANE_FUZZ_CHECK std::vector<kelvane::AttachmentItem> namedAttachments(std::string_view message) {
    std::vector<kelvane::AttachmentItem> found;
    std::size_t from = 0;
    for (std::size_t occurrence = 0; occurrence < kelvane::maxNameOccurrencesPerMessage;
         ++occurrence) {
        const std::size_t pattern = message.find(kelvane::attachmentNamePattern, from);
        if (pattern == std::string_view::npos) {
            break;
        }
        const std::size_t nameStart = pattern + kelvane::attachmentNamePattern.size();
        const std::size_t quote = message.find('"', nameStart);
        if (quote == std::string_view::npos) {
            break;
        }
        from = quote;
        const std::string_view name = message.substr(nameStart, quote - nameStart);
        if (name.empty() || name.size() >= kelvane::attachmentNameLimit ||
            !kelvane::isPlainFileName(name)) {
            continue;
        }
        const auto stored = storedFiles.find(name);
        const bool notRead = name == "folder" || name == "link";
        const bool listedBefore = std::any_of(found.begin(), found.end(),
                                              [&](const auto& item) { return item.name == name; });
        if ((stored != storedFiles.end() || notRead) && !listedBefore) {
            found.push_back({std::string(name), notRead ? 0 : stored->second,
                             notRead ? std::string("not read") : std::string()});
        }
    }
    return found;
}

} // namespace

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    using namespace kelvane;
    SourceFile messageFile(std::make_unique<fuzz::FuzzInputDevice>(data, size, size));
    MailItem mail;
    mail.size = size;
    static DiskStoreFolder onDisk(store());
    const AttachmentListing found = listAttachments(onDisk, messageFile, mail);

    const std::vector<AttachmentItem> expected =
        namedAttachments(std::string_view(reinterpret_cast<const char*>(data), size));
    if (found.failure || found.attachments.size() != expected.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (found.attachments[i].name != expected[i].name ||
            found.attachments[i].byteLength != expected[i].byteLength ||
            found.attachments[i].notRead.empty() != expected[i].notRead.empty()) {
            std::abort();
        }
    }
    return 0;
}
