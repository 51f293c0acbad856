// The bundled sample disk: a small image with a partition table whose free space holds the
// traces of a deleted IncrediMail mailbox (an index file and its messages, some with
// attachments) and of an address book, for `kelvane demo` and for trying the searches; and the
// same mailbox as files, for trying the file repair.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

class OutputFolder;

inline constexpr std::uint64_t sampleImageSectors = 16384; // 8 MiB

// The messages and the contact names the sample holds, in their order on the disk.
const std::vector<std::string>& sampleMessages();
const std::vector<std::string>& sampleContactNames();

// The whole image, in memory.
std::vector<std::byte> sampleImageBytes();

// Writes the image to `file`, complete or not at all. False when it cannot be written.
bool writeSampleImage(const std::filesystem::path& file);

// The same mailbox and address book as an IncrediMail store for the file repair: Inbox.imh,
// Inbox.imm, the Attachments folder with the files the mails name, and Contacts.imb, written
// into `folder`. Nothing, or the file that could not be written and why.
std::optional<std::string> writeSampleStore(const OutputFolder& folder);
// The sample's message index and message file.
std::string sampleIndexBytes();
std::string sampleMessageFileBytes();

} // namespace kelvane
