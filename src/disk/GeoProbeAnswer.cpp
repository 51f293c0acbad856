#include "disk/GeoProbeAnswer.h"

namespace kelvane {

namespace {

constexpr std::size_t headsCountOffset = 0;
constexpr std::size_t gapAfterCount = 1;      // the byte after each count is not read
constexpr std::size_t gapAfterValue = 3;      // three bytes follow each value
constexpr std::size_t countedValueBytes = 2;  // of a value, only its first two bytes count
constexpr std::size_t composedValueBytes = 2; // what our helper writes

std::uint8_t answerByte(std::span<const std::byte> answer, std::size_t offset) {
    return offset < answer.size() ? std::to_integer<std::uint8_t>(answer[offset]) : 0;
}

// One value: its count byte at `countOffset`, its bytes after the unread one. Returns the
// offset of the next count byte.
std::size_t readField(std::span<const std::byte> answer, std::size_t countOffset,
                      std::uint32_t& value) {
    const std::size_t byteCount = answerByte(answer, countOffset);
    const std::size_t valueOffset = countOffset + 1 + gapAfterCount;
    value = 0;
    if (byteCount >= 1) {
        value = answerByte(answer, valueOffset);
    }
    if (byteCount >= countedValueBytes) {
        value += 256U * answerByte(answer, valueOffset + 1);
    }
    return valueOffset + byteCount + gapAfterValue;
}

void appendField(std::vector<std::byte>& answer, std::uint32_t value) {
    answer.push_back(std::byte{composedValueBytes});
    answer.push_back(std::byte{0});
    answer.push_back(static_cast<std::byte>(value & 0xFFU));
    answer.push_back(static_cast<std::byte>((value >> 8) & 0xFFU));
    answer.insert(answer.end(), gapAfterValue, std::byte{0});
}

} // namespace

GeoProbeGeometry parseGeoProbeAnswer(std::span<const std::byte> answer) {
    GeoProbeGeometry geometry;
    std::size_t next = readField(answer, headsCountOffset, geometry.heads);
    next = readField(answer, next, geometry.sectorsPerTrack);
    readField(answer, next, geometry.cylinders);
    return geometry;
}

std::vector<std::byte> composeGeoProbeAnswer(const GeoProbeGeometry& geometry) {
    std::vector<std::byte> answer;
    appendField(answer, geometry.heads);
    appendField(answer, geometry.sectorsPerTrack);
    appendField(answer, geometry.cylinders);
    return answer;
}

} // namespace kelvane
