// The store database reader over any bytes taken as a database file. What it gives must hold
// however the file lies: every header in a container it read, every folder name a plain name,
// no folder path deeper than the limit, and no text longer than the database's cap.
#include "FuzzCheck.h"
#include "platform/StoreDatabase.h"
#include "repair/Attachments.h"
#include "repair/StoreCatalog.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    std::string failure;
    const std::unique_ptr<kelvane::StoreDatabase> database = kelvane::openStoreDatabaseBytes(
        std::string_view(reinterpret_cast<const char*>(data), size), failure);
    if (!database) {
        return 0;
    }
    const kelvane::StoreCatalog catalog = kelvane::readStoreCatalog(*database);
    const std::size_t maxText = database->limitsOf().maxTextBytes;
    for (const kelvane::StoreHeader& header : catalog.headers) {
        if (!catalog.containers.contains(header.containerId) || header.subject.size() > maxText) {
            std::abort();
        }
    }
    for (const auto& [id, container] : catalog.containers) {
        if (container.folderPath.size() > kelvane::maxFolderDepth ||
            container.label.size() > maxText) {
            std::abort();
        }
        for (const std::string& name : container.folderPath) {
            if (!kelvane::isPlainFileName(name)) {
                std::abort();
            }
        }
        if (container.fileName && !kelvane::isPlainFileName(*container.fileName)) {
            std::abort();
        }
    }
    return 0;
}
