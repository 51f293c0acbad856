// `kelvane disks` and `kelvane partitions`: disk discovery and the partition reader, as the
// wizard's first two steps run them, printed as tables or JSON. An image that is refused, or
// read short of what it says, is named in a note with the reason.
#include "cli/CliContext.h"
#include "cli/JsonWriter.h"
#include "cli/TextTable.h"
#include "disk/BootRecordScan.h"
#include "disk/DiskDiscovery.h"
#include "disk/DiskInfoKey.h"
#include "disk/DiskOpenTexts.h"
#include "disk/DiskProperties.h"
#include "disk/DiskReaderChain.h"
#include "disk/GptTexts.h"
#include "disk/PartitionProperties.h"
#include "disk/PartitionTable.h"
#include "job/InstallFolder.h"
#include "platform/DeviceAccess.h"
#include "platform/DeviceMap.h"
#include "platform/DevicePath.h"
#include "platform/ImageFormat.h"
#include "platform/InstallLocations.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace kelvane::cli {

namespace {

// Columns padded to their widest cell, two blanks apart.
void printRowsAligned(const std::vector<std::vector<std::string>>& rows) {
    // The widths of all columns must be known before the first line is printed, hence two passes
    // over the rows. Rows may differ in length: the list of widths grows to the longest one.
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // The last cell of a row gets no padding, so lines do not end in blanks. In a column 7
            // wide, a cell of 4 is followed by 7 - 4 + 2 = 5 blanks. The subtraction cannot go
            // below zero, as the width is the largest size found in that column.
            if (i + 1 < row.size()) {
                line.append(widths[i] - row[i].size() + 2, ' ');
            }
        }
        std::cout << line << '\n';
    }
}

// The same choice of file as in CliContext's constructor; the two must agree, or the helpers would
// work on another store. It is made absolute so the path does not depend on the folder a helper
// runs in.
std::filesystem::path registryFileOf(const CliContext& context) {
    return std::filesystem::absolute(context.options.registryFile.value_or(defaultRegistryFile()));
}

// Runs discovery as the first wizard step does: the helpers it starts are the ones installed
// with this program, and they get our disks and our settings store.
DiscoveryResult discover(CliContext& context) {
    const std::filesystem::path installFolder = installFolderOf(context);
    prepareInstallFolder(installFolder); // the GeoProbe exchange lives there
    DeviceMapGeometry devices(context.deviceMap);
    MissingBiosSectorLibrary biosLibrary;
    // The helpers are separate programs, so the attached images and the store reach them through
    // these two environment variables.
    PosixProgramRunner programs({{"KELVANE_IMAGES", context.deviceMap.imagesEnvironmentValue()},
                                 {"KELVANE_REGISTRY", registryFileOf(context).string()}});
    FolderGeoProbeExchange geoProbe(installFolder);
    const std::filesystem::path helpers = helperProgramFolder();
    DiscoveryServices services{context.settings, devices, biosLibrary,       programs,
                               geoProbe,         helpers, currentOsVersion()};
    DiscoveryResult result = discoverDisks(services);
    // A missing sector library is shown but does not end the command: the result is still returned
    // with the disks it holds. The two cases below throw, since the caller could not rely on the
    // list then.
    if (result.status == DiscoveryStatus::BiosLibraryMissing) {
        context.messages.showError(discoveryBoxCaption,
                                   sectorLibraryProblemText(result.biosLibrary));
    }
    if (result.status == DiscoveryStatus::StoreUnusable) {
        throw CommandError("cannot write the disk information into the settings store " +
                           registryFileOf(context).string());
    }
    if (result.wmiProbeMissing) {
        throw CommandError("the helper program WmiProbe is missing from " + helpers.string() +
                           " (it is installed there with kelvane)");
    }
    return result;
}

// Gives an empty text when the number has no file, where imageFormatText gives "-" for its table
// cell.
std::string diskFileText(const CliContext& context, int diskNumber) {
    const auto file = context.deviceMap.fileForDisk(diskNumber);
    return file ? file->string() : std::string();
}

// What an attached image holds, told from its content ("E01", "VMDK", "raw", ...).
std::string imageFormatText(const CliContext& context, int diskNumber) {
    const auto file = context.deviceMap.fileForDisk(diskNumber);
    return file ? std::string(imageFormatName(detectImageFormat(*file))) : std::string("-");
}

// What opening an attached image in a container or split form says: why it is refused, or
// where it is read short of what it says. A raw image's only trouble is its permission.
struct ImageState {
    // The default state, Raw with neither refusal nor limit, means there is nothing to tell about
    // the disk.
    ImageFormat format = ImageFormat::Raw;
    std::optional<std::string> refusal;
    std::optional<ImageLimit> limit;
};

