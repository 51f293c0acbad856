// GetMSG: looks the text up in the language file named by the caller on every call (the
// wizard asks only while a step opens), so a changed file is seen at once.
#include "tools/textlib/GetMsg.h"

#include "tools/textlib/LanguageFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string readLanguageFile(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kelvane::textlib::maxLanguageFileBytes) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" std::int32_t GetMSG(std::int32_t textId, char* buffer, const char* languageFilePath) {
    if (buffer == nullptr || languageFilePath == nullptr) {
        return 0;
    }
    const std::optional<std::filesystem::path> file =
        kelvane::textlib::resolveLanguageFile(languageFilePath);
    if (!file) {
        return 0;
    }
    const std::optional<std::string> text =
        kelvane::textlib::findText(readLanguageFile(*file), textId);
    if (!text) {
        return 0;
    }
    // The buffer holds 255 characters and the NUL; a longer text is cut.
    std::size_t length = std::min(text->size(), getMsgBufferSize - 1);
    while (length < text->size() && length > 0 &&
           (static_cast<unsigned char>((*text)[length]) & 0xC0U) == 0x80U) {
        --length; // never cut a UTF-8 character in half
    }
    std::memcpy(buffer, text->data(), length);
    buffer[length] = '\0';
    return 1;
}
