/*
 * Checks which disks discoverDisks lists and what it records about them in the settings, with
 * drives, BIOS and helper programs replaced by fakes. The OS version record picks one of three
 * paths: asking devices by number, running WmiProbe and reading what it marked, or probing BIOS
 * drives and running GeoProbe for each one that answers. The fixture's discover hands the same
 * fakes and settings to each call, so a test prepares them first, runs discovery, then reads back
 * the returned list, the stored values and the calls the fakes recorded. The last test covers the
 * GeoProbe answer's byte format on its own, without discovery.
 */
#include "disk/DiskDiscovery.h"

#include "disk/DiskInfoKey.h"
#include "disk/DiskProperties.h"
#include "disk/GeoProbeAnswer.h"
#include "platform/SqliteRegistry.h"
#include "support/FakeDevices.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace kelvane {
namespace {

// Devices that answer the drive-geometry request; records every number asked.
class FakeGeometrySource final : public DriveGeometrySource {
public:
    std::optional<DriveGeometry> driveGeometry(int diskNumber) override {
        // Recorded before the lookup, so numbers without a disk are logged too; that is how a test
        // sees where the counting stopped.
        asked.push_back(diskNumber);
        const auto found = disks.find(diskNumber);
        return found == disks.end() ? std::nullopt : std::optional(found->second);
    }
    std::map<int, DriveGeometry> disks;
    std::vector<int> asked;
};

// Programs that "exist" when named; running one calls what the test put in its place.
class FakeProgramRunner final : public ProgramRunner {
public:
    bool programExists(const std::filesystem::path& program) override {
        return programs.contains(program.filename().string());
    }
    bool runAndWait(const std::filesystem::path& program) override {
        // The full path is kept, and before the lookup, so a run of a program that is not there
        // still shows in runs. The lookup itself goes by file name alone, which lets tests
        // register "WmiProbe" without its folder.
        runs.push_back(program);
        const auto found = programs.find(program.filename().string());
        if (found == programs.end()) {
            return false;
        }
        found->second();
        return true;
    }
    std::map<std::string, std::function<void()>> programs;
    std::vector<std::filesystem::path> runs;
};

// Holds the request and answer that pass between discovery and GeoProbe. The answer stays until
// deleteAnswer, so one set before discovery starts acts as a leftover from an earlier run.
class FakeGeoProbeExchange final : public GeoProbeExchange {
public:
    void writeRequest(std::uint8_t biosDrive) override { requests.push_back(biosDrive); }
    std::optional<std::vector<std::byte>> readAnswer() override { return answer; }
    void deleteAnswer() override {
        answer.reset();
        ++deletions;
    }
    std::vector<std::uint8_t> requests;
    std::optional<std::vector<std::byte>> answer;
    int deletions = 0;
};

// BIOS drives that answer a sector read.
class FakeDriveLibrary final : public BiosSectorLibrary {
public:
    LoadResult load(ReadSect32Function& readSect32) override {
        // The function is handed out only on Loaded; for the other results the caller's readSect32
        // stays as it was and must not be called. The lambda captures this, so the fake has to
        // outlive it.
        if (result == LoadResult::Loaded) {
            readSect32 = [this](std::uint32_t drive, std::uint32_t, std::uint32_t, std::uint32_t,
                                std::uint32_t, std::byte*, std::uint32_t, std::uint32_t) {
                probed.push_back(drive);
                // 1 means the sector was read and 0 that the drive did not answer. The buffer is
                // never filled, so discovery can rely on the return value only.
                return answering.contains(drive) ? 1U : 0U;
            };
        }
        return result;
    }
    LoadResult result = LoadResult::Loaded;
    std::set<std::uint32_t> answering;
    std::vector<std::uint32_t> probed;
};

// With 255 heads, 63 sectors and 512-byte sectors a cylinder holds 8225280 bytes, so 1023
// cylinders give the 8414461440 that the tests expect. A byteSize, when given, stands for the size
// the device itself reports.
DriveGeometry geometry(std::uint64_t cylinders, std::optional<std::uint64_t> byteSize = {}) {
    DriveGeometry result;
    result.cylinders = cylinders;
    result.tracksPerCylinder = 255;
    result.sectorsPerTrack = 63;
    result.byteSize = byteSize;
    return result;
}

// std::byte does not convert from int by itself, so each value is cast; only its low 8 bits are
// kept.
std::vector<std::byte> bytes(std::initializer_list<int> values) {
    std::vector<std::byte> result;
    for (const int value : values) {
        result.push_back(static_cast<std::byte>(value));
    }
    return result;
}

class DiskDiscoveryTest : public testing::Test {
protected:
    DiscoveryResult discover(std::optional<OsVersionRecord> osVersion) {
        DiscoveryServices services{settings, devices,        bios,     programs,
                                   geoProbe, "/opt/kelvane", osVersion};
        return discoverDisks(services);
    }
    std::string value(std::string_view key, std::string_view name) {
        return settings.readSetting(RootKey::ClassesRoot, key, name);
    }
    // Asks the registry directly whether the value exists, because an empty value and a missing
    // one are different results here: a device query stores Disk0 with empty text.
    bool hasValue(std::string_view key, std::string_view name) {
        return registry.queryValue(RootKey::ClassesRoot, key, name).has_value();
    }

