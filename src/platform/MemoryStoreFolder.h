// A store of files kept in memory, for the fuzz targets and tests: it holds only regular files,
// so a name is either one of them or not there. A key "sub/name" is the file "name" in the
// subfolder "sub".
#pragma once

#include "platform/StoreFolder.h"

#include <functional>
#include <map>
#include <string>

namespace kelvane {

class MemoryStoreFolder final : public StoreFolder {
public:
    explicit MemoryStoreFolder(std::map<std::string, std::string, std::less<>> files)
        : files(std::move(files)) {}

    std::optional<std::uint64_t> regularFileLength(std::string_view name) override;
    std::unique_ptr<FileReader> open(std::string_view name, std::string& failure) override;
    std::unique_ptr<StoreFolder> subfolder(std::string_view name) override;

private:
    std::map<std::string, std::string, std::less<>> files;
};

} // namespace kelvane
