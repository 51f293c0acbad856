// One mail search over an in-memory disk, with its output folder, view and run control.
#pragma once

#include "disk/SectorReader.h"
#include "raw/MemorySearchView.h"
#include "raw/RawSearch.h"
#include "raw/SearchTexts.h"
#include "support/FakeDevices.h"
#include "support/MailImageBuilder.h"
#include "support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kelvane::test {

// Bundles what one mail search needs, so a test attaches a disk, calls run() and reads the result,
// the view and the output folder. State stays between runs: a second run() uses the same job and
// folder and replaces the result.
inline const std::string firstDiskPath = "\\\\.\\PhysicalDrive0";

struct MailSearchHarness {
    FakeDeviceTransport devices;
    FakeBiosLibrary bios;
    SectorReader reader{PlatformKind::NT, devices, bios};
    RecoveryJob job;
    MemorySearchView view;
    SearchViewTexts texts{view};
    RunControl control;
    SearchResult result;
    TempDir out;

    // The returned reference is to the attached disk, so a test can still make sectors fail before
    // the run.
    MemoryDisk& attach(MemoryDisk disk) { return devices.addDisk(firstDiskPath, std::move(disk)); }

    void prepare(std::uint64_t firstSector, std::uint64_t limitSector) {
        job.diskNumber = 0;
        job.range = {firstSector, limitSector};
        // A path set earlier is kept, which lets a test choose its own folder although run() calls
        // prepare() again.
        if (job.savePath.empty()) {
            job.savePath = out.path().string();
        }
    }
    void run(std::uint64_t firstSector, std::uint64_t limitSector) {
        prepare(firstSector, limitSector);
        RawSearchContext context{job, reader, texts, control};
        result = searchMailIndex(context);
    }
    // The files eml0.eml, eml1.eml ... in order, as long as they follow one another.
    std::vector<std::string> mails() const {
        // A gap in the numbers ends the list, so files beyond it show only in filesInOutput().
        std::vector<std::string> found;
        for (int n = 0;; ++n) {
            const auto file = out / ("eml" + std::to_string(n) + ".eml");
            if (!std::filesystem::exists(file)) {
                return found;
            }
            found.push_back(readWholeFile(file));
        }
    }
    std::size_t filesInOutput() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(out.path()),
                          std::filesystem::directory_iterator()));
    }
};

} // namespace kelvane::test
