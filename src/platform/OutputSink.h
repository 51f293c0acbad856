// Where the outputs of a search, a repair or a save go: a folder on disk (OutputFolder::open) or
// memory (MemoryOutputs, for the fuzz targets and tests). The engine writes through OutputFolder
// and OutputFile only; these are the parts that differ between the two.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kelvane {

// What commit() does when the target name is taken.
enum class ExistingTarget {
    Replace, // a file there is replaced; a link or a folder there is refused
    Keep,    // anything there is kept and the commit fails
};

// One output being written. Dropped before commit(), it leaves nothing behind.
class FileSink {
public:
    virtual ~FileSink() = default;
    // False once any write has failed.
    virtual bool write(std::string_view bytes) = 0;
    // Makes the file appear complete at its target, or not at all (the reason to `failure`).
    virtual bool commit(std::string* failure) = 0;
};

// One folder of outputs. Names are plain single-level names, checked by OutputFolder.
class FolderSink {
public:
    virtual ~FolderSink() = default;
    // `path` is the subfolder's path, for the texts.
    virtual std::unique_ptr<FolderSink> subfolder(std::string_view name,
                                                  const std::filesystem::path& path, bool create,
                                                  std::string* failure) const = 0;
    // `target` is the file's path, for the texts.
    virtual std::unique_ptr<FileSink> createFile(std::string_view name,
                                                 const std::filesystem::path& target,
                                                 ExistingTarget existing,
                                                 std::string* failure) const = 0;
    virtual bool holds(std::string_view name) const = 0;
    // Removes the file `name`, or the folder `name` when it is empty; a link is removed, never
    // followed. `path` names it in the failure.
    virtual bool remove(std::string_view name, const std::filesystem::path& path,
                        std::string* failure) const = 0;
};

} // namespace kelvane
