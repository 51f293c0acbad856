// The files of an IncrediMail store that a repair reads: the index, the message file, the
// address book and the Attachments folder beside them. Nothing the repair writes may land on
// or replace any of them, so an output folder that would let an output reach the store is
// refused before anything is written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelvane {

// Why `outputFolder` cannot take the outputs of a repair of `source`, or nothing when it can.
// Refused: the source's own folder; the store's Attachments folder or any folder inside it;
// a folder that holds the store's folder directly, since the mails' attachment folders are
// made there and could be the store's folder itself. The output folder need not exist yet;
// links are resolved, so another path to the same folder is refused too.
std::optional<std::string> outputFolderProblem(const std::filesystem::path& source,
                                               const std::filesystem::path& outputFolder);

} // namespace kelvane
