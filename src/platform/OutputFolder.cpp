/*
 * Checks names and joins paths before handing the work to a folder sink. open() starts from a
 * folder on disk, and subfolder() and createFile() wrap the sinks they get back in new
 * OutputFolder and OutputFile objects. Since the name check comes before each use of the sink, a
 * sink sees only single-level names. The joined paths serve as the text for failures and as the
 * path of the new object.
 */
#include "platform/OutputFolder.h"

#include "platform/DiskOutputs.h"
#include "platform/FailureText.h"

#include <utility>

namespace kelvane {

// NUL is refused as well as the slash, since a C string made from the name would end there.
bool isSingleLevelName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<OutputFolder> OutputFolder::open(const std::filesystem::path& folder,
                                               std::string* failure) {
    std::unique_ptr<FolderSink> sink = openDiskFolder(folder, failure);
    if (!sink) {
        return std::nullopt;
    }
    return OutputFolder(folder, std::move(sink));
}

OutputFolder::OutputFolder(std::filesystem::path path, std::unique_ptr<FolderSink> sink)
    : folderPath(std::move(path)), sink(std::move(sink)) {
}

// A move leaves the other folder without a sink, and the methods use the sink unchecked: a
// moved-from folder may only be assigned to or destroyed.
OutputFolder::OutputFolder(OutputFolder&& other) noexcept = default;
OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept = default;
OutputFolder::~OutputFolder() = default;

std::optional<OutputFolder> OutputFolder::subfolder(std::string_view name, bool create,
                                                    std::string* failure) const {
    // Joined before the check because the refusal shows it too; nothing is opened through it.
    std::filesystem::path path = folderPath / std::string(name);
    if (!isSingleLevelName(name)) {
        setFailure(failure, path.string() + " is not a plain folder name");
        return std::nullopt;
    }
    std::unique_ptr<FolderSink> inner = sink->subfolder(name, path, create, failure);
    if (!inner) {
        return std::nullopt;
    }
    return OutputFolder(std::move(path), std::move(inner));
}

std::optional<OutputFile> OutputFolder::createFile(std::string_view name, std::string* failure,
                                                   ExistingTarget existing) const {
    std::filesystem::path target = folderPath / std::string(name);
    if (!isSingleLevelName(name)) {
        setFailure(failure, target.string() + " is not a plain file name");
        return std::nullopt;
    }
    std::unique_ptr<FileSink> file = sink->createFile(name, target, existing, failure);
    if (!file) {
        return std::nullopt;
    }
    return OutputFile(std::move(target), std::move(file));
}

bool OutputFolder::holds(std::string_view name) const {
    // A name that is not plain counts as absent, without asking the sink.
    return isSingleLevelName(name) && sink->holds(name);
}

bool OutputFolder::remove(std::string_view name, std::string* failure) const {
    if (!isSingleLevelName(name)) {
        if (failure != nullptr) {
            *failure = "'" + std::string(name) + "' is not a plain name";
        }
        return false;
    }
    return sink->remove(name, folderPath / name, failure);
}

} // namespace kelvane
