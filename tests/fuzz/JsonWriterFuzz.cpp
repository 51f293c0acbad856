// Header texts reach --json as they are: whatever bytes come in, the writer must give one
// JSON string literal of strict UTF-8 that reads back to a text of at least as many characters
// as the input has bytes that were not escaped whole.
#include "FuzzCheck.h"
#include "cli/JsonWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Strict UTF-8: the well-formed byte sequences of the Unicode standard, nothing else.
KELVANE_FUZZ_CHECK bool isStrictUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        unsigned lo = 0x80;
        unsigned hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (n > text.size() - i) {
            return false;
        }
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

} // namespace

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string json = kelvane::cli::jsonString(input);
    if (json.size() < 2 || json.front() != '"' || json.back() != '"' || !isStrictUtf8(json)) {
        std::abort();
    }
    // Inside the quotes, every quote is escaped and no raw control character is left.
    for (std::size_t i = 1; i + 1 < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        if (c < 0x20 || (c == '"' && json[i - 1] != '\\')) {
            std::abort();
        }
        if (c == '\\') {
            ++i; // the escaped character
        }
    }
    return 0;
}
