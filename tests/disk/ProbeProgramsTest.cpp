// The helper programs as discovery runs them: started from their folder with one empty
// argument, told the disks and the settings store through the environment.
#include "disk/DiskDiscovery.h"
#include "disk/DiskInfoKey.h"
#include "disk/GeoProbeAnswer.h"
#include "platform/SqliteRegistry.h"
#include "support/FakeDevices.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// One cylinder of 255 heads and 63 sectors per track is 16065 sectors, or 8225280 bytes.
constexpr std::uint64_t cylinderBytes = 255ULL * 63 * 512;

// GoogleTest makes a new fixture for each test, so the images, install folder and registry file
// start afresh each time.
class ProbeProgramsTest : public testing::Test {
protected:
    ProbeProgramsTest() {
        std::filesystem::create_directories(installFolder);
        makeImage(imageA, 20 * cylinderBytes + 1536); // a partial last cylinder
        makeImage(imageB, 3 * cylinderBytes);
    }
    // The file must exist before it can be resized. Growing it fills it with zeros, which is
    // enough because these tests look at sizes and not at content.
    static void makeImage(const std::filesystem::path& file, std::uint64_t bytes) {
        test::writeWholeFile(file, "");
        std::filesystem::resize_file(file, bytes);
    }
    std::filesystem::path install(const char* built, std::string_view name) {
        const std::filesystem::path target = installFolder / name;
        std::filesystem::copy_file(built, target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target;
    }
    // Image paths are joined with colons, and a path's place in the list is its disk number. The
    // registry path lets the program write to the same file the test reads.
    std::map<std::string, std::string> environment(const std::string& images) {
        return {{"KELVANE_IMAGES", images}, {"KELVANE_REGISTRY", registryFile.string()}};
    }
    // Opens the registry file anew on each call, so it sees what another process has written in
    // the meantime.
    std::string value(std::string_view key, std::string_view name) {
        SqliteRegistry registry(registryFile);
        return SettingsStore(registry).readSetting(RootKey::ClassesRoot, key, name);
    }

    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order they are declared.
    test::TempDir folder;
    std::filesystem::path installFolder = folder / "install";
    std::filesystem::path registryFile = folder / "registry.sqlite";
    std::filesystem::path imageA = folder / "a.img";
    std::filesystem::path imageB = folder / "b.img";
};

TEST_F(ProbeProgramsTest, wmiProbeWritesEachPresentDiskOfTheImageList) {
    // The missing image sits in the middle to show that numbers are not closed up: the third path
    // stays disk 2.
    const std::string images =
        imageA.string() + ":" + (folder / "gone.img").string() + ":" + imageB.string();
    const test::ProgramResult run =
        test::runProgram(install(KELVANE_WMIPROBE_PATH, "WmiProbe"), {""}, environment(images));
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    EXPECT_EQ(value(diskInfoKeyName, "Disk0"), "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(value(diskInfoKeyName, "Disk1"), ""); // the missing image is not a disk
    EXPECT_EQ(value(diskInfoKeyName, "Disk2"), "\\\\.\\PhysicalDrive2");
    // The three extra sectors do not make a 21st cylinder; only the byte size below shows them.
    EXPECT_EQ(value(cylinderKey, "Disk0"), "20");
    EXPECT_EQ(value(headKey, "Disk0"), "255");
    EXPECT_EQ(value(sectorsPerTrackKey, "Disk0"), "63");
    EXPECT_EQ(value(sizeKey, "Disk0"), std::to_string(20 * cylinderBytes + 1536));
    EXPECT_EQ(value(modelKey, "Disk0"), "a.img");
    EXPECT_EQ(value(mediaTypeKey, "Disk0"), "Image file");
    EXPECT_EQ(value(cylinderKey, "Disk2"), "3");
}

// The exchange lives in the install folder the settings name, wherever GeoProbe is installed.
TEST_F(ProbeProgramsTest, geoProbeAnswersTheRequestedDrive) {
    const std::filesystem::path geoProbe = KELVANE_GEOPROBE_PATH;
    {
        // The inner block destroys the registry object before the program starts and opens the
        // same file.
        SqliteRegistry registry(registryFile);
        SettingsStore(registry).writeProductSetting(installFolderValue, installFolder.string());
    }
    const std::string images = imageA.string() + ":" + imageB.string();
    FolderGeoProbeExchange exchange(installFolder);

    // Drive numbers start at 128, so 129 is disk 1, the second image, which has 3 cylinders.
    exchange.writeRequest(129);
    ASSERT_EQ(test::runProgram(geoProbe, {""}, environment(images)).exitStatus, 0);
    const auto answer = exchange.readAnswer();
    ASSERT_TRUE(answer.has_value());
    const GeoProbeGeometry geometry = parseGeoProbeAnswer(*answer);
    EXPECT_EQ(geometry.heads, 255U);
    EXPECT_EQ(geometry.sectorsPerTrack, 63U);
    EXPECT_EQ(geometry.cylinders, 3U);

    // Without this the answer for drive 129 would still be there, and the last check could not
    // tell it from a new one.
    exchange.deleteAnswer();
    exchange.writeRequest(140); // no disk 12
    test::runProgram(geoProbe, {""}, environment(images));
    EXPECT_FALSE(exchange.readAnswer().has_value());
}

TEST_F(ProbeProgramsTest, discoveryRunsWmiProbeFromTheInstallFolder) {
    install(KELVANE_WMIPROBE_PATH, "WmiProbe");
    SqliteRegistry registry(registryFile);
    SettingsStore settings(registry);
    // An earlier run's disk must not survive.
    settings.writeSetting(RootKey::ClassesRoot, diskInfoKeyName, "Disk4", "old");
    const DeviceMap map = DeviceMap::ofImages({imageA, imageB});
    DeviceMapGeometry devices(map);
    MissingBiosSectorLibrary bios;
    // The programs get their image list from the same map the devices use, and the registry file
    // the settings are open on, so probe and test agree on disks and numbers.
    PosixProgramRunner programs(environment(map.imagesEnvironmentValue()));
    FolderGeoProbeExchange geoProbe(installFolder);
    DiscoveryServices services{settings,      devices,           bios, programs, geoProbe,
                               installFolder, currentOsVersion()};

    const DiscoveryResult result = discoverDisks(services);
    EXPECT_EQ(result.status, DiscoveryStatus::Listed);
    // Disk4 was written before the run and is absent here, so the earlier entry was cleared.
    EXPECT_EQ(result.disks, (std::vector<int>{0, 1}));
    // The byte size decides: 20 cylinders are 321300 sectors, and the partial one adds 3.
    EXPECT_EQ(diskTotalSectors(settings, 0), (20 * cylinderBytes + 1536) / 512);

    // A program that does not exist is reported as false and not thrown.
    EXPECT_FALSE(programs.runAndWait(folder / "no such program"));
}

} // namespace
} // namespace kelvane
