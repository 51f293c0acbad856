#include "ui/InterfaceTexts.h"

#include <algorithm>
#include <array>
#include <dlfcn.h>

namespace kelvane::ui {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::string chooseLanguageFile(std::string_view setting) {
    for (std::string_view name : languageFileNames) {
        if (equalsIgnoringCase(setting, name)) {
            return std::string(setting);
        }
    }
    return std::string(languageFileNames[0]);
}

TextLibrary loadTextLibrary(const std::filesystem::path& programFolder) {
    const std::string besideProgram = (programFolder / textLibraryFileName).string();
    void* handle = dlopen(besideProgram.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        handle = dlopen(std::string(textLibraryFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle == nullptr) {
        return {};
    }
    // Never closed: the texts are asked for each time a step opens.
    return {true, reinterpret_cast<GetMsgFunction>(dlsym(handle, getMsgSymbol))};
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
