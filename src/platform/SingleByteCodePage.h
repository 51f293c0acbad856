// Text in a single-byte code page (Windows-1252 and its kin, ISO-8859-n) turned into UTF-8. The
// system's converter is asked once per code page for what each byte from 0x80 up stands for;
// the conversion itself is then a table look-up. A byte the code page leaves undefined becomes
// U+FFFD, so the result is always valid UTF-8.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

class SingleByteCodePage {
public:
    // Windows code page `number` (1252, 1250, 437, ...), or nothing when the system does not
    // know it or it is not a single-byte one (932, 65001, ...).
    static std::optional<SingleByteCodePage> forNumber(int number);
    // The same by a MIME charset name ("iso-8859-1", "windows-1252"; any letter case).
    static std::optional<SingleByteCodePage> forCharset(std::string_view charset);

    std::string toUtf8(std::string_view text) const;

private:
    static std::optional<SingleByteCodePage> forSystemName(const std::string& name);
    SingleByteCodePage() = default;

    // The UTF-8 of bytes 0x80 to 0xFF; bytes below stand for themselves.
    std::array<std::string, 128> upperHalf;
};

} // namespace kelvane
