// The one job a process carries: what the user composed (disk, partition, mode, range, paths)
// and the counters the workers leave for the report. Numbers a worker writes while a front end
// reads them are atomic; texts are written only by the thread that owns the step in progress.
#pragma once

#include "raw/RecoveryMode.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvane {

struct RecoveryJob {
    std::string diskLabel;      // "Disk" followed by the decimal disk number
    std::string partitionLabel; // "Complete Disk" or a partition label
    std::string modeName;       // one RecoveryMode text
    int contactsMode = 0;       // 1 for the address book modes; anything else means mails

    std::uint64_t startSector = 0; // first sector of the raw search range
    std::uint64_t endSector = 0;   // see endSectorForLimit; the scans stop before it

    std::string savePath;         // folder for raw search results
    std::string sourcePath;       // file chosen for repair
    std::string repairFolder;     // output folder of a repair, as entered
    std::string repairedFilePath; // repairFolder joined with the file name of sourcePath
    std::string installFolder;    // pictures, help, helper programs and report files
    std::string messageCaption;
    std::string windowTitle;
    std::string repairKind; // "REPAIR", "EXTRACT" or "ADDRESS_EXTRACT"

    std::atomic<int> promptOpen{0}; // 1 while a confirmation prompt is open

    // Written by the search worker, read by the progress display and the report.
    std::atomic<std::uint64_t> searchStartSector{0};
    std::atomic<std::uint64_t> lastBatchSector{0}; // first sector of the batch read last
    std::atomic<int> filesRecovered{0};
    std::atomic<std::uint64_t> firstDataSector{0}; // first message header seen; 0 for none
    std::string lastFileRecovered;                 // read once the worker has ended
};

// The end of a range is given as its first sector after (the partition step's end field, the
// command line's --end); the job keeps one less, and the scans stop before that. 0 stays 0.
inline std::uint64_t endSectorForLimit(std::uint64_t limitSector) {
    return limitSector == 0 ? 0 : limitSector - 1;
}

// The process-wide job that the front ends fill. Engine functions take a job as an argument
// so that tests can run them on jobs of their own.
RecoveryJob& currentRecoveryJob();

// The whole decimal number after the four letters "Disk" of diskLabel, or nothing when the
// label holds no such number.
std::optional<int> diskIndex(const RecoveryJob& job);

// The device path of the job's disk, or the empty text when its label names no disk 0 to 25.
std::string jobDevicePath(const RecoveryJob& job);

// Fills in the product strings every front end shows.
void setProductStrings(RecoveryJob& job);

inline constexpr std::string_view productCaption = "Kelvane for Incredimail";

} // namespace kelvane
