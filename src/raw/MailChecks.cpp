#include "raw/MailChecks.h"

#include "raw/MailLayout.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kelvane::mail {

namespace {

template <std::size_t N>
bool hasBytesAt(Bytes bytes, std::size_t offset, const std::array<unsigned char, N>& pattern) {
    return offset <= bytes.size() && N <= bytes.size() - offset &&
           std::memcmp(bytes.data() + offset, pattern.data(), N) == 0;
}

bool hasTextAt(Bytes bytes, std::size_t offset, std::string_view text) {
    return offset <= bytes.size() && text.size() <= bytes.size() - offset &&
           std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

} // namespace

bool hasIndexSignatureAt(Bytes bytes, std::size_t offset) {
    return hasBytesAt(bytes, offset, indexSignature);
}

bool hasRecordMarkerAt(Bytes bytes, std::size_t offset) {
    return hasBytesAt(bytes, offset, recordMarker);
}

std::optional<std::int32_t> readLengthAt(Bytes bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= std::uint32_t{std::to_integer<unsigned char>(bytes[offset + i])} << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

bool hasHeaderPatternAt(Bytes bytes, std::size_t offset) {
    return hasTextAt(bytes, offset, headerPatternDate) ||
           hasTextAt(bytes, offset, headerPatternMessageId);
}

bool hasMimeLetterAt(Bytes sector, std::size_t k) {
    constexpr std::string_view letters = "MIME";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (k + i < sector.size() && std::to_integer<char>(sector[k + i]) == letters[i]) {
            return true;
        }
    }
    return false;
}

bool namesIncrediMail(Bytes bytes) {
    const auto* first = reinterpret_cast<const char*>(bytes.data());
    std::string_view text(first, bytes.size());
    text = text.substr(0, text.find('\0'));
    return text.find(incrediMailFrom) != std::string_view::npos ||
           text.find(incrediMailXMailer) != std::string_view::npos;
}

bool beginsHeaderLine(Bytes bytes, std::size_t offset) {
    if (offset >= bytes.size()) {
        return false;
    }
    const std::size_t last = std::min(bytes.size(), offset + longestHeaderFieldName + 1);
    for (std::size_t i = offset; i < last; ++i) {
        const auto c = std::to_integer<unsigned char>(bytes[i]);
        if (c == ':') {
            return i > offset;
        }
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return false;
}

} // namespace kelvane::mail
