// What the two first steps ask of the disk engine: which disks are present, the property rows
// of a disk, the partitions of a disk, and the rows and sector fields of one partition or of
// the complete disk. The wizard implements it over the engine; tests supply their own disks.
#pragma once

#include "job/RecoveryJob.h"
#include "job/RunControl.h"
#include "raw/SearchObserver.h"
#include "rescue/Rescue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::ui {

// Stands for the complete disk where a partition index is expected.
inline constexpr int completeDiskIndex = -1;

struct PartitionDetails {
    std::vector<std::string> rows;
    std::string startField; // first sector, decimal
    std::string endField;   // the first sector after the range, decimal
};

class DiskCatalog {
public:
    virtual ~DiskCatalog() = default;
    // Runs discovery; the disk numbers present, ascending.
    virtual std::vector<int> discoverDisks() = 0;
    virtual std::vector<std::string> diskPropertyRows(int diskNumber) = 0;
    // Reads the disk's partition table anew; the partition labels in table order.
    virtual std::vector<std::string> readPartitions(int diskNumber) = 0;
    // Partition `partitionIndex` (0-based) of the table read last, or completeDiskIndex.
    virtual PartitionDetails partitionDetails(int diskNumber, int partitionIndex,
                                              std::string_view modeName) = 0;
    // Runs the job's raw search (mails or contacts, as the job says) over its disk and range.
    // Called by the search step's worker thread while nothing else uses the catalog.
    virtual SearchResult searchDisk(RecoveryJob& job, SearchObserver& observer,
                                    RunControl& control) = 0;
    // Finds everything on the job's disk and range (its file systems, then its sectors) into
    // its save folder; nothing when the disk cannot be opened. Called by the rescue step's
    // worker thread while nothing else uses the catalog.
    virtual std::optional<RescueResult> rescueDisk(const RecoveryJob& job, RescueObserver& observer,
                                                   RunControl& control) = 0;
    // The image file or block device disk `diskNumber` is read from; nothing when unknown.
    virtual std::optional<std::filesystem::path> fileForDisk(int diskNumber) = 0;
};

} // namespace kelvane::ui
