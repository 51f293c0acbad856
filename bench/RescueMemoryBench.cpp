// What a rescue keeps in memory for each mail: `kelvane rescue` over two FAT32 images that
// differ only in the number of tiny mails in their store (found both through the file system
// and in the sectors), its peak resident size measured for each. The smaller run is the
// baseline; the difference over the difference in mails is the memory per mail. Target: the
// run stays under 64 MiB plus a few hundred bytes per mail (the mails' own headers, which the
// manifest lists).
#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool run(const std::string& command) {
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// A FAT32 image holding Store/Inbox.imh and Inbox.imm with `count` mails of a few lines.
bool writeImage(const fs::path& folder, int count) {
    std::vector<std::string> mails;
    for (int i = 0; i < count; ++i) {
        mails.push_back("Date: Fri, 3 Mar 2006 09:05:07 +0100\r\nFrom: Ann "
                        "<ann@example.org>\r\nSubject: note " +
                        std::to_string(i) + "\r\n\r\nok\r\n");
    }
    const auto [index, messages] = kelvane::bench::indexedMailbox(mails);
    writeFile(folder / "Inbox.imh", index);
    writeFile(folder / "Inbox.imm", messages);
    const std::string image = "'" + (folder / "disk.img").string() + "'";
    writeFile(folder / "disk.img", "");
    fs::resize_file(folder / "disk.img", std::uint64_t{512} << 20);
    return run("mkfs.fat -F 32 --invariant " + image) && run("mmd -i " + image + " ::/Store") &&
           run("mcopy -i " + image + " '" + (folder / "Inbox.imh").string() + "' '" +
               (folder / "Inbox.imm").string() + "' ::/Store/");
}

// The rescue's peak resident size in bytes, or -1 when it failed.
long long rescuePeak(const fs::path& kelvane, const fs::path& folder) {
    const fs::path out = folder / "out";
    fs::remove_all(out);
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        const std::string registry = (folder / "registry.sqlite").string();
        const std::string image = (folder / "disk.img").string();
        setenv("HOME", folder.c_str(), 1);
        execl(kelvane.c_str(), "kelvane", "--registry", registry.c_str(), "--image", image.c_str(),
              "rescue", "--out", out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

} // namespace

// bench_rescue_memory [KELVANE]: the program beside this one, or another build's to compare.
int main(int argc, char** argv) {
    const fs::path kelvane =
        argc > 1 ? fs::path(argv[1]) : fs::canonical("/proc/self/exe").parent_path() / "kelvane";
    std::string pattern = (fs::temp_directory_path() / "kelvane-bench-XXXXXX").string();
    const fs::path root = mkdtemp(pattern.data());
    constexpr int small = 10000;
    constexpr int large = 60000;
    long long peaks[2] = {-1, -1};
    for (int which = 0; which < 2; ++which) {
        const fs::path folder = root / std::to_string(which);
        fs::create_directories(folder);
        if (!writeImage(folder, which == 0 ? small : large)) {
            std::fprintf(stderr, "%s: mkfs.fat and mtools are needed\n", argv[0]);
            fs::remove_all(root);
            return 1;
        }
        peaks[which] = rescuePeak(kelvane, folder);
        fs::remove_all(folder);
    }
    fs::remove_all(root);
    if (peaks[0] < 0 || peaks[1] < 0) {
        std::fprintf(stderr, "%s: the rescue failed\n", argv[0]);
        return 1;
    }
    const double perMail = static_cast<double>(peaks[1] - peaks[0]) / (large - small);
    std::printf("rescue memory on a FAT32 image with a store of tiny mails\n");
    std::printf("  %d mails (baseline): %.1f MiB peak\n", small, peaks[0] / 1048576.0);
    std::printf("  %d mails:            %.1f MiB peak (ratio %.2f)\n", large, peaks[1] / 1048576.0,
                static_cast<double>(peaks[1]) / peaks[0]);
    std::printf("  per mail: %.0f bytes; 200 000 mails would take %.0f MiB\n", perMail,
                (peaks[0] + perMail * (200000 - small)) / 1048576.0);
    return 0;
}