    // Must be declared before settings, which is constructed from it; members are initialised in
    // the order of their declaration.
    SqliteRegistry registry;
    SettingsStore settings{registry};
    FakeGeometrySource devices;
    FakeDriveLibrary bios;
    FakeProgramRunner programs;
    FakeGeoProbeExchange geoProbe;
};

// Platform number, then major version. Each of the three sends discovery down another path: device
// query, WmiProbe and BIOS drives, in this order.
constexpr OsVersionRecord windows7{2, 6};
constexpr OsVersionRecord windowsXp{2, 5};
constexpr OsVersionRecord windows98{1, 4};

TEST(DeviceQueryModeTest, followsTheVersionRecord) {
    // Platform 2 leaves device queries off only at major version 5: both 4 and 6 turn them on. A
    // missing record counts as off, and platform 0 with major 5 as on, so the major version alone
    // does not decide.
    const std::vector<std::pair<std::optional<OsVersionRecord>, bool>> rows = {
        {std::nullopt, false},          {OsVersionRecord{1, 4}, false},
        {OsVersionRecord{2, 5}, false}, {OsVersionRecord{2, 4}, true},
        {OsVersionRecord{2, 6}, true},  {OsVersionRecord{2, 10}, true},
        {OsVersionRecord{0, 5}, true},
    };
    for (const auto& [version, expected] : rows) {
        SCOPED_TRACE(version ? std::to_string(version->platformId) + "." +
                                   std::to_string(version->majorVersion)
                             : "no record");
        EXPECT_EQ(deviceQueryMode(version), expected);
    }
}

TEST_F(DiskDiscoveryTest, deviceQueryStopsAtTheFirstMissingNumber) {
    // Disk 3 exists but number 2 does not, so the count ends at 2 and disk 3 is neither asked for
    // nor listed. Disk 1 reports 2560 bytes more than its single cylinder of 8225280.
    devices.disks = {{0, geometry(1023)}, {1, geometry(1, 8225280 + 2560)}, {3, geometry(5)}};
    const DiscoveryResult result = discover(windows7);
    EXPECT_EQ(result.disks, (std::vector<int>{0, 1}));
    EXPECT_EQ(devices.asked, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(result.platformKind, PlatformKind::NT);
    EXPECT_TRUE(hasValue(diskInfoKeyName, "Disk0"));
    EXPECT_EQ(value(diskInfoKeyName, "Disk0"), "");
    EXPECT_FALSE(hasValue(diskInfoKeyName, "Disk3"));
    EXPECT_EQ(value(cylinderKey, "Disk0"), "1023");
    EXPECT_EQ(value(headKey, "Disk0"), "255");
    EXPECT_EQ(value(sectorsPerTrackKey, "Disk0"), "63");
    EXPECT_EQ(value(sizeKey, "Disk0"), "8414461440");
    // The device knows its real size, which is more than the whole cylinders hold.
    EXPECT_EQ(value(sizeKey, "Disk1"), std::to_string(8225280 + 2560));
    EXPECT_FALSE(hasValue(modelKey, "Disk0"));
    EXPECT_TRUE(programs.runs.empty());
}

TEST_F(DiskDiscoveryTest, deviceQueryReachesDisksTenAndEleven) {
    // Twelve disks make the numbers run into two digits, both in the count and in value names such
    // as Disk10. The distinct cylinder counts, 110 for disk 10, show that no disk got another's
    // geometry.
    for (int n = 0; n < 12; ++n) {
        devices.disks[n] = geometry(100 + static_cast<std::uint64_t>(n));
    }
    const DiscoveryResult result = discover(windows7);
    EXPECT_EQ(result.disks.size(), 12U);
    EXPECT_EQ(result.disks.back(), 11);
    EXPECT_EQ(value(cylinderKey, "Disk10"), "110");
    EXPECT_EQ(value(cylinderKey, "Disk11"), "111");
    EXPECT_EQ(devices.asked.back(), 12);
}

TEST_F(DiskDiscoveryTest, ntDiscoveryClearsWhatAnEarlierRunLeft) {
    // Disk5 is left in three keys and no longer exists. Discovery has to remove it from each, and
    // the display device key must go as a whole, since nothing writes it again.
    settings.writeSetting(RootKey::ClassesRoot, diskInfoKeyName, "Disk5", "old");
    settings.writeSetting(RootKey::ClassesRoot, cylinderKey, "Disk5", "77");
    settings.writeSetting(RootKey::ClassesRoot, displayDeviceKey, "Disk5", "x");
    devices.disks = {{0, geometry(8)}};
    EXPECT_EQ(discover(windows7).disks, (std::vector<int>{0}));
    EXPECT_FALSE(hasValue(diskInfoKeyName, "Disk5"));
    EXPECT_FALSE(hasValue(cylinderKey, "Disk5"));
    EXPECT_FALSE(registry.keyExists(RootKey::ClassesRoot, displayDeviceKey));
}

TEST_F(DiskDiscoveryTest, wmiProbeListsTheDisksItMarks) {
    programs.programs["WmiProbe"] = [this] {
        settings.writeSetting(RootKey::ClassesRoot, diskInfoKeyName, "Disk0", "/dev/sda");
        settings.writeSetting(RootKey::ClassesRoot, diskInfoKeyName, "Disk2", "/dev/sdc");
        // Disk1 is present but empty, and is left out of the list: on this path a disk counts only
        // when its value has text.
        settings.writeSetting(RootKey::ClassesRoot, diskInfoKeyName, "Disk1", "");
    };
    for (const auto& version : {std::optional<OsVersionRecord>{}, std::optional(windowsXp)}) {
        programs.runs.clear();
        const DiscoveryResult result = discover(version);
        EXPECT_EQ(result.disks, (std::vector<int>{0, 2}));
        EXPECT_FALSE(result.wmiProbeMissing);
        EXPECT_EQ(programs.runs, (std::vector<std::filesystem::path>{"/opt/kelvane/WmiProbe"}));
        EXPECT_TRUE(devices.asked.empty());
    }
}

TEST_F(DiskDiscoveryTest, missingWmiProbeListsNoDisk) {
    // A device that would answer is present on purpose: without WmiProbe discovery does not fall
    // back to asking devices. The status is still Listed, so only wmiProbeMissing tells this empty
    // list from a machine without disks.
    devices.disks = {{0, geometry(8)}};
    const DiscoveryResult result = discover(std::nullopt);
    EXPECT_EQ(result.status, DiscoveryStatus::Listed);
    EXPECT_TRUE(result.disks.empty());
    EXPECT_TRUE(result.wmiProbeMissing);
}

TEST_F(DiskDiscoveryTest, win9xProbesBiosDrivesAndAsksGeoProbe) {
    bios.answering = {128, 130};
    std::vector<std::uint8_t> requestsSeenByProbe;
    programs.programs["GeoProbe"] = [&] {
        // Reading the latest request while the program runs proves the order: the drive number is
        // written before GeoProbe starts, once for each answering drive.
        requestsSeenByProbe.push_back(geoProbe.requests.back());
        geoProbe.answer = composeGeoProbeAnswer({255, 63, 1023});
    };
    const DiscoveryResult result = discover(windows98);
    EXPECT_EQ(result.platformKind, PlatformKind::Win9x);
    // The disk number is the BIOS drive less 128, so drive 130 is disk 2. All 24 drives from 128
    // to 151 are probed, since a silent one, here 129, does not end the search.
    EXPECT_EQ(result.disks, (std::vector<int>{0, 2}));
    EXPECT_EQ(bios.probed.size(), 24U);
    EXPECT_EQ(bios.probed.back(), 151U);
    EXPECT_EQ(requestsSeenByProbe, (std::vector<std::uint8_t>{128, 130}));
    EXPECT_TRUE(hasValue(diskInfoKeyName, "128"));
    EXPECT_TRUE(hasValue(diskInfoKeyName, "130"));
    EXPECT_EQ(value(sizeKey, "Disk2"), "8414461440");
    EXPECT_EQ(value(modelKey, "Disk2"), "Unknown");
    EXPECT_EQ(value(mediaTypeKey, "Disk2"), "Unknown");
    // 8414461440 bytes are about 8024.7 MB of 1048576 bytes, and the row shows the whole part
    // only.
    EXPECT_EQ(diskPropertyRows(settings, 2, deviceQueryMode(windows98)).back(),
              "Disk Size  : 8024 MB");
    EXPECT_FALSE(geoProbe.answer.has_value()); // the answer is deleted once read
}

TEST_F(DiskDiscoveryTest, win9xListsDiskRememberedFromAnEarlierRun) {
    // Drive 131 does not answer, yet its stored cylinder count is enough to list disk 3. Unlike
    // the device query path, this one keeps what earlier runs stored.
    settings.writeSetting(RootKey::ClassesRoot, cylinderKey, "Disk3", "500");
    bios.answering = {128};
    programs.programs["GeoProbe"] = [&] { geoProbe.answer = composeGeoProbeAnswer({16, 63, 80}); };
    EXPECT_EQ(discover(windows98).disks, (std::vector<int>{0, 3}));
}

TEST_F(DiskDiscoveryTest, win9xWithoutAnswerRecordsZeroGeometry) {
    bios.answering = {129};
    // GeoProbe is not registered, so its run fails and nothing replaces this answer. Its 3
    // cylinders must not be taken for drive 129's: the disk is still listed, with zeros.
    geoProbe.answer = composeGeoProbeAnswer({1, 2, 3}); // left over from an earlier run
    const DiscoveryResult result = discover(windows98);
    EXPECT_EQ(result.disks, (std::vector<int>{1}));
    EXPECT_EQ(value(cylinderKey, "Disk1"), "0");
    EXPECT_EQ(value(sizeKey, "Disk1"), "0");
    EXPECT_EQ(programs.runs, (std::vector<std::filesystem::path>{"/opt/kelvane/GeoProbe"}));
}

TEST_F(DiskDiscoveryTest, win9xWithoutSectorLibrarySaysWhichAndListsNothing) {
    // A remembered disk that would be listed if the library loaded; the list must stay empty all
    // the same.
    settings.writeSetting(RootKey::ClassesRoot, cylinderKey, "Disk0", "500");
    for (const auto load : {BiosSectorLibrary::LoadResult::LibraryMissing,
                            BiosSectorLibrary::LoadResult::ExportMissing}) {
        SCOPED_TRACE(static_cast<int>(load));
        bios.result = load;
        const DiscoveryResult result = discover(windows98);
        EXPECT_EQ(result.status, DiscoveryStatus::BiosLibraryMissing);
        EXPECT_EQ(result.biosLibrary, load);
        EXPECT_TRUE(result.disks.empty());
    }
}

TEST(GeoProbeAnswerTest, readsValuesOfEachLength) {
    struct AnswerCase {
        std::string name;
        std::vector<std::byte> answer;
        GeoProbeGeometry expected;
    };
    // Each value is a length byte, a zero, then that many bytes, with three bytes between values;
    // the order is heads, sectors, cylinders. FF 03 reads as 0x03FF, 1023. Bytes past the second
    // are skipped but still counted, or the next value would be read from the wrong place. Where
    // the file ends early, the bytes not there count as zero: length 2 with only 0x20 gives 32.
    const std::vector<AnswerCase> rows = {
        {"one-byte values",
         bytes({1, 0, 16, 0, 0, 0, 1, 0, 63, 0, 0, 0, 1, 0, 200}),
         {16, 63, 200}},
        {"two-byte values are little-endian",
         bytes({2, 0, 0xFF, 0x00, 0, 0, 0, 2, 0, 0x3F, 0x00, 0, 0, 0, 2, 0, 0xFF, 0x03}),
         {255, 63, 1023}},
        {"only the first two bytes of longer values count",
         bytes({4, 0, 0x10, 0x00, 0xAA, 0xBB, 0, 0, 0, 1, 0, 63, 0, 0, 0, 3, 0, 0x34, 0x12, 0x77}),
         {16, 63, 0x1234}},
        {"a short file reads as far as it goes", bytes({2, 0, 0x20}), {0x20, 0, 0}},
        {"an empty file", {}, {0, 0, 0}},
    };
    for (const AnswerCase& row : rows) {
        SCOPED_TRACE(row.name);
        const GeoProbeGeometry parsed = parseGeoProbeAnswer(row.answer);
        EXPECT_EQ(parsed.heads, row.expected.heads);
        EXPECT_EQ(parsed.sectorsPerTrack, row.expected.sectorsPerTrack);
        EXPECT_EQ(parsed.cylinders, row.expected.cylinders);
    }
    // The discovery tests feed GeoProbe answers made by composeGeoProbeAnswer, so it has to agree
    // with the parser, also for a cylinder count that needs two bytes.
    const GeoProbeGeometry roundTrip = parseGeoProbeAnswer(composeGeoProbeAnswer({255, 63, 1023}));
    EXPECT_EQ(roundTrip.cylinders, 1023U);
    EXPECT_EQ(roundTrip.heads, 255U);
}

} // namespace
} // namespace kelvane
