#include "ui/InterfaceTexts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <dlfcn.h>
#include <optional>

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

std::string picturesFolderOf(std::string_view languageFile) {
    const auto lower = [](std::string_view text) {
        std::string result(text);
        std::transform(result.begin(), result.end(), result.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return result;
    };
    for (const std::string_view name : languageFileNames) {
        if (name != languageFileNames[0] && lower(name) == lower(languageFile)) {
            return std::string(name.substr(0, name.find('.')));
        }
    }
    return {};
}

QString InterfaceTexts::text(const InterfaceText& caption, const std::string& installFolder) const {
    if (getMsg != nullptr) {
        const std::string path = (std::filesystem::path(installFolder) / language).string();
        std::array<char, getMsgBufferSize> buffer{};
        if (getMsg(caption.textId, buffer.data(), path.c_str()) != 0) {
            buffer.back() = '\0'; // a library that forgot the NUL cannot make us read past it
            // A language file keeps a text on one line: "\n" in it is a line break.
            return QString::fromUtf8(buffer.data())
                .replace(QLatin1String("\\n"), QLatin1String("\n"));
        }
    }
    return QString::fromUtf8(caption.defaultText);
}

namespace {

// `english` as one of our texts with its "%1" filled in: the filling, or nothing.
std::optional<QString> fillingOf(const QString& english, const QString& pattern) {
    const qsizetype at = pattern.indexOf(QLatin1String("%1"));
    if (at < 0 || pattern.contains(QLatin1String("%2"))) {
        return std::nullopt;
    }
    const QString before = pattern.left(at);
    const QString after = pattern.mid(at + 2);
    if (english.size() < before.size() + after.size() || !english.startsWith(before) ||
        !english.endsWith(after)) {
        return std::nullopt;
    }
    return english.mid(before.size(), english.size() - before.size() - after.size());
}

} // namespace

QString InterfaceTexts::translated(const QString& english, const std::string& installFolder) const {
    // Blanks at the end widen a message box: they stay as they are.
    qsizetype end = english.size();
    while (end > 0 && english.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    const QString words = english.left(end);
    const QString blanks = english.mid(end);
    const auto withoutEndBlanks = [](QString text) {
        while (text.endsWith(QLatin1Char(' '))) {
            text.chop(1);
        }
        return text;
    };
    const auto withoutMnemonic = [](QString text) { return text.remove(QLatin1Char('&')); };
    for (const InterfaceText& caption : allInterfaceTexts) {
        const QString pattern = withoutEndBlanks(QString::fromUtf8(caption.defaultText));
        if (pattern == words) {
            return withoutEndBlanks(text(caption, installFolder)) + blanks;
        }
        // The same words shown without their mnemonic ("Show Data" for "&Show Data").
        if (pattern.contains(QLatin1Char('&')) && !words.contains(QLatin1Char('&')) &&
            withoutMnemonic(pattern) == words) {
            return withoutMnemonic(withoutEndBlanks(text(caption, installFolder))) + blanks;
        }
        if (const std::optional<QString> filling = fillingOf(words, pattern)) {
            return text(caption, installFolder).arg(*filling) + blanks;
        }
    }
    return english;
}

QString InterfaceTexts::translatedRow(const QString& row, const std::string& installFolder) const {
    // "Label   : value": the label, the blanks and colon as they are, and a value that is one
    // of our texts (a mode's name).
    const qsizetype colon = row.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        return translated(row, installFolder);
    }
    const QString label = row.left(colon);
    const QString trimmedLabel = label.trimmed();
    const QString spacing = label.mid(trimmedLabel.size());
    const QString rest = row.mid(colon + 1);
    const QString value = rest.trimmed();
    const QString valueSpacing = rest.left(rest.indexOf(value));
    return translated(trimmedLabel, installFolder) + spacing + QLatin1Char(':') + valueSpacing +
           (value.isEmpty() ? QString() : translated(value, installFolder));
}

} // namespace kelvane::ui
