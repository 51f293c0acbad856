/*
 * Passes a drive number out and an answer back through two files in one folder.
 */
#include "platform/GeoProbeExchange.h"

#include <fstream>

namespace kelvane {

void FolderGeoProbeExchange::writeRequest(std::uint8_t biosDrive) {
    std::ofstream request(folder / geoProbeRequestFileName, std::ios::binary | std::ios::trunc);
    request.put(static_cast<char>(biosDrive));
}

std::optional<std::vector<std::byte>> FolderGeoProbeExchange::readAnswer() {
    std::ifstream answer(folder / geoProbeAnswerFileName, std::ios::binary);
    if (!answer) {
        return std::nullopt;
    }
    std::vector<std::byte> bytes(geoProbeAnswerReadLimit);
    answer.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Cuts the buffer to what was read: 12 bytes in the file give 12, and an empty file gives an
    // empty vector rather than nothing.
    bytes.resize(static_cast<std::size_t>(answer.gcount()));
    return bytes;
}

void FolderGeoProbeExchange::deleteAnswer() {
    // Taking the error code keeps a failed removal from throwing.
    std::error_code error;
    std::filesystem::remove(folder / geoProbeAnswerFileName, error);
}

} // namespace kelvane
