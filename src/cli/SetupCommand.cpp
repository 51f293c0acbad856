// `kelvane setup`: what an installation does. Copies the staged resources (pictures, language
// files, helper programs, help) into the install folder and writes "FilePath" and "LngFile";
// registers the account's owner, as the system's own installation does, unless one is set.
#include "cli/CliContext.h"
#include "cli/JsonWriter.h"
#include "platform/InstallLocations.h"
#include "platform/UserAccount.h"

#include <iostream>

namespace kelvane::cli {

namespace {

void copyStagedResources(const std::filesystem::path& installFolder) {
    const std::filesystem::path staged = stagedResourceFolder();
    std::error_code error;
    if (!std::filesystem::is_directory(staged, error) ||
        std::filesystem::equivalent(staged, installFolder, error)) {
        return;
    }
    std::filesystem::copy(staged, installFolder,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing,
                          error);
    if (error) {
        throw CommandError("cannot copy the resources into " + installFolder.string() + ": " +
                           error.message());
    }
}

} // namespace

int runSetup(CliContext& context) {
    const SetupOptions& setup = context.options.setup;
    const std::string& language = setup.languageFile;
    if (language.empty() || language.find('/') != std::string::npos || language == "." ||
        language == "..") {
        throw UsageError(
            "--language takes the plain name of a language file, such as EnglishA.dat");
    }
    const std::filesystem::path installFolder =
        std::filesystem::absolute(setup.installFolder.value_or(defaultInstallFolder()))
            .lexically_normal();
    std::error_code error;
    std::filesystem::create_directories(installFolder, error);
    if (!std::filesystem::is_directory(installFolder, error)) {
        throw CommandError("cannot create the install folder " + installFolder.string());
    }
    copyStagedResources(installFolder);
    if (!std::filesystem::is_regular_file(installFolder / language, error)) {
        std::string installed;
        for (const auto& entry : std::filesystem::directory_iterator(installFolder, error)) {
            if (entry.path().extension() == ".dat") {
                installed += (installed.empty() ? "" : ", ") + entry.path().filename().string();
            }
        }
        throw UsageError(
            "--language: " + language + " is not installed in " + installFolder.string() +
            " (installed: " + (installed.empty() ? std::string("none") : installed) + ")");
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
