/*
 * Serves reads from a map of names to contents. Lookups go straight to that map, open() wraps one
 * entry in a reader, and subfolder() builds a new store from the entries under a prefix.
 */
#include "platform/MemoryStoreFolder.h"

#include <algorithm>
#include <cstring>

namespace kelvane {

namespace {

// Views the folder's own string without copying it, so the folder must outlive its readers.
class MemoryFileReader final : public FileReader {
public:
    explicit MemoryFileReader(std::string_view bytes) : bytes(bytes) {}

    std::uint64_t byteSize() const override { return bytes.size(); }
    std::optional<std::size_t> read(char* buffer, std::size_t count, std::string*) override {
        // Near the end the count shrinks to what is left; at the end it is 0.
        const std::size_t taken = std::min(count, bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, taken);
        position += taken;
        return taken;
    }

private:
    std::string_view bytes;
    std::size_t position = 0;
};

} // namespace

std::optional<std::uint64_t> MemoryStoreFolder::regularFileLength(std::string_view name) {
    const auto file = files.find(name);
    if (file == files.end()) {
        return std::nullopt;
    }
    return file->second.size();
}

std::unique_ptr<FileReader> MemoryStoreFolder::open(std::string_view name, std::string& failure) {
    const auto file = files.find(name);
    if (file == files.end()) {
        failure = std::string(name) + ": No such file or directory";
        return nullptr;
    }
    return std::make_unique<MemoryFileReader>(file->second);
}

std::unique_ptr<StoreFolder> MemoryStoreFolder::subfolder(std::string_view name) {
    const std::string prefix = std::string(name) + "/";
    std::map<std::string, std::string, std::less<>> inner;
    // Sorted keys put one prefix's entries side by side: for "sub", "sub/a" and "sub/b/c" become
    // "a" and "b/c".
    for (auto file = files.lower_bound(prefix);
         file != files.end() && file->first.starts_with(prefix); ++file) {
        inner.emplace(file->first.substr(prefix.size()), file->second);
    }
    if (inner.empty()) {
        return nullptr;
    }
    return std::make_unique<MemoryStoreFolder>(std::move(inner));
}

} // namespace kelvane
