#include "ui/InterfaceTexts.h"

#include <array>
#include <dlfcn.h>

namespace kelvane::ui {

std::string chooseLanguageFile(std::string_view setting, std::string_view locale) {
    if (setting.empty()) {
        return std::string(languageFileForLocale(locale));
    }
    return isLanguageFileName(setting) ? std::string(setting) : std::string(languageFileNames[0]);
}

TextLibrary loadTextLibrary(const std::vector<std::filesystem::path>& folders) {
    std::string file;
    void* handle = nullptr;
    for (const std::filesystem::path& folder : folders) {
        file = (folder / textLibraryFileName).string();
        if ((handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) != nullptr) {
            break;
        }
    }
    if (handle == nullptr) {
        file = std::string(textLibraryFileName);
        handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle == nullptr) {
        return {};
    }
    // Never closed: the texts are asked for each time a step opens.
    return {true, reinterpret_cast<GetMsgFunction>(dlsym(handle, getMsgSymbol)), file};
}

QString InterfaceTexts::text(const InterfaceText& caption, const std::string& installFolder) const {
    if (getMsg != nullptr) {
        const std::string path = (std::filesystem::path(installFolder) / language).string();
        std::array<char, getMsgBufferSize> buffer{};
        if (getMsg(caption.textId, buffer.data(), path.c_str()) != 0) {
            buffer.back() = '\0'; // a library that forgot the NUL cannot make us read past it
            return QString::fromUtf8(buffer.data());
        }
    }
    return QString::fromUtf8(caption.defaultText);
}

} // namespace kelvane::ui
