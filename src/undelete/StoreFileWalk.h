// Finds IncrediMail files through the file systems of a disk: libtsk looks for a volume system
// (a partition table) and opens the file system of every partition, or one file system over
// the whole range when there is no table. Every directory is walked, allocated and deleted
// entries alike, for "*.imh", "*.imm" and "*.imb" (any letter case) and the files of an
// "Attachments" folder beside a mailbox.
#pragma once

#include "job/RunControl.h"
#include "undelete/FoundFile.h"
#include "undelete/TskDisk.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TSK_FS_INFO;
struct TSK_VS_INFO;

namespace kelvane {

// The file systems libtsk opened on a disk, kept open while their files are read.
class OpenFileSystems {
public:
    explicit OpenFileSystems(TskDisk& disk);
    ~OpenFileSystems();
    OpenFileSystems(const OpenFileSystems&) = delete;
    OpenFileSystems& operator=(const OpenFileSystems&) = delete;

    const std::vector<FoundVolume>& volumes() const { return found; }
    TSK_FS_INFO* fileSystem(std::size_t volume) const { return systems.at(volume); }

private:
    void openFileSystemAt(std::uint64_t firstSector, std::uint64_t sectorCount);

    TskDisk& disk;
    TSK_VS_INFO* volumeSystem = nullptr;
    std::vector<FoundVolume> found;
    std::vector<TSK_FS_INFO*> systems;
};

// A log SQLite keeps beside a store's database ("Containers.db-wal"): never copied or read,
// only named with its database.
struct FoundDatabaseLog {
    std::size_t volume = 0;
    std::string path; // in its file system, levels joined by '/'
    bool deleted = false;
    std::uint64_t size = 0;
};

// The store's files on every open file system, in the order the walk met them. The walk ends
// early, with what it found so far, when `control` asks to stop; `found` is told each find.
// The databases' logs go to `logs`, when given.
std::vector<FoundFile> findStoreFiles(const OpenFileSystems& systems, RunControl* control,
                                      const std::function<void(const FoundFile&)>& found = {},
                                      std::vector<FoundDatabaseLog>* logs = nullptr);

} // namespace kelvane
