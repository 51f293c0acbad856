// The two files through which the geometry helper is asked about one BIOS drive: the request
// "drvn1" holds the drive number in one byte, the answer "DP" holds the geometry. Both live in
// one folder of ours (the install folder, where the helper runs from).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kelvane {

inline constexpr std::string_view geoProbeRequestFileName = "drvn1";
inline constexpr std::string_view geoProbeAnswerFileName = "DP";
// An answer is a few bytes; anything past this is not read.
inline constexpr std::size_t geoProbeAnswerReadLimit = 4096;

class GeoProbeExchange {
public:
    virtual ~GeoProbeExchange() = default;
    // Creates or empties the request file and writes the one byte.
    virtual void writeRequest(std::uint8_t biosDrive) = 0;
    // The bytes of the answer file, or nothing when there is none.
    virtual std::optional<std::vector<std::byte>> readAnswer() = 0;
    virtual void deleteAnswer() = 0;
};

class FolderGeoProbeExchange final : public GeoProbeExchange {
public:
    explicit FolderGeoProbeExchange(std::filesystem::path folder) : folder(std::move(folder)) {}
    void writeRequest(std::uint8_t biosDrive) override;
    std::optional<std::vector<std::byte>> readAnswer() override;
    void deleteAnswer() override;

private:
    std::filesystem::path folder;
};

} // namespace kelvane
