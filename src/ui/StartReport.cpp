/*
 * Prints where the program's files were looked for, one line each, and turns the outcome into an
 * exit code. reportStart asks the context for each location and passes it to a Lines object, which
 * prints the line and remembers whether anything was missing.
 */
#include "ui/StartReport.h"

#include "disk/DiskDiscovery.h"
#include "ui/CommonCommands.h"
#include "ui/SearchStep.h"
#include "ui/StepFrame.h"

#include <QLabel>
#include <iostream>

namespace kelvane::ui {

namespace {

// The error_code overload does not throw: a missing or unreadable path simply counts as no file.
bool isFile(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

class Lines {
public:
    void add(std::string_view what, const std::string& value, bool found) {
        std::cout << what << ": " << value << (found ? "" : " (missing)") << '\n';
        // One missing entry keeps this false for good, while the later lines are still printed.
        allFound = allFound && found;
    }
    bool allFound = true;
};

} // namespace

int reportStart(WizardContext& context, const FirstStep& firstStep, const std::string& textLibrary,
                const std::filesystem::path& registryFile) {
    Lines lines;
    // Entries passed with `true` are for information: they are not checked and cannot change the
    // exit code.
    lines.add("text library", textLibrary, true);
    lines.add("settings store", registryFile.string(), true);
    const std::filesystem::path installFolder = context.installFolder();
    lines.add("install folder", installFolder.string(),
              std::filesystem::is_directory(installFolder));

    const std::string& language = context.texts.languageFile();
    const std::filesystem::path languageFile =
        std::filesystem::path(context.folderHolding(language)) / language;
    lines.add("language file", languageFile.string(), isFile(languageFile));
    lines.add("first caption", context.text(Text::selectDisk).toStdString(), true);

    const StepFrame& frame = firstStep.frame();
    const std::string picture = frame.sidePictureName().toStdString();
    // Judged by the picture the step really holds, not by the file: one that exists but could not
    // be loaded is reported as missing.
    lines.add("side picture",
              (std::filesystem::path(context.folderHolding(picture)) / picture).string(),
              !frame.sidePicture->pixmap().isNull());

    const std::filesystem::path help =
        std::filesystem::path(context.folderHolding(helpDocumentName)) / helpDocumentName;
    lines.add("help document", help.string(), isFile(help));

    for (std::string_view helper :
         {wmiProbeProgramName, geoProbeProgramName, std::string_view(relaunchHelperName)}) {
        const std::filesystem::path program = context.helperProgram(helper);
        lines.add("helper program", program.string(), isFile(program));
    }
    return lines.allFound ? 0 : 1;
}

} // namespace kelvane::ui
