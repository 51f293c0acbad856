// A folder that outputs go into. On disk it is held open so that everything below it is
// reached through it: subfolders and files are made relative to it, and a link where a
// subfolder or a file would go is refused, never followed. Only the folder the user chose may
// itself be a link. In memory (platform/MemoryOutputs.h) the same names are taken and refused.
#pragma once

#include "platform/OutputFile.h"
#include "platform/OutputSink.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

class OutputFolder {
public:
    // Opens an existing folder on disk. Nothing, with the reason, when it is missing or no
    // folder.
    static std::optional<OutputFolder> open(const std::filesystem::path& folder,
                                            std::string* failure = nullptr);
    // A folder kept by `sink`; `path` names it in texts and joins the paths of its outputs.
    OutputFolder(std::filesystem::path path, std::unique_ptr<FolderSink> sink);

    OutputFolder(OutputFolder&& other) noexcept;
    OutputFolder& operator=(OutputFolder&& other) noexcept;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();

    // The subfolder `name` (a plain name), made when missing and `create` is set. A link or a
    // file of that name is refused with its path.
    std::optional<OutputFolder> subfolder(std::string_view name, bool create,
                                          std::string* failure = nullptr) const;
    // A new output file `name` (a plain name) in this folder.
    std::optional<OutputFile> createFile(std::string_view name, std::string* failure = nullptr,
                                         ExistingTarget existing = ExistingTarget::Replace) const;
    // Something of this name is in the folder (a link counts; it is not followed).
    bool holds(std::string_view name) const;
    // Removes the file `name` (a plain name), or the folder `name` when it is empty.
    bool remove(std::string_view name, std::string* failure = nullptr) const;

    const std::filesystem::path& path() const { return folderPath; }

private:
    std::filesystem::path folderPath;
    std::unique_ptr<FolderSink> sink;
};

// A name that may enter a path as one level: not empty, not "." or "..", no separator.
bool isSingleLevelName(std::string_view name);

} // namespace kelvane
