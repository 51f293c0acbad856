// A GPT disk made by sfdisk whose one partition holds the sample disk: `partitions` lists the
// GPT's entry (from the backup when the primary header is damaged, with a note), and
// `recover mail --partition 1` finds in it exactly the mails the sample gives on its own.
#include "raw/SampleImage.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/ToolImage.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace kelvane {
namespace {

constexpr std::uint64_t partitionStart = 2048;
constexpr std::uint64_t diskSectors = partitionStart + sampleImageSectors + 2048;

std::map<std::string, std::string> filesIn(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = test::readWholeFile(entry.path());
    }
    return files;
}

TEST(GptDisk, partitionsListTheGptAndRecoverSearchesTheChosenPartition) {
    if (!test::findTool("sfdisk")) {
        GTEST_SKIP() << "sfdisk is not installed (make deps installs it)";
    }
    test::TempDir scratch;
    const std::filesystem::path sample = scratch / "sample.img";
    const std::filesystem::path disk = scratch / "gpt.img";
    ASSERT_TRUE(writeSampleImage(sample));
    const std::vector<std::byte> sampleBytes = sampleImageBytes();
    {
        std::ofstream out(disk, std::ios::binary);
        out.write(std::string(partitionStart * 512, '\0').data(),
                  static_cast<std::streamsize>(partitionStart * 512));
        out.write(reinterpret_cast<const char*>(sampleBytes.data()),
                  static_cast<std::streamsize>(sampleBytes.size()));
    }
    std::filesystem::resize_file(disk, diskSectors * 512);
    test::writeWholeFile(scratch / "table", "label: gpt\nstart=2048, size=16384, "
                                            "type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, "
                                            "name=\"Mail disk\"\n");
    std::string log;
    ASSERT_TRUE(test::runTool(
        "sh", {"-c", "sfdisk -q '" + disk.string() + "' < '" + (scratch / "table").string() + "'"},
        log))
        << log;
    // The primary header's CRC no longer matches.
    {
        std::fstream file(disk, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(512 + 40);
        file.put('X');
    }

    const auto kelvane = [&](const std::filesystem::path& image,
                             std::vector<std::string> arguments) {
        return test::runOnImage(KELVANE_CLI_PATH, scratch.path(), image, std::move(arguments));
    };
    const test::ProgramResult listed = kelvane(disk, {"partitions"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.err;
    EXPECT_EQ(
        listed.out,
        "Number  Label                         Type        First sector  Limit sector  Size   "
        "Name\n"
        "1       Partition - 1 ( Basic data )  Basic data  2048          18432         8 MB   "
        "Mail disk\n"
        "-       Complete Disk                 -           0             20480         10 MB\n");
    EXPECT_NE(listed.err.find("the partitions come from the backup GPT"), std::string::npos)
        << listed.err;

    const test::ProgramResult fromPartition = kelvane(
        disk, {"recover", "mail", "--partition", "1", "--out", (scratch / "partition").string()});
    ASSERT_EQ(fromPartition.exitStatus, 0) << fromPartition.err;
    const test::ProgramResult fromSample =
        kelvane(sample, {"recover", "mail", "--out", (scratch / "sample").string()});
    ASSERT_EQ(fromSample.exitStatus, 0) << fromSample.err;
    const std::map<std::string, std::string> expected = filesIn(scratch / "sample");
    EXPECT_EQ(expected.size(), sampleMessages().size());
    EXPECT_EQ(filesIn(scratch / "partition"), expected);
}

} // namespace
} // namespace kelvane
