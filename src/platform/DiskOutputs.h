// The outputs of OutputFolder and OutputFile on disk: folders held open by descriptor, files
// written under a temporary name and renamed onto their target when complete.
#pragma once

#include "platform/OutputSink.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kelvane {

// The folder at `folder` (a link as the folder itself is followed). Nothing, with the reason,
// when it is missing or no folder.
std::unique_ptr<FolderSink> openDiskFolder(const std::filesystem::path& folder,
                                           std::string* failure);

// A new file for `target` in the folder its path names.
std::unique_ptr<FileSink> createDiskFile(const std::filesystem::path& target,
                                         ExistingTarget existing, std::string* failure);

} // namespace kelvane
