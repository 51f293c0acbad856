// SHA-256 (FIPS 180-4) of bytes and of files: the checksums printed with each file written, and
// what tells two recovered mails apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

class Sha256 {
public:
    enum class BlockFunction {
        Fastest,  // the processor's SHA instructions where it has them
        Portable, // plain C++ everywhere (to check the other against)
    };
    explicit Sha256(BlockFunction blockFunction = BlockFunction::Fastest);
    void update(std::string_view bytes);
    // The digest of everything given so far; the object is used up.
    std::array<std::uint8_t, 32> finish();

private:
    void compress(const std::uint8_t* blocks, std::size_t blockCount);
    void compressPortable(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state;
    std::array<std::uint8_t, 64> pending{};
    std::size_t pendingSize = 0;
    std::uint64_t totalBytes = 0;
    bool usesCpuInstructions;
};

// The digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);
// The digest of a file's contents in hexadecimal, or nothing when it cannot be read.
std::optional<std::string> sha256HexOfFile(const std::filesystem::path& path);

} // namespace kelvane
