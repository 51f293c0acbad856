/*
 * Builds FAT32 and NTFS images by running command-line tools, and scatters the requested files by
 * first filling the volume with small files and removing every second one, a step the FAT request
 * can switch off. Both builders keep the same order: empty image, format, fill, folders, requested
 * files, deletions. The FAT path works on the unmounted image through mtools, while the NTFS path
 * writes through a mount that has to be taken down before the build counts as done.
 */
#include "support/FragmentedImage.h"

#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

namespace kelvane::test {

namespace {

// Half of these are removed again, which leaves 800 holes of 512 bytes, 409,600 bytes in all; with
// holes asked for, the requested files and their folders must fit in that.
constexpr int fatFillers = 1600;
constexpr std::size_t fatFillerBytes = 400; // one 512-byte cluster each

std::string fillerName(int number) {
    return "F" + std::to_string(number) + ".BIN";
}

// Every folder level above the files, parents first, each once.
std::vector<std::string> foldersOf(const std::vector<ImageFile>& files) {
    std::vector<std::string> folders;
    std::set<std::string> seen;
    for (const ImageFile& file : files) {
        // For a/b/c.txt the slashes give a and then a/b; the file name itself is never added.
        for (std::size_t slash = file.path.find('/'); slash != std::string::npos;
             slash = file.path.find('/', slash + 1)) {
            const std::string folder = file.path.substr(0, slash);
            if (seen.insert(folder).second) {
                folders.push_back(folder);
            }
        }
    }
    return folders;
}

// Reads the count out of minfo's printed text; a missing tool and a text without the expected
// words both give an empty result.
std::optional<std::uint64_t> freeFatClusters(const std::filesystem::path& image) {
    const std::optional<std::filesystem::path> minfo = findTool("minfo");
    if (!minfo) {
        return std::nullopt;
    }
    const ProgramResult result = runProgram(*minfo, {"-i", image.string()});
    std::smatch match;
    if (std::regex_search(result.out, match, std::regex("free clusters=([0-9]+)"))) {
        return std::stoull(match[1]);
    }
    return std::nullopt;
}

bool writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the volume only on closing, so the state is tested after it; the
    // NTFS filler loop relies on this to notice a full volume.
    out.close();
    return !out.fail();
}

// Fills the volume with one-cluster files and one large file, then removes every other small
// one, so that only holes of one cluster stay free.
bool fillWithHoles(const std::string& drive, const std::filesystem::path& image,
                   const TempDir& scratch, std::string& log) {
    std::vector<std::string> copyFillers{"-i", drive};
    for (int i = 0; i < fatFillers; ++i) {
        writeWholeFile(scratch / fillerName(i), std::string(fatFillerBytes, static_cast<char>(i)));
        copyFillers.push_back((scratch / fillerName(i)).string());
    }
    copyFillers.push_back("::/FILLER/");
    if (!runTool("mmd", {"-i", drive, "::/FILLER"}, log) || !runTool("mcopy", copyFillers, log)) {
        return false;
    }
    // The rest of the space goes to one file, so that only the holes below stay free.
    const std::optional<std::uint64_t> free = freeFatClusters(image);
    if (!free) {
        log += "minfo gave no free cluster count\n";
        return false;
    }
    // Measured after the fillers are in place and written before any are removed; in the other
    // order this file would take the holes as well. With 60,000 free clusters it is 30,720,000
    // bytes.
    writeWholeFile(scratch / "rest", std::string(*free * 512, '\0'));
    std::vector<std::string> removeFillers{"-i", drive};
    for (int i = 1; i < fatFillers; i += 2) {
        removeFillers.push_back("::/FILLER/" + fillerName(i));
    }
    if (!runTool("mcopy", {"-i", drive, (scratch / "rest").string(), "::/REST.BIN"}, log) ||
        !runTool("mdel", removeFillers, log)) {
        return false;
    }
    return true;
}

} // namespace

