/*
 * Finds the system's partitioning and formatting tools, builds a disk image with them and reads
 * its partition table back through mmls. buildToolImage writes the table first, then formats the
 * two FAT areas in place, and last copies in an NTFS volume made in a file of its own. Failures
 * are added to the caller's log and end the build at once.
 */
#include "support/ToolImage.h"

#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace kelvane::test {

std::optional<std::filesystem::path> findTool(const std::string& name) {
    std::string folders = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // The system folders come last, so a program found through PATH wins; they are added because
    // an ordinary user's PATH often lacks the sbin folders.
    folders += ":/usr/sbin:/sbin:/usr/bin";
    std::stringstream list(folders);
    std::string folder;
    while (std::getline(list, folder, ':')) {
        std::error_code error;
        if (!folder.empty() && std::filesystem::is_regular_file(folder + "/" + name, error)) {
            return std::filesystem::path(folder) / name;
        }
    }
    return std::nullopt;
}

bool runTool(const std::string& tool, const std::vector<std::string>& arguments, std::string& log) {
    const std::optional<std::filesystem::path> path = findTool(tool);
    if (!path) {
        log += tool + ": not installed\n";
        return false;
    }
    const ProgramResult result = runProgram(*path, arguments);
    if (result.exitStatus != 0) {
        log += tool + " failed: " + result.err + "\n";
        return false;
    }
    return true;
}

namespace {

// 64 MiB is 131072 sectors of 512 bytes, which is just where the extended partition ends: 34816 +
// 96256.
constexpr std::uint64_t imageBytes = 64ULL << 20;
// Starts and sizes are in sectors, types in hexadecimal. Each logical partition lies inside the
// extended one with 2048 sectors free before it, where its own table sector has room: 36864 +
// 40960 = 77824, and the next starts at 79872.
constexpr char partitionScript[] = "label: dos\n"
                                   "start=2048, size=32768, type=6\n"
                                   "start=34816, size=96256, type=5\n"
                                   "start=36864, size=40960, type=7\n"
                                   "start=79872, size=20480, type=83\n"
                                   "start=102400, size=20480, type=7\n";

} // namespace

std::optional<std::string> missingImageTool() {
    for (const std::string tool : {"sfdisk", "mkfs.fat", "mkntfs", "mmls"}) {
        if (!findTool(tool)) {
            return tool;
        }
    }
    return std::nullopt;
}

bool buildToolImage(const std::filesystem::path& image, std::string& log) {
    const std::optional<std::filesystem::path> sfdisk = findTool("sfdisk");
    if (!sfdisk) {
        log += "sfdisk: not installed\n";
        return false;
    }
    {
        // Removing the old file first makes the new image all zeros, with no table or file system
        // left from an earlier build.
        std::filesystem::remove(image);
        writeWholeFile(image, "");
        std::filesystem::resize_file(image, imageBytes);
    }
    TempDir scratch;
    writeWholeFile(scratch / "script", partitionScript);
    // sfdisk reads its script from standard input, which runProgram ties to /dev/null, so this one
    // goes through the shell. The quotes keep paths with blanks whole.
    const std::string command = "'" + sfdisk->string() + "' -q '" + image.string() + "' < '" +
                                (scratch / "script").string() + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        log += "sfdisk failed\n";
        return false;
    }
    const std::filesystem::path ntfs = scratch / "ntfs.img";
    writeWholeFile(ntfs, "");
    std::filesystem::resize_file(ntfs, 40960ULL * 512);
    // mkfs.fat takes the offset in sectors but the size in KiB: 16384 KiB are the 32768 sectors of
    // the first partition, 10240 KiB the 20480 of the last. mkntfs works on the separate file, and
    // -p tells it the sector where the volume will start.
    if (!runTool("mkfs.fat",
                 {"-F", "16", "--invariant", "--offset", "2048", image.string(), "16384"}, log) ||
        !runTool("mkfs.fat",
                 {"-F", "32", "--invariant", "--offset", "102400", image.string(), "10240"}, log) ||
        !runTool("mkntfs", {"-F", "-Q", "-q", "-T", "-s", "512", "-p", "36864", ntfs.string()},
                 log)) {
        return false;
    }
    // Copy the NTFS volume into its partition, keeping the rest of the image.
    const std::string volume = readWholeFile(ntfs);
    // Opening for both reading and writing keeps the file; writing alone would truncate it.
    std::fstream disk(image, std::ios::in | std::ios::out | std::ios::binary);
    disk.seekp(static_cast<std::streamoff>(36864ULL * 512));
    disk.write(volume.data(), static_cast<std::streamsize>(volume.size()));
    if (!disk) {
        log += "cannot copy the NTFS volume into the image\n";
        return false;
    }
    return true;
}

std::vector<MmlsPartition> mmlsPartitions(const std::filesystem::path& image) {
    std::vector<MmlsPartition> partitions;
    const std::optional<std::filesystem::path> mmls = findTool("mmls");
    if (!mmls) {
        return partitions;
    }
    const ProgramResult result = runProgram(*mmls, {image.string()});
    // "002:  000:000   0000002048   0000034815   0000032768   DOS FAT16 (0x06)"
    const std::regex row(R"(^\d+:\s+\d+:\d+\s+(\d+)\s+\d+\s+(\d+)\s+(.*)$)");
    std::stringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            partitions.push_back(
                {std::stoull(match[1].str()), std::stoull(match[2].str()), match[3].str()});
        }
    }
    return partitions;
}

} // namespace kelvane::test
