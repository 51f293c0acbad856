#include "raw/MailChecks.h"

#include "job/ByteView.h"
#include "job/MailIndexLayout.h"

#include <algorithm>
#include <string_view>

namespace kelvane::mail {

bool hasIndexSignatureAt(Bytes bytes, std::size_t offset) {
    return ByteView(bytes).matches(offset, indexSignature);
}

bool hasHeaderPatternAt(Bytes bytes, std::size_t offset) {
    const ByteView view(bytes);
    return view.matches(offset, headerPatternDate) || view.matches(offset, headerPatternMessageId);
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