// Finds out by opening the image once and dropping the opened file again; just the reason or the
// limit is kept.
ImageState imageStateOf(const CliContext& context, int diskNumber) {
    ImageState state;
    const auto file = context.deviceMap.fileForDisk(diskNumber);
    // Real devices are not opened here, and neither is a number without a file. Both keep the
    // default state.
    if (!context.deviceMap.usesImages() || !file) {
        return state;
    }
    state.format = detectImageFormat(*file);
    // A raw image is left to noteUnreadableDisks, which reports a missing permission.
    if (state.format == ImageFormat::Raw) {
        return state;
    }
    std::string failure;
    // `limit` can be set although the opening succeeds: the image is then readable, but short of
    // what it says.
    if (!openDeviceFile(*file, &failure, &state.limit)) {
        state.refusal = failure;
    }
    return state;
}

// A refused image is not a disk of the size its file has: it says why instead.
void noteImageStates(const CliContext& context, const std::vector<int>& disks,
                     const std::vector<ImageState>& states) {
    // `states[i]` belongs to `disks[i]`, so both lists must have the same length and order, as
    // runDisks builds them.
    for (std::size_t i = 0; i < disks.size(); ++i) {
        const std::string disk =
            diskValueName(disks[i]) + " (" + diskFileText(context, disks[i]) + ")";
        // A refusal comes before a limit: how far an image can be read does not matter once it
        // cannot be opened.
        if (states[i].refusal) {
            std::cerr << "kelvane: note: " << disk << " cannot be read: " << *states[i].refusal
                      << '\n';
        } else if (states[i].limit) {
            std::cerr << "kelvane: note: " << disk << ": "
                      << imageLimitText(*states[i].limit, states[i].format) << '\n';
        }
    }
}

// Collects the files first so that several of them share one note and the hint is given once.
void noteUnreadableDisks(const CliContext& context, const std::vector<int>& disks) {
    std::vector<std::string> unreadable;
    for (const int n : disks) {
        if (const auto file = context.deviceMap.fileForDisk(n);
            file && isPermissionProblem(*file)) {
            unreadable.push_back(file->string());
        }
    }
    if (!unreadable.empty()) {
        std::string list;
        for (const std::string& file : unreadable) {
            list += (list.empty() ? "" : ", ") + file;
        }
        std::cerr << "kelvane: note: no read permission on " << list << " (" << permissionHint
                  << "; partitions and recover need it)\n";
    }
}

// The settings hold these values as text. A negative number becomes 0, because a plain cast would
// turn -1 into 18446744073709551615.
std::uint64_t unsignedValue(std::string_view text) {
    const std::int64_t value = decimalValue(text);
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

// The notes go to stderr, so the table or the JSON on stdout stays whole for a program that reads
// it. Several notes can apply to one disk, so each condition is tested by itself.
void printPartitionNotes(const DiskLayout& layout) {
    if (!layout.notes.hasSignature) {
        std::cerr << "kelvane: note: the disk has no partition table; only the complete disk can "
                     "be searched\n";
    }
    if (layout.notes.chainLooped) {
        std::cerr << "kelvane: note: the chain of extended partitions leads back to itself; it "
                     "was followed once\n";
    }
    if (layout.notes.chainTooDeep) {
        std::cerr << "kelvane: note: the chain of extended partitions is longer than "
                  << maxChainLinks << " links; the rest was not read\n";
    }
    if (layout.notes.partitionsLeftOut != 0) {
        std::cerr << "kelvane: note: " << layout.notes.partitionsLeftOut << " partitions past the "
                  << maxPartitions << "th are left out\n";
    }
    for (const PartitionRecord& partition : layout.partitions) {
        if (partition.endsPastDisk) {
            std::cerr << "kelvane: note: " << partition.label << " " << endsPastDiskNote << " ("
                      << layout.totalSectors << " sectors); a search of it stops there\n";
        }
    }
    for (const std::string& line : gptNoteTexts(layout.notes)) {
        std::cerr << "kelvane: note: " << line << '\n';
    }
}

// GPT entries carry names; an MBR disk's table keeps its columns.
bool hasPartitionNames(const DiskLayout& layout) {
    // One named partition is enough to give the table its extra column. A layout without
    // partitions gives false.
    return std::any_of(layout.partitions.begin(), layout.partitions.end(),
                       [](const PartitionRecord& partition) { return !partition.name.empty(); });
}

// A file system no table names, found by its boot record: it can be read by undelete and
// rescue over the complete disk.
std::string foundWithoutTableLabel(const FoundBootRecord& record) {
    return "Found without a table ( " + record.typeName + " )" +
           (record.fromBackup ? " by its backup boot sector" : "");
}

// The size row without its "Partition Size : " lead, for a table cell.
std::string sizeCell(const std::optional<std::string>& sizeRow) {
    // Only the length of the lead is used, 17 characters; its wording is not compared. "Partition
    // Size : 512 MB" gives "512 MB". The text here must be kept in step with what partitionSizeRow
    // returns, or the cell would be cut in the wrong place.
    constexpr std::string_view lead = "Partition Size : ";
    return sizeRow ? sizeRow->substr(lead.size()) : std::string("-");
}

} // namespace

