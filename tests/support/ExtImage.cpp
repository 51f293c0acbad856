/*
 * Makes ext4 images by running the system's own tools: mkfs.ext4 fills a new image from a folder,
 * then debugfs alters it in place. A failed mkfs.ext4 ends the build before debugfs runs.
 */
#include "support/ExtImage.h"

#include "support/TempDir.h"
#include "support/ToolImage.h"

namespace kelvane::test {

std::optional<std::string> missingExtTool() {
    for (const std::string tool : {"mkfs.ext4", "debugfs"}) {
        if (!findTool(tool)) {
            return tool;
        }
    }
    return std::nullopt;
}

bool buildExtImage(const std::filesystem::path& image, const std::filesystem::path& tree,
                   int megabytes, const std::vector<std::string>& debugfsRequests,
                   std::string& log) {
    // Starts from no file, so nothing of an earlier image is left in the new one.
    std::filesystem::remove(image);
    // No journal and no lazy initialisation: a small image, the same on every run.
    if (!runTool("mkfs.ext4",
                 {"-q", "-F", "-b", "1024", "-O", "^has_journal", "-E", "lazy_itable_init=0", "-d",
                  tree.string(), image.string(), std::to_string(megabytes) + "M"},
                 log)) {
        return false;
    }
    if (debugfsRequests.empty()) {
        return true;
    }
    // Lives until the function returns, so the request file still exists while debugfs reads it.
    TempDir scratch;
    std::string script;
    for (const std::string& request : debugfsRequests) {
        script += request + "\n";
    }
    writeWholeFile(scratch / "requests", script);
    // Without -w debugfs opens the image read-only and the requests could not change it.
    return runTool("debugfs", {"-w", "-f", (scratch / "requests").string(), image.string()}, log);
}

std::vector<std::byte> imageBytes(const std::filesystem::path& image) {
    const std::string bytes = readWholeFile(image);
    const auto* first = reinterpret_cast<const std::byte*>(bytes.data());
    return {first, first + bytes.size()};
}

} // namespace kelvane::test
