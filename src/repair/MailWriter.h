// Writes one message of a message file, byte for byte, into an .eml file: a complete file or,
// when anything fails, none.
#pragma once

#include "repair/SourceFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kelvane {

enum class MailWriteOutcome {
    Written,
    SourceUnreadable,  // the message file cannot be opened
    ReadFailed,        // a read of the message file failed
    DestinationFailed, // the mail file cannot be created or written
};

struct MailWriteResult {
    MailWriteOutcome outcome = MailWriteOutcome::Written;
    std::uint64_t bytesWritten = 0; // less than the size when the message runs past the file
    std::optional<ReadFailure> failure;
};

// Copies `size` bytes from `start` of the message file into `destination`, replacing a file of
// that name once the copy is complete. A message that runs past the end of the file is
// written up to the end of the file.
MailWriteResult writeMailFile(const std::filesystem::path& messageFilePath, std::uint64_t start,
                              std::uint64_t size, const std::filesystem::path& destination);

} // namespace kelvane
