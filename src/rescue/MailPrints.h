// What tells two copies of a mail apart, and what the verdicts read of each: its SHA-256, what
// its header block says and that block's own SHA-256, its length and its last byte. Made for
// thousands of mails at once, from their files or from the staging's memory.
#pragma once

#include "platform/StagedOutputs.h"
#include "repair/SourceFile.h"
#include "rescue/MailFolding.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// Only what is read of a mail is kept, not its bytes: a run holds the prints of every mail
// on a disk at once.
struct MailPrint {
    static constexpr std::size_t headBytes = 64 * 1024; // enough for any header block shown

    MailDigest digest{};
    MailHeaders headers;      // read from the first headBytes bytes
    bool readsAsMail = false; // those bytes begin with a mail's header block
    // The SHA-256 of that header block, blank line included, when it ends in those bytes.
    std::optional<MailDigest> headerBlock;
    std::uint64_t bytes = 0;
    char lastByte = '\0';
};

// Reads the whole file a piece at a time (a buffer as large as the file, up to 1 MiB: most
// mails are a few kilobytes) and hands each piece to `take`, which may end the reading by
// returning false. False on a read error.
bool readPieces(SourceFile& source, const std::function<bool(std::string_view)>& take);

// The bytes of `file` when the staging holds it in memory.
const std::string* heldIn(const StagedOutputs& staged, const std::filesystem::path& file);

MailPrint mailPrintOfBytes(std::string_view bytes);
// Nothing when the file cannot be read.
std::optional<MailPrint> mailPrintOfFile(const std::filesystem::path& file);

// The prints of many files, in their order, made by two threads: hashing is most of the
// combining, and the files are independent. A file the staging holds in memory is not read.
std::vector<std::optional<MailPrint>> mailPrints(const std::vector<std::filesystem::path>& files,
                                                 const StagedOutputs* staged = nullptr);

} // namespace kelvane
