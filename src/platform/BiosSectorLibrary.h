// The BIOS sector-access library of the 9x family and its export ReadSect32. No such library
// exists on Linux; the interface lets tests supply one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kelvane {

// ReadSect32(drive, 0, 0, 1, sectorCount, destination, low 32 bits of the first sector, 1):
// nonzero when the sectors were read.
using ReadSect32Function = std::function<std::uint32_t(
    std::uint32_t biosDrive, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t sectorCount,
    std::byte* destination, std::uint32_t firstSector, std::uint32_t)>;

class BiosSectorLibrary {
public:
    enum class LoadResult { Loaded, LibraryMissing, ExportMissing };
    virtual ~BiosSectorLibrary() = default;
    // Loads the library by its plain name and looks up ReadSect32; fills `readSect32` only
    // when both were found.
    virtual LoadResult load(ReadSect32Function& readSect32) = 0;
};

// The Linux stand-in: the library is never found.
class MissingBiosSectorLibrary final : public BiosSectorLibrary {
public:
    LoadResult load(ReadSect32Function&) override { return LoadResult::LibraryMissing; }
};

} // namespace kelvane
