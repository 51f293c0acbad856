/*
 * Keeps written files and folders in a tree in memory while answering with the refusals a disk
 * would give. A folder sink hands out sinks for its subfolders and files, all working on the same
 * tree by reference, so the tree must outlive them. A file's bytes gather in its own sink and
 * reach the tree only on commit; a sink dropped before that leaves no trace.
 */
#include "platform/MemoryOutputs.h"

#include "platform/FailureText.h"

#include <optional>

namespace kelvane {

namespace {

// Why the file may not take the name, as the folder on disk words it, or nothing.
std::optional<std::string> targetRefusal(const MemoryOutputs::Folder& folder, std::string_view name,
                                         const std::filesystem::path& target,
                                         ExistingTarget existing) {
    // A folder blocks the name whatever `existing` says; a file does so only under Keep.
    if (folder.folders.contains(name)) {
        return target.string() + " is a folder";
    }
    if (existing == ExistingTarget::Keep && folder.files.contains(name)) {
        return target.string() + " already exists";
    }
    return std::nullopt;
}

class MemoryFile final : public FileSink {
public:
    MemoryFile(MemoryOutputs::Folder& folder, std::string name, std::filesystem::path target,
               ExistingTarget existing)
        : folder(folder), name(std::move(name)), target(std::move(target)), existing(existing) {}

    bool write(std::string_view bytes) override {
        content.append(bytes);
        return true;
    }

    bool commit(std::string* failure) override {
        // Asked again because the name may have been taken since createFile: of two sinks opened
        // for one name under Keep, the second to commit is refused.
        if (const auto refusal = targetRefusal(folder, name, target, existing)) {
            setFailure(failure, *refusal);
            return false;
        }
        // Name and content are moved out here, so a sink is spent once its commit succeeds.
        folder.files.insert_or_assign(std::move(name), std::move(content));
        return true;
    }

private:
    MemoryOutputs::Folder& folder;
    std::string name;
    std::filesystem::path target;
    ExistingTarget existing;
    std::string content;
};

class MemoryFolder final : public FolderSink {
public:
    explicit MemoryFolder(MemoryOutputs::Folder& folder) : folder(folder) {}

    std::unique_ptr<FolderSink> subfolder(std::string_view name, const std::filesystem::path& path,
                                          bool create, std::string* failure) const override {
        // Together with the folder check in targetRefusal, this keeps a name from being both a
        // file and a folder.
        if (folder.files.contains(name)) {
            setFailure(failure, "cannot open the folder " + path.string() + ": Not a directory");
            return nullptr;
        }
        auto found = folder.folders.find(name);
        if (found == folder.folders.end()) {
            // `create` matters only for an absent name; a folder already there is opened with its
            // contents kept.
            if (!create) {
                setFailure(failure, "cannot open the folder " + path.string() +
                                        ": No such file or directory");
                return nullptr;
            }
            found = folder.folders.emplace(std::string(name), MemoryOutputs::Folder()).first;
        }
        return std::make_unique<MemoryFolder>(found->second);
    }

    std::unique_ptr<FileSink> createFile(std::string_view name, const std::filesystem::path& target,
                                         ExistingTarget existing,
                                         std::string* failure) const override {
        if (const auto refusal = targetRefusal(folder, name, target, existing)) {
            setFailure(failure, *refusal);
            return nullptr;
        }
        return std::make_unique<MemoryFile>(folder, std::string(name), target, existing);
    }

    // A file opened by createFile but not yet committed does not count.
    bool holds(std::string_view name) const override {
        return folder.files.contains(name) || folder.folders.contains(name);
    }

    bool remove(std::string_view name, const std::filesystem::path& path,
                std::string* failure) const override {
        if (const auto file = folder.files.find(name); file != folder.files.end()) {
            folder.files.erase(file);
            return true;
        }
        const auto found = folder.folders.find(name);
        // A folder goes only when it holds neither files nor subfolders, so a tree has to be
        // emptied from the leaves up.
        const bool empty = found != folder.folders.end() && found->second.files.empty() &&
                           found->second.folders.empty();
        if (empty) {
            folder.folders.erase(found);
            return true;
        }
        setFailure(failure, "cannot remove " + path.string() +
                                (found == folder.folders.end() ? ": No such file or directory"
                                                               : ": Directory not empty"));
        return false;
    }

private:
    MemoryOutputs::Folder& folder;
};

} // namespace

OutputFolder MemoryOutputs::folder() {
    return OutputFolder(rootPath, std::make_unique<MemoryFolder>(top));
}

} // namespace kelvane