bool buildFragmentedFat(const std::filesystem::path& image, const FragmentedImageRequest& request,
                        std::string& log) {
    std::filesystem::remove(image);
    writeWholeFile(image, "");
    // 34 MiB are 69,632 sectors, so with one sector per cluster more than the 65,525 clusters that
    // FAT32 calls for remain after the tables.
    std::filesystem::resize_file(image, 34ULL << 20);
    if (!runTool("mkfs.fat", {"-F", "32", "-s", "1", "--invariant", image.string()}, log)) {
        return false;
    }
    const std::string drive = image.string();
    TempDir scratch;
    if (request.inHoles && !fillWithHoles(drive, image, scratch, log)) {
        return false;
    }
    for (const std::string& folder : foldersOf(request.files)) {
        if (!runTool("mmd", {"-i", drive, "::/" + folder}, log)) {
            return false;
        }
    }
    for (const ImageFile& file : request.files) {
        writeWholeFile(scratch / "file", file.bytes);
        if (!runTool("mcopy", {"-i", drive, (scratch / "file").string(), "::/" + file.path}, log)) {
            return false;
        }
    }
    // Deletions wait until the last file is written, so that no requested file can reuse the space
    // of a deleted one.
    for (const std::string& path : request.deleted) {
        if (!runTool("mdel", {"-i", drive, "::/" + path}, log)) {
            return false;
        }
    }
    return true;
}

bool buildFragmentedNtfs(const std::filesystem::path& image, const FragmentedImageRequest& request,
                         std::string& log, bool& cannotMount) {
    cannotMount = false;
    std::filesystem::remove(image);
    writeWholeFile(image, "");
    std::filesystem::resize_file(image, 16ULL << 20);
    if (!runTool("mkntfs", {"-F", "-q", "-f", "-c", "4096", image.string()}, log)) {
        return false;
    }
    TempDir mountPoint;
    if (!runTool("ntfs-3g", {image.string(), mountPoint.path().string()}, log)) {
        cannotMount = true;
        return false;
    }
    const std::filesystem::path root = mountPoint.path();
    // A failed write is only remembered, because the volume has to be unmounted on that path too.
    bool written = true;
    {
        // Small files until the volume is full, then every other one removed again.
        std::filesystem::create_directory(root / "Filler");
        int fillers = 0;
        // Each filler takes a 4 KiB cluster and the 16 MiB image has 4,096 of them, so the volume
        // runs full long before the limit of 20,000.
        while (fillers < 20000 && writeFile(root / "Filler" / fillerName(fillers),
                                            std::string(4096, static_cast<char>(fillers)))) {
            ++fillers;
        }
        // The write that failed may have left a partial file under this number.
        std::filesystem::remove(root / "Filler" / fillerName(fillers));
        for (int i = 1; i < fillers; i += 2) {
            std::filesystem::remove(root / "Filler" / fillerName(i));
        }
        for (const std::string& folder : foldersOf(request.files)) {
            std::filesystem::create_directory(root / folder);
        }
        for (const ImageFile& file : request.files) {
            if (!writeFile(root / file.path, file.bytes)) {
                log += "writing " + file.path + " into the NTFS image failed\n";
                written = false;
            }
        }
        for (const std::string& path : request.deleted) {
            std::filesystem::remove(root / path);
        }
    }
    const bool unmounted = unmountWhenIdle(root, log);
    return written && unmounted;
}

bool unmountWhenIdle(const std::filesystem::path& point, std::string& log) {
    // Attempts 0 to 50 with 100 ms between them make up the five seconds; a failure that does not
    // mention busy ends the loop at once. Only the last attempt's output reaches the log.
    for (int attempt = 0;; ++attempt) {
        std::string said;
        if (runTool("umount", {point.string()}, said)) {
            return true;
        }
        if (attempt == 50 || said.find("busy") == std::string::npos) {
            log += said;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace kelvane::test
