#include "undelete/FileRecovery.h"

#include "disk/SectorReader.h"
#include "undelete/CopyExtent.h"
#include "undelete/TskFileHandle.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <tsk/libtsk.h>
#include <vector>

namespace kelvane {

namespace {

constexpr std::size_t pieceBytes = 1 << 20;

std::string libraryError() {
    const char* text = tsk_error_get();
    std::string reason = text != nullptr && *text != '\0' ? text : "no reason given";
    tsk_error_reset();
    return reason;
}

// True when the data attribute's run list maps every block (none still to be found). Where
// `gapsAreHoles`, a gap between its runs is a hole of the file, read as zeros, not a loss.
bool everyRunMapped(const TSK_FS_ATTR* attribute, bool gapsAreHoles) {
    if ((attribute->flags & TSK_FS_ATTR_NONRES) == 0 || gapsAreHoles) {
        return true;
    }
    for (const TSK_FS_ATTR_RUN* run = attribute->nrd.run; run != nullptr; run = run->next) {
        if ((run->flags & TSK_FS_ATTR_RUN_FLAG_FILLER) != 0) {
            return false;
        }
    }
    return true;
}

// libtsk fills a gap in a run list with a filler run. An ext file's extents leave out its
// holes (blocks of zeros never written, or written as holes by the tool that made the volume),
// so in a live ext file such a gap is a hole and its zeros are the file's own. Elsewhere a gap
// is a part of the run list libtsk did not get (an NTFS attribute list entry lost); and a
// deleted file's extents are no longer its file system's word.
bool gapsAreHoles(const TSK_FS_INFO* system, const FoundFile& file) {
    return !file.deleted && TSK_FS_TYPE_ISEXT(system->ftype);
}

// The content's runs as libtsk maps them, in bytes of the file.
std::vector<ContentRun> contentRuns(const TSK_FS_ATTR* attribute, std::uint64_t blockSize) {
    std::vector<ContentRun> runs;
    for (const TSK_FS_ATTR_RUN* run = attribute->nrd.run; run != nullptr; run = run->next) {
        const bool mapped =
            (run->flags & (TSK_FS_ATTR_RUN_FLAG_FILLER | TSK_FS_ATTR_RUN_FLAG_SPARSE)) == 0;
        // A crafted run list may give offsets whose byte value overflows: such runs are not
        // the file's.
        if (run->offset > UINT64_MAX / blockSize || run->len > UINT64_MAX / blockSize) {
            continue;
        }
        runs.push_back({run->offset * blockSize, run->len * blockSize, mapped});
    }
    std::sort(runs.begin(), runs.end(),
              [](const ContentRun& a, const ContentRun& b) { return a.fileOffset < b.fileOffset; });
    return runs;
}

FileProblem cutProblem(const CopyPlan& plan, std::uint64_t claimedSize) {
    const auto problem = [&](FileProblemKind kind) {
        return FileProblem{kind, 0, plan.mappedBytes, claimedSize, plan.copyBytes, {}};
    };
    switch (plan.cut) {
    case CopyCut::None:
        return {};
    case CopyCut::BeyondKind:
        return problem(FileProblemKind::SizeBeyondKind);
    case CopyCut::BeyondVolume:
        return problem(FileProblemKind::SizeBeyondVolume);
    case CopyCut::UnmappedTail:
    case CopyCut::TooMuchUnmapped:
        return problem(FileProblemKind::SizeUnmapped);
    }
    return {};
}

// Where a file's content lies, block by block, and how many of its blocks are allocated.
struct BlockMap {
    std::vector<TSK_DADDR_T> blocks;
    std::vector<std::uint64_t> fileOffsets; // of each block, in bytes of the file
    std::vector<bool> allocatedBlocks;
    std::uint64_t allocated = 0;
};

TSK_WALK_RET_ENUM mapBlock(TSK_FS_FILE*, TSK_OFF_T offset, TSK_DADDR_T address, char*, size_t,
                           TSK_FS_BLOCK_FLAG_ENUM flags, void* data) {
    auto& map = *static_cast<BlockMap*>(data);
    if ((flags & TSK_FS_BLOCK_FLAG_SPARSE) != 0) {
        return TSK_WALK_CONT;
    }
    const bool allocated = (flags & TSK_FS_BLOCK_FLAG_ALLOC) != 0;
    map.blocks.push_back(address);
    map.fileOffsets.push_back(static_cast<std::uint64_t>(std::max<TSK_OFF_T>(offset, 0)));
    map.allocatedBlocks.push_back(allocated);
    map.allocated += allocated ? 1 : 0;
    return TSK_WALK_CONT;
}

BlockMap mapBlocks(TSK_FS_FILE* file) {
    BlockMap map;
    tsk_fs_file_walk(file, TSK_FS_FILE_WALK_FLAG_AONLY, mapBlock, &map);
    tsk_error_reset();
    return map;
}

// The disk's unreadable sectors that lie in the file's blocks, ascending.
std::vector<std::uint64_t> unreadableSectorsOf(const BlockMap& map, const TSK_FS_INFO* system,
                                               std::uint64_t volumeFirstSector,
                                               const std::set<std::uint64_t>& unreadable) {
    std::set<std::uint64_t> found;
    const std::uint64_t sectorsPerBlock = std::max<std::uint64_t>(system->block_size / 512, 1);
    for (const TSK_DADDR_T block : map.blocks) {
        const std::uint64_t first = volumeFirstSector + block * sectorsPerBlock;
        for (auto sector = unreadable.lower_bound(first);
             sector != unreadable.end() && *sector < first + sectorsPerBlock; ++sector) {
            found.insert(*sector);
        }
    }
    return {found.begin(), found.end()};
}

// The bytes of a copy that are not the file's own: for a deleted file, the blocks another file
// holds now; for any, the sectors that could not be read (the rest of their block was read).
// Ascending.
std::vector<BadBytes> badBytesOf(const BlockMap& map, const TSK_FS_INFO* system,
                                 std::uint64_t volumeFirstSector, bool deleted,
                                 const std::vector<std::uint64_t>& unreadableSectors) {
    const std::uint64_t blockSize = std::max<std::uint64_t>(system->block_size, 1);
    const std::uint64_t sectorsPerBlock = std::max<std::uint64_t>(blockSize / sectorSize, 1);
    std::vector<BadBytes> bad;
    const auto add = [&bad](std::uint64_t first, std::uint64_t count, BadBytesKind kind) {
        bad.push_back({{first, first + std::min(count, UINT64_MAX - first)}, kind});
    };
    for (std::size_t i = 0; i < map.blocks.size(); ++i) {
        const std::uint64_t offset = map.fileOffsets[i];
        if (deleted && map.allocatedBlocks[i]) {
            add(offset, blockSize, BadBytesKind::TakenBlock);
        }
        const std::uint64_t first = volumeFirstSector + map.blocks[i] * sectorsPerBlock;
        for (auto sector =
                 std::lower_bound(unreadableSectors.begin(), unreadableSectors.end(), first);
             sector != unreadableSectors.end() && *sector < first + sectorsPerBlock; ++sector) {
            add(offset + (*sector - first) * sectorSize, sectorSize,
                BadBytesKind::UnreadableSector);
        }
    }
    std::sort(bad.begin(), bad.end(), [](const BadBytes& a, const BadBytes& b) {
        return a.bytes.first != b.bytes.first ? a.bytes.first < b.bytes.first : a.kind < b.kind;
    });
    // Neighbours of one kind become one range: a run of bad sectors is kept as one.
    std::vector<BadBytes> merged;
    std::array<std::optional<std::size_t>, 2> lastOfKind; // in `merged`
    for (const BadBytes& range : bad) {
        std::optional<std::size_t>& last = lastOfKind.at(static_cast<std::size_t>(range.kind));
        if (last && range.bytes.first <= merged[*last].bytes.end) {
            merged[*last].bytes.end = std::max(merged[*last].bytes.end, range.bytes.end);
        } else {
            last = merged.size();
            merged.push_back(range);
        }
    }
    return merged;
}

// The bytes of a copy that are not the file's own, whatever the reason: merged and ascending.
std::vector<CopyBytes> doubtfulBytesOf(const std::vector<BadBytes>& bad) {
    std::vector<CopyBytes> doubtful;
    for (const BadBytes& range : bad) {
        if (!doubtful.empty() && range.bytes.first <= doubtful.back().end) {
            doubtful.back().end = std::max(doubtful.back().end, range.bytes.end);
        } else {
            doubtful.push_back(range.bytes);
        }
    }
    return doubtful;
}

} // namespace

CopyOutcome recoverFoundFile(TSK_FS_INFO* fileSystem, std::uint64_t volumeFirstSector,
                             TskDisk& disk, FoundFile& file, const OutputFolder& folder,
                             const std::string& name, std::optional<std::uint64_t> kindLimit,
                             RunControl* control,
                             const std::function<void(std::uint64_t)>& copied) {
    const TskFileHandle handle(tsk_fs_file_open_meta(fileSystem, nullptr, file.metaAddress));
    if (!handle || handle->meta == nullptr) {
        file.state = FileState::NotRecovered;
        file.problem = {FileProblemKind::RecordUnreadable, 0, 0, 0, 0, libraryError()};
        return CopyOutcome::Done;
    }
    FileProblem damage;
    const TSK_FS_ATTR* attribute = file.size > 0 ? tsk_fs_file_attr_get(handle.get()) : nullptr;
    tsk_error_reset();
    if (file.size > 0 && attribute == nullptr) {
        file.state = FileState::NotRecovered;
        file.problem = {FileProblemKind::NoContent, 0, 0, 0, 0, {}};
        return CopyOutcome::Done;
    }
    // A resident attribute lives in the file's own record: no block of it can be taken.
    const bool inBlocks = attribute != nullptr && (attribute->flags & TSK_FS_ATTR_NONRES) != 0;
    const std::uint64_t blockSize = std::max<std::uint64_t>(fileSystem->block_size, 1);
    // Judged before anything is written: a forged size must not fill the output disk.
    const std::vector<ContentRun> runs =
        inBlocks ? contentRuns(attribute, blockSize) : std::vector<ContentRun>{};
    const CopyPlan plan =
        planCopy(file.size, runs, !inBlocks,
                 static_cast<std::uint64_t>(fileSystem->block_count) * blockSize, kindLimit);
    damage = cutProblem(plan, file.size);
    const bool holes = gapsAreHoles(fileSystem, file);
    if (damage.isNone() && attribute != nullptr && !everyRunMapped(attribute, holes)) {
        damage = {FileProblemKind::PartlyUnmapped, 0, 0, 0, 0, {}};
    }
    // A chain of blocks that stops before the size (a FAT chain that meets a free or an
    // impossible cluster) leaves libtsk with nothing more to read and no error to give.
    const std::uint64_t blocksEnd = inBlocks ? runListEnd(runs) : file.size;
    if (damage.isNone() && blocksEnd < plan.copyBytes) {
        damage = {FileProblemKind::ChainEndsEarly, 0, blocksEnd, file.size, 0, {}};
    }
    const BlockMap blocks = inBlocks ? mapBlocks(handle.get()) : BlockMap{};
    if (file.deleted && damage.isNone() && blocks.allocated > 0) {
        damage = {FileProblemKind::BlocksTaken, 0, blocks.allocated, 0, 0, {}};
    }

    std::string failure;
    std::optional<OutputFile> output = folder.createFile(name, &failure, ExistingTarget::Keep);
    if (!output) {
        file.state = FileState::NotRecovered;
        file.problem = {FileProblemKind::OutputRefused, 0, 0, 0, 0, failure};
        return CopyOutcome::OutputFailed;
    }
    std::vector<char> piece(
        static_cast<std::size_t>(std::min<std::uint64_t>(plan.copyBytes, pieceBytes)));
    std::uint64_t offset = 0;
    bool readShort = false;
    while (offset < plan.copyBytes) {
        if (control != nullptr && !control->checkpoint()) {
            return CopyOutcome::Stopped; // the copy is dropped: nothing half-written stays
        }
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(plan.copyBytes - offset, piece.size()));
        const ssize_t read = tsk_fs_file_read(handle.get(), static_cast<TSK_OFF_T>(offset),
                                              piece.data(), wanted, TSK_FS_FILE_READ_FLAG_NONE);
        if (read <= 0) {
            readShort = true;
            const char* reason = tsk_error_get();
            const bool libraryGaveReason = reason != nullptr && *reason != '\0';
            if (libraryGaveReason || damage.kind != FileProblemKind::ChainEndsEarly) {
                damage = {FileProblemKind::ShortRead, 0, offset, file.size, 0, libraryError()};
            }
            break;
        }
        if (!output->write(std::string_view(piece.data(), static_cast<std::size_t>(read)))) {
            break; // the commit names the error
        }
        offset += static_cast<std::uint64_t>(read);
        if (copied) {
            copied(static_cast<std::uint64_t>(read));
        }
    }
    // A stop during the last read may have left sectors unasked (read as zeros nobody named):
    // such a copy is dropped like one stopped between reads.
    if (control != nullptr && control->isStopRequested()) {
        return CopyOutcome::Stopped;
    }
    if (!output->commit(&failure)) {
        file.state = FileState::NotRecovered;
        file.problem = {FileProblemKind::OutputRefused, 0, 0, 0, 0, failure};
        return CopyOutcome::OutputFailed;
    }
    // Sectors are accounted to the file by where its blocks lie, not by when they were read:
    // libtsk reads ahead, so a neighbour's bad sector may be met while reading this file.
    file.unreadableSectors =
        unreadableSectorsOf(blocks, fileSystem, volumeFirstSector, disk.unreadableSectors());
    if (damage.isNone() && !file.unreadableSectors.empty()) {
        damage = {FileProblemKind::UnreadableSectors, 0, file.unreadableSectors.size(), 0, 0, {}};
    }
    file.outputPath = output->target();
    file.bytesWritten = offset;
    // Every byte written is the file's own, as far as the disk can tell: a copy cut to what
    // its blocks hold still is (zeros past them prove nothing and are judged by the format's
    // checks), one with a borrowed, guessed or unreadable block is not.
    file.bytesTrusted = (damage.isNone() || isCutProblem(damage.kind)) && !readShort &&
                        !(file.deleted && blocks.allocated > 0) &&
                        (attribute == nullptr || everyRunMapped(attribute, holes)) &&
                        file.unreadableSectors.empty();
    file.badBytes =
        badBytesOf(blocks, fileSystem, volumeFirstSector, file.deleted, file.unreadableSectors);
    file.blockBytes = blockSize;
    // FAT and ext forget a deleted file's blocks: the list libtsk gives then is its guess,
    // and no part of such a copy is proven by where its blocks lie.
    const bool runListKept = !file.deleted || TSK_FS_TYPE_ISNTFS(fileSystem->ftype);
    if (runListKept && !readShort && (attribute == nullptr || everyRunMapped(attribute, holes))) {
        file.doubtfulBytes = doubtfulBytesOf(file.badBytes);
    }
    file.state = damage.isNone() ? FileState::Intact : FileState::Damaged;
    file.problem = damage;
    return CopyOutcome::Done;
}

} // namespace kelvane