// Lists what discovery found. The geometry and model are not in the discovery result but are read
// back from the settings by disk number, so discover() has to run first.
int runDisks(CliContext& context) {
    const DiscoveryResult result = discover(context);
    // Worked out once for each disk, in the order of `result.disks`, because the output below and
    // the notes at the end both look the states up by index.
    std::vector<ImageState> states;
    for (const int n : result.disks) {
        states.push_back(imageStateOf(context, n));
    }
    // JSON is tested before the empty list, so a program reading the output gets an array even
    // when there are no disks, not the sentence.
    if (context.options.json) {
        JsonArray disks;
        for (std::size_t i = 0; i < result.disks.size(); ++i) {
            const int n = result.disks[i];
            const ImageState& state = states[i];
            const DiskInfoValues values = readDiskInfo(context.settings, n);
            JsonObject disk;
            disk.field("number", n)
                .field("label", diskValueName(n))
                .field("path", diskFileText(context, n));
            if (context.deviceMap.usesImages()) {
                disk.field("format", imageFormatText(context, n));
            }
            // The stored size is held back for a refused image, and "unreadable" gives the reason.
            // The null needs rawField; field() would write it as a quoted string.
            if (state.refusal) {
                disk.rawField("sizeBytes", "null").field("unreadable", *state.refusal);
            } else {
                disk.field("sizeBytes", unsignedValue(values.sizeBytes));
            }
            if (state.limit) {
                disk.field("limit", imageLimitText(*state.limit, state.format));
            }
            // The geometry is stored as text and turned into numbers here, while the table below
            // prints the stored text as it is.
            disks.add(disk.field("cylinders", unsignedValue(values.cylinders))
                          .field("heads", unsignedValue(values.heads))
                          .field("sectorsPerTrack", unsignedValue(values.sectorsPerTrack))
                          .field("model", values.model)
                          .field("mediaType", values.mediaType)
                          .str());
        }
        std::cout << disks.str() << '\n';
    } else if (result.disks.empty()) {
        std::cout << "No disks found.\n";
    } else {
        // Images name their format; the size is always the media's, not the file's.
        const bool images = context.deviceMap.usesImages();
        std::vector<std::vector<std::string>> rows = {
            {"Disk", "Path", "Size", "Cylinders", "Heads", "Sectors/track", "Model", "Media type"}};
        if (images) {
            // Position 2 puts the format after "Disk" and "Path". The rows below insert their cell
            // at the same position; change both together, or the cells no longer stand under their
            // headings.
            rows[0].insert(rows[0].begin() + 2, "Format");
        }
        for (std::size_t i = 0; i < result.disks.size(); ++i) {
            const int n = result.disks[i];
            const DiskInfoValues values = readDiskInfo(context.settings, n);
            rows.push_back({diskValueName(n), diskFileText(context, n),
                            states[i].refusal
                                ? std::string("-")
                                : std::to_string(diskSizeMegabytes(context.settings, n)) + " MB",
                            values.cylinders, values.heads, values.sectorsPerTrack, values.model,
                            values.mediaType});
            if (images) {
                rows.back().insert(rows.back().begin() + 2, imageFormatText(context, n));
            }
        }
        printRowsAligned(rows);
    }
    // Printed after the listing and on stderr. An image that cannot be read leads to a note, not
    // to a failure: the command still returns 0.
    noteImageStates(context, result.disks, states);
    noteUnreadableDisks(context, result.disks);
    return 0;
}

