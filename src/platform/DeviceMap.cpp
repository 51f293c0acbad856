/*
 * Decides which file stands for each disk number and opens it for reading. A device path becomes a
 * number, the number indexes the map's list, and the file found there is opened as a plain
 * descriptor when its format is raw, otherwise through the image layer. The list comes from the
 * given images, else the environment, else the block device folder. The environment value is
 * written and read by a matching pair of encoder and decoder, which must change together.
 */
#include "platform/DeviceMap.h"

#include "platform/DeviceAccess.h"
#include "platform/DevicePath.h"
#include "platform/TskImageDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {

namespace {

// Owns its descriptor and closes it when destroyed; a copy would close the same descriptor twice,
// so copying is deleted.
class PosixDevice final : public OpenDevice {
public:
    explicit PosixDevice(int descriptor) : fd(descriptor) {}
    ~PosixDevice() override { ::close(fd); }
    PosixDevice(const PosixDevice&) = delete;
    PosixDevice& operator=(const PosixDevice&) = delete;

    // A read that ends early, at an error or the disk's end, counts as failed, but the bytes read
    // before that stay in the destination.
    bool readAt(std::uint64_t byteOffset, std::span<std::byte> destination) override {
        return readUntilFailure(byteOffset, destination) == destination.size();
    }
    // pread hands back what it read before an error or the disk's end; asked again from there,
    // it names the error.
    std::optional<std::size_t> readRunUntilFailure(std::uint64_t byteOffset,
                                                   std::span<std::byte> destination) override {
        return readUntilFailure(byteOffset, destination);
    }
    // pread takes its own offset and leaves the shared file position alone, so threads can use one
    // descriptor together.
    bool readsRunsConcurrently() const override { return true; }

