#include "platform/SingleByteCodePage.h"

#include <algorithm>
#include <cctype>
#include <iconv.h>

namespace kelvane {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Owns one converter.
class Converter {
public:
    explicit Converter(const std::string& from) : handle(::iconv_open("UTF-8", from.c_str())) {}
    ~Converter() {
        if (isOpen()) {
            ::iconv_close(handle);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool isOpen() const { return handle != reinterpret_cast<iconv_t>(-1); }

    // The UTF-8 of the one byte, or nothing when it stands for no character alone (undefined,
    // or the lead byte of a longer sequence).
    std::optional<std::string> convert(char byte) {
        ::iconv(handle, nullptr, nullptr, nullptr, nullptr); // a fresh state for every byte
        char input = byte;
        char* in = &input;
        std::size_t inLeft = 1;
        std::array<char, 16> output{};
        char* out = output.data();
        std::size_t outLeft = output.size();
        if (::iconv(handle, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0) {
            return std::nullopt;
        }
        return std::string(output.data(), output.size() - outLeft);
    }

private:
    iconv_t handle;
};

} // namespace

std::optional<SingleByteCodePage> SingleByteCodePage::forSystemName(const std::string& name) {
    Converter converter(name);
    if (!converter.isOpen()) {
        return std::nullopt;
    }
    // A code page that keeps ASCII where it is; any other would garble every header name.
    for (const char letter : std::string_view("Az09 @.")) {
        if (converter.convert(letter) != std::string(1, letter)) {
            return std::nullopt;
        }
    }
    SingleByteCodePage page;
    std::size_t undefined = 0;
    for (std::size_t byte = 0x80; byte <= 0xFF; ++byte) {
        std::optional<std::string> text = converter.convert(static_cast<char>(byte));
        if (!text) {
            ++undefined;
        }
        page.upperHalf[byte - 0x80] = text.value_or(std::string(replacementCharacter));
    }
    // A multi-byte code page leaves most of the upper half standing for nothing alone.
    if (undefined > 64) {
        return std::nullopt;
    }
    return page;
}

std::optional<SingleByteCodePage> SingleByteCodePage::forNumber(int number) {
    if (number <= 0 || number >= 100000) {
        return std::nullopt;
    }
    return forSystemName("CP" + std::to_string(number));
}

std::optional<SingleByteCodePage> SingleByteCodePage::forCharset(std::string_view charset) {
    std::string name(charset);
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    // Only names of single-byte families: a name from a mail chooses nothing else.
    if (name == "us-ascii" || name == "ascii") {
        name = "iso-8859-1";
    }
    if (name.starts_with("windows-125") && name.size() == 12) {
        return forSystemName("CP" + name.substr(8));
    }
    if (name.starts_with("iso-8859-") && name.size() <= 11 &&
        std::all_of(name.begin() + 9, name.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return forSystemName(name);
    }
    return std::nullopt;
}

std::string SingleByteCodePage::toUtf8(std::string_view text) const {
    std::string converted;
    converted.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            converted.push_back(c);
        } else {
            converted += upperHalf[byte - 0x80];
        }
    }
    return converted;
}

} // namespace kelvane