// Narrows down step by step before reading: the disk must be among those found, its file readable,
// and the reader chain open. Each step throws its own CommandError, so the message names the first
// thing that went wrong.
int runPartitions(CliContext& context) {
    const int diskNumber = context.options.partitions.disk;
    const DiscoveryResult found = discover(context);
    if (std::find(found.disks.begin(), found.disks.end(), diskNumber) == found.disks.end()) {
        // Builds the list for the message: with disks 0 and 2 found, asking for 1 says "(disks: 0,
        // 2)".
        std::string present;
        for (const int n : found.disks) {
            present += (present.empty() ? "" : ", ") + std::to_string(n);
        }
        throw CommandError("disk " + std::to_string(diskNumber) +
                           " is not present (disks: " + (present.empty() ? "none" : present) + ")");
    }
    const std::string file = diskFileText(context, diskNumber);
    // Asked before the disk is opened, so a missing permission can be answered with the hint on
    // how to get it.
    if (const std::optional<std::string> problem = readProblem(file)) {
        throw CommandError(
            "cannot read " + file + ": " + *problem +
            (isPermissionProblem(file) ? " (" + std::string(permissionHint) + ")" : std::string()));
    }
    // Takes the platform kind from the discovery that just ran, not the one the context worked out
    // at its start.
    const OpenedDisk disk =
        openDisk(context.deviceMap, diskNumber, found.platformKind, context.biosLibrary);
    if (!disk.isOpen()) {
        throw CommandError(diskOpenProblemText(disk));
    }
    DiskLayouts layouts;
    const DiskLayout& layout =
        readPartitions(layouts, disk.chain->sectors(), context.settings, diskNumber, 0);
    // Needs the layout read above, because it looks for file systems that the table does not name.
    const BootRecordScan withoutTable =
        scanForBootRecords(disk.chain->sectors(), diskNumber, layout);

    if (context.options.json) {
        JsonArray partitions;
        for (const PartitionRecord& partition : layout.partitions) {
            JsonObject object;
            object.field("number", partition.number)
                .field("label", partition.label)
                .field("type", partition.typeName);
            if (!partition.name.empty()) {
                object.field("name", partition.name); // GPT entries have names
            }
            object.field("firstSector", partition.firstSector)
                .field("limitSector", partition.limitSector)
                .field("endsPastDisk", partition.endsPastDisk);
            // The size row can be absent. JSON then says null, where the table shows "-".
            const auto sizeRow = partitionSizeRow(partitionSizeSectors(partition));
            if (sizeRow) {
                object.field("sizeRow", *sizeRow);
            } else {
                object.rawField("sizeRow", "null");
            }
            partitions.add(object.str());
        }
        // These entries have no partition number, hence the null: they cannot be chosen with
        // --partition. The key "foundWithoutTable" is written for them alone, so a reader can tell
        // them apart by its presence.
        for (const FoundBootRecord& record : withoutTable.found) {
            partitions.add(JsonObject()
                               .rawField("number", "null")
                               .field("label", foundWithoutTableLabel(record))
                               .field("type", record.typeName)
                               .field("firstSector", record.firstSector)
                               .field("limitSector", record.firstSector + record.sectorCount)
                               .field("foundWithoutTable", true)
                               .str());
        }
        std::cout << partitions.str() << '\n';
    } else {
        // Decided once for the heading and the rows, so the two agree. In a table with names, a
        // partition that has none still gets its empty cell.
        const bool named = hasPartitionNames(layout);
        std::vector<std::vector<std::string>> rows = {
            {"Number", "Label", "Type", "First sector", "Limit sector", "Size"}};
        if (named) {
            rows[0].push_back("Name");
        }
        for (const PartitionRecord& partition : layout.partitions) {
            rows.push_back({std::to_string(partition.number), partition.label, partition.typeName,
                            std::to_string(partition.firstSector),
                            std::to_string(partition.limitSector),
                            sizeCell(partitionSizeRow(partitionSizeSectors(partition)))});
            if (named) {
                rows.back().push_back(printableText(partition.name)); // a name from the disk
            }
        }
        // These rows have no name cell even when the column is there. printRowsAligned accepts
        // rows shorter than the heading.
        for (const FoundBootRecord& record : withoutTable.found) {
            rows.push_back({"-", foundWithoutTableLabel(record), record.typeName,
                            std::to_string(record.firstSector),
                            std::to_string(record.firstSector + record.sectorCount),
                            sizeCell(partitionSizeRow(record.sectorCount))});
        }
        // The whole disk stands last, as a range that can always be searched, even without a
        // partition table. It appears in the table but is not added to the JSON array.
        rows.push_back({"-", std::string(completeDiskLabel), "-", "0",
                        std::to_string(layout.totalSectors),
                        sizeCell(partitionSizeRow(layout.totalSectors))});
        printRowsAligned(rows);
    }
    // The image was opened but is read short of what it says, so the partitions listed above may
    // reach past the part that can be read.
    if (disk.limit) {
        std::cerr << "kelvane: note: " << imageLimitText(*disk.limit, disk.format) << '\n';
    }
    printPartitionNotes(layout);
    // The search for boot records is bounded. This note tells the user that the list of file
    // systems without a table may be incomplete.
    if (withoutTable.boundReached) {
        std::cerr << "kelvane: note: the search for file systems without a table stopped after "
                  << maxBootRecordPlaces << " places\n";
    }
    return 0;
}

} // namespace kelvane::cli
