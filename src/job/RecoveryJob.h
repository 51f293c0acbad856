// The one job a process carries: what the user composed (disk, partition, mode, range, paths)
// and the counters the workers leave for the report. Numbers a worker writes while a front end
// reads them are atomic; texts are written only by the thread that owns the step in progress.
#pragma once

#include "job/RecoveryMode.h"
#include "job/SectorRange.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

struct RecoveryJob {
    int diskNumber = 0;         // the disk searched; its label is diskLabelFor(diskNumber)
    std::string partitionLabel; // "Complete Disk" or a partition label
    RecoveryMode mode = RecoveryMode::None;
    bool contactsMode = false; // set with the mode; the partition step's Back clears it

    SectorRange range; // what the raw search covers

    std::string savePath; // folder for raw search results
    // A raw search's output replaces a file of its name in savePath; when false, a name taken
    // meanwhile is kept and ends the search as an output failure.
    bool replaceExistingOutputs = true;
    std::string sourcePath;       // file chosen for repair
    std::string repairFolder;     // the repair's output folder, as chosen
    std::string repairedFilePath; // the repair's output folder joined with sourcePath's file name
    // "REPAIR" for a mail repair, "ADDRESS_EXTRACT" for an address book; the results dialog
    // starts a mail repair with "Extracting Mail(s)" only for "REPAIR".
    std::string repairKind;
    std::string installFolder; // pictures, help, helper programs and report files
    std::string messageCaption;
    std::string windowTitle;

    std::atomic<int> promptOpen{0}; // 1 while a confirmation prompt is open

    // Written by the search worker, read by the progress display and the report.
    std::atomic<std::uint64_t> searchStartSector{0};
    std::atomic<std::uint64_t> lastBatchSector{0}; // first sector of the batch read last
    std::atomic<int> filesRecovered{0};
    std::string lastFileRecovered; // read once the worker has ended
};

// "Disk" followed by the decimal disk number: the disk's item in the trees and the report.
std::string diskLabelFor(int diskNumber);

// The device path of the job's disk, or the empty text for a number outside 0 to 25.
std::string jobDevicePath(const RecoveryJob& job);

// The process-wide job that the front ends fill. Engine functions take a job as an argument
// so that tests can run them on jobs of their own.
RecoveryJob& currentRecoveryJob();

// Sets the mode and the contacts flag that goes with it.
void chooseMode(RecoveryJob& job, RecoveryMode mode);

// Fills in the product strings every front end shows.
void setProductStrings(RecoveryJob& job);

inline constexpr std::string_view productCaption = "Kelvane for Incredimail";

} // namespace kelvane
