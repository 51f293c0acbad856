// `kelvane setup`: the choices an installation makes, written into the settings: the install
// folder ("FilePath") and the language file ("LngFile"). An option not given keeps the choice
// already made, or, when none was, takes its default: the per-user folder, the desktop's
// language. The programs need no copy of their files: they find them where they are installed.
// Like the system's own installation, it registers the account's owner unless one is set.
#include "cli/CliContext.h"
#include "cli/JsonWriter.h"
#include "job/InstallFolder.h"
#include "job/LanguageChoice.h"
#include "platform/DesktopLocale.h"
#include "platform/InstallLocations.h"
#include "platform/UserAccount.h"

#include <iostream>
#include <set>

namespace kelvane::cli {

namespace {

// The install folder first: a file the user put there is the one the wizard reads.
std::vector<std::filesystem::path> languageFolders(const std::filesystem::path& installFolder) {
    return {installFolder, sharedResourceFolder()};
}

void checkLanguageFile(const std::string& language, const std::filesystem::path& installFolder) {
    std::error_code error;
    std::set<std::string> available;
    for (const std::filesystem::path& folder : languageFolders(installFolder)) {
        if (std::filesystem::is_regular_file(folder / language, error)) {
            return;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().extension() == ".dat") {
                available.insert(entry.path().filename().string());
            }
        }
    }
    std::string listed;
    for (const std::string& name : available) {
        listed += (listed.empty() ? "" : ", ") + name;
    }
    throw UsageError("--language: " + language + " is not installed in " + installFolder.string() +
                     " or " + sharedResourceFolder().string() +
                     " (installed: " + (listed.empty() ? std::string("none") : listed) + ")");
}

std::string chosenLanguage(CliContext& context) {
    if (const std::optional<std::string>& given = context.options.setup.languageFile) {
        if (given->empty() || given->find('/') != std::string::npos || *given == "." ||
            *given == "..") {
            throw UsageError(
                "--language takes the plain name of a language file, such as EnglishA.dat");
        }
        return *given;
    }
    const std::string kept = context.settings.readProductSetting(languageFileValue);
    return kept.empty() ? std::string(languageFileForLocale(desktopMessagesLocale())) : kept;
}

} // namespace

int runSetup(CliContext& context) {
    const std::string language = chosenLanguage(context);
    const std::filesystem::path installFolder =
        std::filesystem::absolute(
            context.options.setup.installFolder.value_or(installFolderOf(context.settings)))
            .lexically_normal();
    if (const std::optional<std::string> problem = prepareInstallFolder(installFolder)) {
        throw CommandError("cannot create the install folder " + installFolder.string() + ": " +
                           *problem);
    }
    if (context.options.setup.languageFile) {
        checkLanguageFile(language, installFolder);
    }

    std::string folderText = installFolder.string();
    if (folderText.size() > 1 && folderText.back() == '/') {
        folderText.pop_back(); // kept without a trailing separator, as the settings expect
    }
    context.settings.writeProductSetting(installFolderValue, folderText);
    context.settings.writeProductSetting(languageFileValue, language);
    if (context.settings.readSetting(RootKey::LocalMachine, registrationKeyNT, registeredOwnerValue)
            .empty()) {
        context.settings.writeSetting(RootKey::LocalMachine, registrationKeyNT,
                                      registeredOwnerValue, accountOwnerName());
    }
    if (context.settings.readProductSetting(installFolderValue) != folderText) {
        throw CommandError("cannot write the settings store (is the install folder path over "
                           "259 characters, or the store file read-only?)");
    }

    if (context.options.json) {
        std::cout
            << JsonObject().field("installFolder", folderText).field("languageFile", language).str()
            << '\n';
    } else {
        std::cout << "Install folder: " << folderText << "\nLanguage file: " << language << '\n';
    }
    return 0;
}

} // namespace kelvane::cli
