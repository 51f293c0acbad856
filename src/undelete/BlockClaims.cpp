/*
 * Counts the allocated blocks under a range of disk sectors, leaving out those of live message
 * files. The constructor opens the file systems and walks each live message file's blocks into the
 * set of its volume. claimedBlocks then turns the disk sectors into block numbers of each volume
 * they touch and asks the file system for each block's state. One volume index serves the found
 * files, the opened systems and the sets, so all three must number volumes alike.
 */
#include "undelete/BlockClaims.h"

#include "undelete/StoreFileWalk.h"
#include "undelete/TskDisk.h"
#include "undelete/TskFileHandle.h"

#include <algorithm>
#include <tsk/libtsk.h>

namespace kelvane {

namespace {

TSK_WALK_RET_ENUM collectBlock(TSK_FS_FILE*, TSK_OFF_T, TSK_DADDR_T address, char*, size_t,
                               TSK_FS_BLOCK_FLAG_ENUM, void* blocks) {
    static_cast<std::set<std::uint64_t>*>(blocks)->insert(address);
    return TSK_WALK_CONT;
}

} // namespace

BlockClaims::BlockClaims(SectorReader& reader, std::string devicePath, SectorRange range,
                         const std::vector<FoundFile>& files)
    : disk(std::make_unique<TskDisk>(reader, std::move(devicePath), range)),
      systems(std::make_unique<OpenFileSystems>(*disk)) {
    storeBlocks.resize(systems->volumes().size());
    for (const FoundFile& file : files) {
        if (file.deleted || file.kind != StoreFileKind::MessageFile ||
            file.volume >= storeBlocks.size()) {
            continue;
        }
        const TskFileHandle handle(
            tsk_fs_file_open_meta(systems->fileSystem(file.volume), nullptr, file.metaAddress));
        // A file that does not open adds nothing to the set, so its allocated blocks count as
        // claimed.
        if (handle) {
            tsk_fs_file_walk(handle.get(), TSK_FS_FILE_WALK_FLAG_AONLY, collectBlock,
                             &storeBlocks[file.volume]);
        }
        tsk_error_reset();
    }
}

BlockClaims::~BlockClaims() = default;

std::uint64_t BlockClaims::claimedBlocks(std::uint64_t firstSector,
                                         std::uint64_t sectorCount) const {
    std::uint64_t claimed = 0;
    const std::vector<FoundVolume>& volumes = systems->volumes();
    for (std::size_t v = 0; v < volumes.size(); ++v) {
        const FoundVolume& volume = volumes[v];
        TSK_FS_INFO* system = systems->fileSystem(v);
        const std::uint64_t from = std::max(firstSector, volume.firstSector);
        const std::uint64_t to =
            std::min(firstSector + sectorCount, volume.firstSector + volume.sectorCount);
        // A block smaller than a sector would make sectorsPerBlock zero and the divisions below
        // invalid.
        if (from >= to || system->block_size < sectorSize) {
            continue;
        }
        const std::uint64_t sectorsPerBlock = system->block_size / sectorSize;
        const std::uint64_t firstBlock = (from - volume.firstSector) / sectorsPerBlock;
        // `to` is exclusive, hence the -1; a block touched only in part counts whole. With 8
        // sectors per block and a volume at sector 2048, sectors [2060, 2070) give blocks 12 / 8 =
        // 1 to 21 / 8 = 2.
        const std::uint64_t lastBlock = (to - 1 - volume.firstSector) / sectorsPerBlock;
        for (std::uint64_t block = firstBlock; block <= lastBlock; ++block) {
            if (block < system->first_block || block > system->last_block) {
                continue;
            }
            const int flags = static_cast<int>(system->block_getflags(system, block));
            if (flags > 0 && (flags & TSK_FS_BLOCK_FLAG_ALLOC) != 0 &&
                !storeBlocks[v].contains(block)) {
                ++claimed;
            }
        }
        tsk_error_reset();
    }
    return claimed;
}

} // namespace kelvane
