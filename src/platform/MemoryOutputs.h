// Outputs kept in memory instead of on disk, for the fuzz targets and tests: an OutputFolder
// over it takes and refuses names as a folder on disk does (a file appears only when
// committed; a folder where a file would go, or a kept file, refuses the commit), and nothing
// of the file system is touched. There are no links in memory, so none can be refused.
#pragma once

#include "platform/OutputFolder.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace kelvane {

class MemoryOutputs {
public:
    struct Folder {
        std::map<std::string, std::string, std::less<>> files;
        std::map<std::string, Folder, std::less<>> folders;
        bool operator==(const Folder&) const = default;
    };

    // `path` is the path the outputs show, as if they were written there.
    explicit MemoryOutputs(std::filesystem::path path) : rootPath(std::move(path)) {}
    MemoryOutputs(const MemoryOutputs&) = delete;
    MemoryOutputs& operator=(const MemoryOutputs&) = delete;

    // A handle on the top folder. Handles must not outlive the outputs, nor a clear().
    OutputFolder folder();
    const Folder& contents() const { return top; }
    // Forgets every output.
    void clear() { top = Folder(); }

private:
    std::filesystem::path rootPath;
    Folder top;
};

} // namespace kelvane
