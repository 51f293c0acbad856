#include "undelete/StoreFileWalk.h"

#include "disk/BootRecordScan.h"
#include "repair/StoreRepair.h"
#include "undelete/BootRecordHints.h"
#include "undelete/RecoveredNames.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string_view>
#include <tsk/libtsk.h>
#include <tuple>

namespace kelvane {

namespace {

bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() &&
           std::equal(ending.begin(), ending.end(), text.end() - ending.size(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && endsWithIgnoringCase(a, b);
}

std::optional<StoreFileKind> kindByName(std::string_view name) {
    if (endsWithIgnoringCase(name, ".imh")) {
        return StoreFileKind::MailIndex;
    }
    if (endsWithIgnoringCase(name, ".imm")) {
        return StoreFileKind::MessageFile;
    }
    if (endsWithIgnoringCase(name, ".imb")) {
        return StoreFileKind::AddressBook;
    }
    for (const std::string_view database : storeDatabaseNames) {
        if (equalsIgnoringCase(name, database)) {
            return StoreFileKind::StoreDatabase;
        }
    }
    return std::nullopt;
}

bool isDatabaseLog(std::string_view name) {
    for (const std::string_view database : storeDatabaseNames) {
        for (const std::string_view ending : databaseLogEndings) {
            if (name.size() == database.size() + ending.size() &&
                equalsIgnoringCase(name.substr(0, database.size()), database) &&
                equalsIgnoringCase(name.substr(database.size()), ending)) {
                return true;
            }
        }
    }
    return false;
}

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A mail's own file sits in "Messages/<Location>/<HeaderID>/". FAT gives a deleted entry
// without a long name its first character no more, so there "_sg.iml" is one too.
bool isOwnMessage(std::string_view folder, std::string_view name, bool deleted) {
    // The name first: most files of a volume are no mail's, and their folders need no look.
    const bool named = equalsIgnoringCase(name, ownMessageFileName) ||
                       (deleted && name.size() == ownMessageFileName.size() &&
                        endsWithIgnoringCase(name, ownMessageFileName.substr(1)));
    if (!named) {
        return false;
    }
    const std::vector<std::string_view> levels = pathLevels(folder);
    return levels.size() >= 3 && equalsIgnoringCase(levels[levels.size() - 3], ownMessagesFolder) &&
           isDigits(levels[levels.size() - 2]) && isDigits(levels.back());
}

// The last level of a path libtsk gives as "a/b/" (or "" at the root).
std::string_view lastLevel(std::string_view folder) {
    while (!folder.empty() && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    const std::size_t slash = folder.rfind('/');
    return slash == std::string_view::npos ? folder : folder.substr(slash + 1);
}

std::string_view parentOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// libtsk's walk goes no deeper than 128 levels below where it starts and says nothing of what
// lies below. Every folder at a multiple of this depth is walked again as a start of its own,
// so the walks overlap and no level is left out; files met twice are kept once.
constexpr std::size_t restartEveryLevels = 100;
// A crafted file system may nest folders without end, or loop: the walks stop here.
constexpr std::size_t maxRestartedWalks = 4096;

struct DeepFolder {
    TSK_INUM_T address = 0;
    std::string path; // from the volume's root, ending in '/'
};

std::size_t levelsOf(std::string_view folder) {
    return static_cast<std::size_t>(std::count(folder.begin(), folder.end(), '/'));
}

struct MetNames {
    std::set<std::string> paths;
    std::size_t liveNames = 0;
};

struct WalkState {
    std::size_t volume = 0;
    std::string prefix; // the start folder's path from the root: "" or "a/b/"
    std::vector<DeepFolder>* deepFolders = nullptr;
    RunControl* control = nullptr;
    const std::function<void(const FoundFile&)>* found = nullptr;
    std::vector<FoundFile>* files = nullptr;
    std::vector<FoundDatabaseLog>* logs = nullptr;
    // A file met twice (again through another listing, or round a directory loop of a damaged
    // FAT, where every lap gives it a longer path) counts once; one with several names (hard
    // links) counts once for each name, so that each folder that holds it gets its copy.
    std::map<std::uint64_t, MetNames> seen; // by metadata address
};

// Whether `path` is a name of the file at `address` to keep: the first met, or another live
// name of a file whose record counts several (hard links), up to that count. FAT counts one
// name for each file, so a loop's laps are never taken for names of their own.
bool keepName(WalkState& state, std::uint64_t address, const std::string& path,
              const TSK_FS_FILE& file, bool deleted) {
    MetNames& met = state.seen[address];
    const bool first = met.paths.empty();
    const std::size_t links = file.meta != nullptr ? file.meta->nlink : 0;
    if (!first && (deleted || links < 2 || met.liveNames >= links || met.paths.contains(path))) {
        return false;
    }
    met.paths.insert(path);
    met.liveNames += deleted ? 0 : 1;
    return true;
}

TSK_WALK_RET_ENUM visit(TSK_FS_FILE* file, const char* folder, void* data) {
    auto& state = *static_cast<WalkState*>(data);
    if (state.control != nullptr && state.control->isStopRequested()) {
        return TSK_WALK_STOP;
    }
    if (file->name == nullptr || file->name->name == nullptr) {
        return TSK_WALK_CONT;
    }
    if (file->name->type == TSK_FS_NAME_TYPE_DIR || file->name->type == TSK_FS_NAME_TYPE_VIRT_DIR) {
        const std::string_view name = file->name->name;
        const std::string path = state.prefix + folder + std::string(name) + "/";
        if (name != "." && name != ".." && levelsOf(path) % restartEveryLevels == 0) {
            state.deepFolders->push_back({file->name->meta_addr, path});
        }
        return TSK_WALK_CONT;
    }
    const std::string_view name = file->name->name;
    const bool deleted =
        (file->name->flags & TSK_FS_NAME_FLAG_UNALLOC) != 0 ||
        (file->meta != nullptr && (file->meta->flags & TSK_FS_META_FLAG_UNALLOC) != 0);
    const std::string path = state.prefix + std::string(folder);
    std::optional<StoreFileKind> kind = kindByName(name);
    if (!kind && isOwnMessage(path, name, deleted)) {
        kind = StoreFileKind::OwnMessage;
    }
    if (!kind && equalsIgnoringCase(lastLevel(folder), "Attachments")) {
        kind = StoreFileKind::Attachment;
    }
    const std::uint64_t size = file->meta != nullptr && file->meta->size > 0
                                   ? static_cast<std::uint64_t>(file->meta->size)
                                   : 0;
    if (!kind && state.logs != nullptr && isDatabaseLog(name) &&
        keepName(state, file->name->meta_addr, path + std::string(name), *file, deleted)) {
        state.logs->push_back({state.volume, path + std::string(name), deleted, size});
    }
    if (!kind) {
        return TSK_WALK_CONT;
    }
    FoundFile found;
    found.volume = state.volume;
    found.path = path + std::string(name);
    found.kind = *kind;
    found.metaAddress = file->name->meta_addr;
    found.deleted = deleted;
    found.size = size;
    if (!keepName(state, found.metaAddress, found.path, *file, deleted)) {
        return TSK_WALK_CONT;
    }
    if (*state.found) {
        (*state.found)(found);
    }
    state.files->push_back(std::move(found));
    return TSK_WALK_CONT;
}

TSK_FS_TYPE_ENUM tskTypeOf(FileSystemHint hint) {
    switch (hint) {
    case FileSystemHint::Ext:
        return TSK_FS_TYPE_EXT_DETECT;
    case FileSystemHint::Ntfs:
        return TSK_FS_TYPE_NTFS_DETECT;
    case FileSystemHint::ExFat:
        return TSK_FS_TYPE_EXFAT;
    case FileSystemHint::Hfs:
        return TSK_FS_TYPE_HFS_DETECT;
    case FileSystemHint::Fat:
        return TSK_FS_TYPE_FAT_DETECT;
    }
    return TSK_FS_TYPE_DETECT;
}

// The folder of an IncrediMail 2 store that holds this own message file:
// "<store>/Messages/<Location>/<HeaderID>/msg.iml".
std::string_view ownMessageStore(std::string_view path) {
    return parentOf(parentOf(parentOf(parentOf(path))));
}

// Attachments count only in an "Attachments" folder that sits beside a mailbox, or beside a
// mail's own file, found too; a mail's own file only in a store whose database was found.
void dropStrayFiles(std::vector<FoundFile>& files) {
    std::set<std::tuple<std::size_t, std::string>> databaseFolders;
    for (const FoundFile& file : files) {
        if (file.kind == StoreFileKind::StoreDatabase) {
            databaseFolders.emplace(file.volume, withoutLetterCase(parentOf(file.path)));
        }
    }
    std::erase_if(files, [&](const FoundFile& file) {
        return file.kind == StoreFileKind::OwnMessage &&
               !databaseFolders.contains(
                   {file.volume, withoutLetterCase(ownMessageStore(file.path))});
    });
    std::set<std::tuple<std::size_t, std::string>> mailFolders;
    for (const FoundFile& file : files) {
        if (file.kind == StoreFileKind::MailIndex || file.kind == StoreFileKind::MessageFile ||
            file.kind == StoreFileKind::OwnMessage) {
            mailFolders.emplace(file.volume, withoutLetterCase(parentOf(file.path)));
        }
    }
    std::erase_if(files, [&](const FoundFile& file) {
        return file.kind == StoreFileKind::Attachment &&
               !mailFolders.contains(
                   {file.volume, withoutLetterCase(parentOf(parentOf(file.path)))});
    });
}

} // namespace

OpenFileSystems::OpenFileSystems(TskDisk& disk) : disk(disk) {
    volumeSystem = tsk_vs_open(disk.image(), 0, TSK_VS_TYPE_DETECT);
    if (volumeSystem != nullptr) {
        for (TSK_PNUM_T index = 0; index < volumeSystem->part_count; ++index) {
            const TSK_VS_PART_INFO* part = tsk_vs_part_get(volumeSystem, index);
            if (part != nullptr && (part->flags & TSK_VS_PART_FLAG_ALLOC) != 0) {
                openFileSystemAt(part->start, part->len);
            }
        }
    }
    // No table, or a table whose partitions hold nothing libtsk reads: the range itself may
    // hold a file system (a partition chosen on its own, or a disk formatted without a table).
    std::vector<SectorRange> taken;
    if (volumeSystem != nullptr) {
        for (TSK_PNUM_T index = 0; index < volumeSystem->part_count; ++index) {
            const TSK_VS_PART_INFO* part = tsk_vs_part_get(volumeSystem, index);
            if (part != nullptr && (part->flags & TSK_VS_PART_FLAG_ALLOC) != 0) {
                taken.push_back({part->start, part->start + part->len});
            }
        }
    }
    if (systems.empty()) {
        tsk_error_reset();
        openFileSystemAt(0, disk.range().sectorCount());
        if (!systems.empty()) {
            taken.push_back({0, disk.range().sectorCount()});
        }
    }
    // A table that is gone, or space it leaves free: file systems are found by their own boot
    // records there.
    const auto readSector = [&disk](std::uint64_t sector, std::span<std::byte, sectorSize> buffer) {
        disk.readBytes(sector * sectorSize, reinterpret_cast<char*>(buffer.data()), buffer.size());
    };
    const BootRecordScan scan =
        scanForBootRecords(readSector, uncoveredRanges(taken, disk.range().sectorCount()));
    for (const FoundBootRecord& record : scan.found) {
        tsk_error_reset();
        const std::uint64_t room = disk.range().sectorCount() - record.firstSector;
        openFileSystemAt(record.firstSector,
                         record.sectorCount != 0 ? std::min(record.sectorCount, room) : room);
        if (!found.empty() &&
            found.back().firstSector == disk.range().firstSector + record.firstSector) {
            found.back().withoutTable = true;
        }
    }
    tsk_error_reset();
}

OpenFileSystems::~OpenFileSystems() {
    for (TSK_FS_INFO* system : systems) {
        tsk_fs_close(system);
    }
    if (volumeSystem != nullptr) {
        tsk_vs_close(volumeSystem);
    }
}

void OpenFileSystems::openFileSystemAt(std::uint64_t firstSector, std::uint64_t sectorCount) {
    const auto byteOffset = static_cast<TSK_OFF_T>(firstSector * disk.image()->sector_size);
    TSK_FS_INFO* system = tsk_fs_open_img(disk.image(), byteOffset, TSK_FS_TYPE_DETECT);
    if (system == nullptr) {
        // libtsk gives up when two of its readers accept the volume: try the ones its first
        // bytes point to, one at a time.
        tsk_error_reset();
        std::vector<std::byte> first(hintBytes);
        const ssize_t read = tsk_img_read(disk.image(), byteOffset,
                                          reinterpret_cast<char*>(first.data()), first.size());
        first.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
        for (const FileSystemHint hint : fileSystemHints(first)) {
            system = tsk_fs_open_img(disk.image(), byteOffset, tskTypeOf(hint));
            tsk_error_reset();
            if (system != nullptr) {
                break;
            }
        }
    }
    if (system == nullptr) {
        return;
    }
    FoundVolume volume;
    volume.firstSector = disk.range().firstSector + firstSector;
    // The volume is the file system: as large as it says, within the room it was found in (a
    // disk without a table may be larger than the file system on it).
    const std::uint64_t systemSectors =
        static_cast<std::uint64_t>(system->block_count) * system->block_size / sectorSize;
    volume.sectorCount = systemSectors != 0 ? std::min(sectorCount, systemSectors) : sectorCount;
    volume.fileSystem = tsk_fs_type_toname(system->ftype);
    volume.folderName = volume.fileSystem + "-at-sector-" + std::to_string(volume.firstSector);
    found.push_back(std::move(volume));
    systems.push_back(system);
}

std::vector<FoundFile> findStoreFiles(const OpenFileSystems& systems, RunControl* control,
                                      const std::function<void(const FoundFile&)>& found,
                                      std::vector<FoundDatabaseLog>* logs) {
    std::vector<FoundFile> files;
    for (std::size_t volume = 0; volume < systems.volumes().size(); ++volume) {
        if (control != nullptr && !control->checkpoint()) {
            break;
        }
        std::vector<DeepFolder> deepFolders;
        WalkState state;
        state.volume = volume;
        state.deepFolders = &deepFolders;
        state.control = control;
        state.found = &found;
        state.files = &files;
        state.logs = logs;
        TSK_FS_INFO* system = systems.fileSystem(volume);
        // Files no directory names any more are found on NTFS, ext and HFS+ from their record
        // tables; on FAT only by reading every cluster, which would cost as much as the raw
        // search, so there the walk stays with what the directories (deleted ones included) name.
        int flags = TSK_FS_DIR_WALK_FLAG_ALLOC | TSK_FS_DIR_WALK_FLAG_UNALLOC |
                    TSK_FS_DIR_WALK_FLAG_RECURSE;
        if (TSK_FS_TYPE_ISFAT(system->ftype)) { // exFAT included
            flags |= TSK_FS_DIR_WALK_FLAG_NOORPHAN;
        }
        // A walk that meets a broken directory keeps what it found before it.
        tsk_fs_dir_walk(system, system->root_inum, static_cast<TSK_FS_DIR_WALK_FLAG_ENUM>(flags),
                        visit, &state);
        tsk_error_reset();
        // Orphans were listed by the first walk; the deeper ones walk folders only.
        flags |= TSK_FS_DIR_WALK_FLAG_NOORPHAN;
        std::set<TSK_INUM_T> restarted;
        for (std::size_t next = 0;
             next < deepFolders.size() && restarted.size() < maxRestartedWalks; ++next) {
            if (control != nullptr && control->isStopRequested()) {
                break;
            }
            const DeepFolder deep = deepFolders[next];
            if (!restarted.insert(deep.address).second) {
                continue; // met again through a loop
            }
            state.prefix = deep.path;
            tsk_fs_dir_walk(system, deep.address, static_cast<TSK_FS_DIR_WALK_FLAG_ENUM>(flags),
                            visit, &state);
            tsk_error_reset();
        }
    }
    dropStrayFiles(files);
    return files;
}

} // namespace kelvane