    std::optional<std::uint64_t> byteSize() override {
        struct stat status {};
        if (::fstat(fd, &status) != 0) {
            return std::nullopt;
        }
        if (S_ISREG(status.st_mode)) {
            return static_cast<std::uint64_t>(status.st_size);
        }
        // For a block device the size comes from the kernel, in bytes, since st_size does not hold
        // it. Any other file type has no known size.
        std::uint64_t bytes = 0;
        if (S_ISBLK(status.st_mode) && ::ioctl(fd, BLKGETSIZE64, &bytes) == 0) {
            return bytes;
        }
        return std::nullopt;
    }

private:
    std::size_t readUntilFailure(std::uint64_t byteOffset, std::span<std::byte> destination) {
        std::size_t done = 0;
        while (done < destination.size()) {
            const std::uint64_t offset = byteOffset + done;
            // off_t is signed, so a larger offset would turn negative in the cast below.
            if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
                break;
            }
            const ssize_t got = ::pread(fd, destination.data() + done, destination.size() - done,
                                        static_cast<off_t>(offset));
            // A signal arrived before any byte was read: the same piece is asked for again.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break; // an error, or the end of the disk
            }
            // pread may return less than asked: after 1024 of 4096 bytes, the next round asks for
            // 3072 at an offset 1024 further on.
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    int fd;
};

// In the list a ':' inside a path is written "%3A" and a '%' "%25"; any other '%' stays.
std::string decodeListItem(std::string_view item) {
    std::string path;
    for (std::size_t i = 0; i < item.size(); ++i) {
        const std::string_view rest = item.substr(i, 3);
        // For "a%3Ab" the match at index 1 adds ':' and skips two, and the loop's own step then
        // lands on 'b'. A decoded '%' is not looked at again, so "%253A" gives "%3A".
        if (rest == "%3A" || rest == "%3a") {
            path += ':';
            i += 2;
        } else if (rest == "%25") {
            path += '%';
            i += 2;
        } else {
            path += item[i];
        }
    }
    return path;
}

std::string encodeListItem(const std::string& path) {
    std::string item;
    for (const char c : path) {
        // '%' needs encoding as well: a file named "a%3Ab" is written "a%253Ab", or it would be
        // read back as "a:b".
        item += c == ':' ? std::string("%3A") : c == '%' ? std::string("%25") : std::string(1, c);
    }
    return item;
}

std::vector<std::filesystem::path> splitImageList(std::string_view list) {
    std::vector<std::filesystem::path> images;
    while (!list.empty()) {
        // The list is split before its items are decoded, so an encoded ':' never separates. Empty
        // items are dropped: "a::b" gives two images.
        const std::size_t colon = list.find(':');
        const std::string_view item = list.substr(0, colon);
        if (!item.empty()) {
            images.emplace_back(decodeListItem(item));
        }
        if (colon == std::string_view::npos) {
            break;
        }
        list.remove_prefix(colon + 1);
    }
    return images;
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool isWholeDiskName(std::string_view name) {
    for (const std::string_view prefix : {"sd", "vd", "hd"}) {
        if (name.starts_with(prefix)) {
            const std::string_view rest = name.substr(prefix.size());
            // Only letters may follow the prefix: "sda" and "sdaa" pass, while "sda1" and a bare
            // "sd" do not.
            return !rest.empty() && std::all_of(rest.begin(), rest.end(),
                                                [](char c) { return c >= 'a' && c <= 'z'; });
        }
    }
    if (name.starts_with("nvme")) {
        // nvme0n1 is a disk; nvme0n1p1 is one of its partitions.
        const std::size_t n = name.find('n', 4);
        return n != std::string_view::npos && allDigits(name.substr(4, n - 4)) &&
               allDigits(name.substr(n + 1));
    }
    if (name.starts_with("mmcblk")) {
        // "mmcblk0" passes; "mmcblk0p1" fails on the 'p'.
        return allDigits(name.substr(6));
    }
    return false;
}

DeviceMap DeviceMap::ofImages(std::vector<std::filesystem::path> images) {
    DeviceMap map;
    map.diskFiles = std::move(images);
    map.isImageMap = true;
    return map;
}

DeviceMap DeviceMap::ofBlockDevices(const std::filesystem::path& sysBlock,
                                    const std::filesystem::path& devFolder) {
    DeviceMap map;
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed in, a folder that cannot be listed gives an empty map instead of
    // an exception.
    for (auto it = std::filesystem::directory_iterator(sysBlock, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isWholeDiskName(name)) {
            names.push_back(name);
        }
    }
    // Directory order is unspecified, and a disk's number is its place in this list. The order is
    // by characters, so "sdaa" comes before "sdb".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        map.diskFiles.push_back(devFolder / name);
    }
    return map;
}

DeviceMap DeviceMap::fromImagesOrEnvironment(const std::vector<std::filesystem::path>& images) {
    if (!images.empty()) {
        return ofImages(images);
    }
    if (const char* listed = std::getenv("KELVANE_IMAGES"); listed != nullptr) {
        // A value with no items in it, such as ":", counts as not set and leads on to the block
        // devices.
        if (auto fromEnvironment = splitImageList(listed); !fromEnvironment.empty()) {
            return ofImages(std::move(fromEnvironment));
        }
    }
    return ofBlockDevices();
}

std::optional<std::filesystem::path> DeviceMap::fileForDisk(int diskNumber) const {
    if (diskNumber < 0 || static_cast<std::size_t>(diskNumber) >= diskFiles.size()) {
        return std::nullopt;
    }
    return diskFiles[static_cast<std::size_t>(diskNumber)];
}

std::string DeviceMap::imagesEnvironmentValue() const {
    std::string value;
    if (!isImageMap) {
        // Read back by fromImagesOrEnvironment, an empty value selects the block devices again.
        return value;
    }
    for (const auto& image : diskFiles) {
        if (!value.empty()) {
            value += ':';
        }
        // A relative path would be resolved against the working directory of whoever reads the
        // value.
        value += encodeListItem(std::filesystem::absolute(image).string());
    }
    return value;
}

std::unique_ptr<OpenDevice> openDeviceFile(const std::filesystem::path& file, std::string* failure,
                                           std::optional<ImageLimit>* limit) {
    const ImageFormat format = detectImageFormat(file);
    if (format != ImageFormat::Raw) {
        return openTskImage(file, format, failure, limit);
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno still belongs to the open above; a call placed between them could overwrite it.
        if (failure != nullptr) {
            *failure = diskReadProblemText(errno);
        }
        return nullptr;
    }
    return std::make_unique<PosixDevice>(fd);
}

std::unique_ptr<OpenDevice> deviceOnDescriptor(int descriptor) {
    return std::make_unique<PosixDevice>(descriptor);
}

// Returns null alike for a path that names no disk, a number past the end of the map and a file
// that does not open; the reason is not passed on.
std::unique_ptr<OpenDevice> DeviceFileTransport::open(std::string_view devicePath) {
    const std::optional<int> disk = diskNumberOfDevicePath(devicePath);
    if (!disk) {
        return nullptr;
    }
    const std::optional<std::filesystem::path> file = deviceMap.fileForDisk(*disk);
    return file ? openDeviceFile(*file) : nullptr;
}

} // namespace kelvane
