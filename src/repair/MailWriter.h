// Writes one message of a message file, byte for byte, into an .eml file: a complete file or,
// when anything fails, none.
#pragma once

#include "platform/OutputFolder.h"
#include "repair/SourceFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
    std::string reason; // why the source could not be opened or the mail file not written
};

// Copies `size` bytes from `start` of the message file into the file `name` of `folder`. The
// file appears once the copy is complete; a file of that name is replaced or kept as
// `existing` says. A message that runs past the end of the file is written up to the end.
MailWriteResult writeMailFile(const std::filesystem::path& messageFilePath, std::uint64_t start,
                              std::uint64_t size, const OutputFolder& folder, std::string_view name,
                              ExistingTarget existing);
// The same from a message file that is already open.
MailWriteResult writeMailFile(SourceFile& messageFile, std::uint64_t start, std::uint64_t size,
                              const OutputFolder& folder, std::string_view name,
                              ExistingTarget existing);

} // namespace kelvane
