// A read-only view over bytes that came from outside (a disk, a file), with the position they
// came from. Every integer is read through a checked little-endian getter: a read that would
// pass the end of the view gives nothing instead of reading past the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace kelvane {

class ByteView {
public:
    ByteView() = default;
    explicit ByteView(std::span<const std::byte> bytes, std::uint64_t byteOffset = 0)
        : bytes(bytes), origin(byteOffset) {}

    std::size_t size() const { return bytes.size(); }
    std::span<const std::byte> span() const { return bytes; }
    // Where the first byte of the view lies in its disk or file.
    std::uint64_t byteOffset() const { return origin; }

    // True when `length` bytes start at `offset` inside the view.
    bool holds(std::size_t offset, std::size_t length) const {
        return length <= bytes.size() && offset <= bytes.size() - length;
    }

    std::optional<std::uint8_t> get8u(std::size_t offset) const {
        if (!holds(offset, 1)) {
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(bytes[offset]);
    }
    std::optional<std::uint16_t> get16u(std::size_t offset) const {
        return littleEndian<std::uint16_t>(offset);
    }
    std::optional<std::uint32_t> get32u(std::size_t offset) const {
        return littleEndian<std::uint32_t>(offset);
    }
    std::optional<std::int32_t> get32s(std::size_t offset) const {
        const std::optional<std::uint32_t> value = get32u(offset);
        if (!value) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(*value);
    }
    std::optional<std::uint64_t> get64u(std::size_t offset) const {
        return littleEndian<std::uint64_t>(offset);
    }

    // The bytes at `offset` equal `expected` (false when they would pass the end).
    bool matches(std::size_t offset, std::span<const unsigned char> expected) const {
        return holds(offset, expected.size()) &&
               std::memcmp(bytes.data() + offset, expected.data(), expected.size()) == 0;
    }
    bool matches(std::size_t offset, std::string_view expected) const {
        return holds(offset, expected.size()) &&
               std::memcmp(bytes.data() + offset, expected.data(), expected.size()) == 0;
    }

    // The part of the view from `offset`, at most `length` bytes; empty past the end.
    ByteView sub(std::size_t offset, std::size_t length = SIZE_MAX) const {
        if (offset > bytes.size()) {
            return ByteView({}, origin + offset);
        }
        const std::size_t available = bytes.size() - offset;
        return ByteView(bytes.subspan(offset, length < available ? length : available),
                        origin + offset);
    }

private:
    template <typename Value> std::optional<Value> littleEndian(std::size_t offset) const {
        if (!holds(offset, sizeof(Value))) {
            return std::nullopt;
        }
        Value value = 0;
        for (std::size_t i = sizeof(Value); i-- > 0;) {
            value = static_cast<Value>(value << 8) | static_cast<Value>(bytes[offset + i]);
        }
        return value;
    }

    std::span<const std::byte> bytes;
    std::uint64_t origin = 0;
};

} // namespace kelvane
