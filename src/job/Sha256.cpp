/*
 * Computes SHA-256 digests of byte strings and files. update() takes pieces of any size: whole
 * 64-byte blocks go to compress(), which uses the processor's or the portable block function, and
 * a remainder waits in pending. finish() pads through update() itself and then reads the digest
 * out of state, so one object serves one message.
 */
#include "job/Sha256.h"

#include "job/Sha256Constants.h"
#include "job/Sha256Extensions.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace kelvane {

namespace {

constexpr std::uint32_t rotateRight(std::uint32_t value, int bits) {
    // bits has to lie in 1 to 31: with 0 the left shift would be by 32, which is undefined.
    return (value >> bits) | (value << (32 - bits));
}

} // namespace

Sha256::Sha256(BlockFunction blockFunction)
    : state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {
    // Static, so the processor is asked once per process and not for each object.
    static const bool cpuHasInstructions = cpuHasShaExtensions();
    usesCpuInstructions = blockFunction == BlockFunction::Fastest && cpuHasInstructions;
}

void Sha256::compress(const std::uint8_t* blocks, std::size_t blockCount) {
    if (usesCpuInstructions) {
        compressWithShaExtensions(state.data(), blocks, blockCount);
        return;
    }
    for (std::size_t block = 0; block < blockCount; ++block) {
        compressPortable(blocks + 64 * block);
    }
}

void Sha256::compressPortable(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Words are big-endian whatever the machine's own order: bytes 61 62 63 80 give
        // 0x61626380.
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    }
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 =
            rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 =
            rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The rounds work on a copy, because the state from before the block is added back at the end.
    std::array<std::uint32_t, 8> v = state;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 =
            rotateRight(v[4], 6) ^ rotateRight(v[4], 11) ^ rotateRight(v[4], 25);
        const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const std::uint32_t t1 = v[7] + s1 + choice + sha256RoundConstants[i] + w[i];
        const std::uint32_t s0 =
            rotateRight(v[0], 2) ^ rotateRight(v[0], 13) ^ rotateRight(v[0], 22);
        const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        const std::uint32_t t2 = s0 + majority;
        // Each word moves down one place; only the first (t1 + t2) and the fifth (old fourth + t1)
        // get new values. The whole right side is evaluated before v is overwritten.
        v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (std::size_t i = 0; i < 8; ++i) {
        state[i] += v[i];
    }
}

void Sha256::update(std::string_view bytes) {
    totalBytes += bytes.size();
    const auto* next = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    if (pendingSize > 0) {
        // With 60 bytes pending and 10 given, 4 complete the block and the other 6 end up in
        // pending again below.
        const std::size_t taken = std::min(left, pending.size() - pendingSize);
        std::memcpy(pending.data() + pendingSize, next, taken);
        pendingSize += taken;
        next += taken;
        left -= taken;
        // Still short of a block, so all the input has been taken.
        if (pendingSize < pending.size()) {
            return;
        }
        compress(pending.data(), 1);
        pendingSize = 0;
    }
    // Whole blocks straight from the bytes given; the rest waits for more.
    const std::size_t blocks = left / pending.size();
    if (blocks > 0) {
        compress(next, blocks);
        next += blocks * pending.size();
        left -= blocks * pending.size();
    }
    if (left > 0) {
        std::memcpy(pending.data(), next, left);
        pendingSize = left;
    }
}

std::array<std::uint8_t, 32> Sha256::finish() {
    // Taken before the padding, since update() adds the padding bytes to totalBytes as well.
    const std::uint64_t bitLength = totalBytes * 8;
    // A one bit, zeros up to 8 bytes before a block's end, then the length in bits.
    update(std::string_view("\x80", 1));
    // After "abc" and the 0x80 byte this adds 52 zeros. If 60 bytes were pending, 0x80 makes 61,
    // so 3 zeros finish that block and 56 more lead up to the length in the next.
    while (pendingSize != 56) {
        update(std::string_view("\0", 1));
    }
    // Most significant byte first. The eighth byte fills the block, so update() compresses it and
    // leaves nothing pending.
    for (int shift = 56; shift >= 0; shift -= 8) {
        const char byte = static_cast<char>((bitLength >> shift) & 0xFF);
        update(std::string_view(&byte, 1));
    }
    std::array<std::uint8_t, 32> digest{};
    for (std::size_t i = 0; i < 32; ++i) {
        // Big-endian again: byte 5 comes from state[1], shifted right by 16.
        digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    }
    return digest;
}

namespace {

std::string hexOf(const std::array<std::uint8_t, 32>& digest) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

} // namespace

std::string sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hexOf(hash.finish());
}

std::optional<std::string> sha256HexOfFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    Sha256 hash;
    std::vector<char> piece(1 << 16);
    while (file) {
        file.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        // The last read usually comes up short and fails the stream, but gcount() still tells how
        // many bytes arrived.
        hash.update(std::string_view(piece.data(), static_cast<std::size_t>(file.gcount())));
    }
    // Reaching the end also sets the fail flag, so only bad() tells a read error from a normal
    // end.
    if (file.bad()) {
        return std::nullopt;
    }
    return hexOf(hash.finish());
}

} // namespace kelvane
