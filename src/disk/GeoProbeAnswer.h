// The answer file of the geometry helper: three length-prefixed little-endian numbers, heads,
// sectors per track and cylinders, of which only the first two bytes of each count.
//
//   offset          size  content
//   0               1     h: byte count of the heads value
//   1               1     not read
//   2               h     heads
//   2 + h           3     not read
//   h + 5           1     s: byte count of the sectors-per-track value
//   h + 6           1     not read
//   h + 7           s     sectors per track
//   h + 7 + s       3     not read
//   h + s + 10      1     c: byte count of the cylinders value
//   h + s + 11      1     not read
//   h + s + 12      c     cylinders
//
// The file comes from another program: a short file is read as far as it goes and the bytes
// it lacks count as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvane {

struct GeoProbeGeometry {
    std::uint32_t heads = 0;
    std::uint32_t sectorsPerTrack = 0;
    std::uint32_t cylinders = 0;
};

GeoProbeGeometry parseGeoProbeAnswer(std::span<const std::byte> answer);

// The answer the helper writes: each value in two bytes (values above 65535 keep their low 16
// bits, which is all a reader of this layout takes).
std::vector<std::byte> composeGeoProbeAnswer(const GeoProbeGeometry& geometry);

} // namespace kelvane
