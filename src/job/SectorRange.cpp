/*
 * Refuses a range that is too short or runs past the disk, giving the message to show.
 */
#include "job/SectorRange.h"

namespace kelvane {

std::optional<std::string> checkSectorRange(SectorRange range, std::uint64_t diskSectors) {
    // The first test keeps the unsigned subtraction from wrapping. Range 5 to 6 is refused, 5 to 7
    // passes.
    if (range.limitSector <= range.firstSector || range.limitSector - range.firstSector < 2) {
        return "End sector should be bigger than start sector";
    }
    if (range.limitSector > diskSectors) {
        return "End sector " + std::to_string(range.limitSector) +
               " lies past the end of the disk (" + std::to_string(diskSectors) + " sectors)";
    }
    return std::nullopt;
}

} // namespace kelvane
