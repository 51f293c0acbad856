/*
 * Runs the wizard from the command line to the end of its first step. startApplication works in
 * sequence, with early returns that give the status: 2 for an option without its file, 1 for a
 * refused registry or a failed library check, 0 for the plain endings. The services it builds are
 * locals that refer to one another, so their order of declaration matters: each must outlive those
 * that use it.
 */
#include "ui/WizardApplication.h"

#include "job/InstallFolder.h"
#include "platform/DesktopLocale.h"
#include "platform/DeviceAccess.h"
#include "platform/InstallLocations.h"
#include "platform/SqliteRegistry.h"
#include "ui/ApplicationIdentity.h"
#include "ui/EngineDiskCatalog.h"
#include "ui/FirstStep.h"
#include "ui/ModalRun.h"
#include "ui/QtTranslations.h"
#include "ui/StartReport.h"
#include "ui/UnreadableDisks.h"
#include "ui/WindowTexts.h"
#include "ui/WizardFlow.h"

#include <QApplication>
#include <QTimer>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

namespace kelvane::ui {

namespace {

struct WizardOptions {
    std::vector<std::filesystem::path> images;
    // When unset, defaultRegistryFile() is used.
    std::optional<std::filesystem::path> registryFile;
    bool showVersion = false;
    bool showUsage = false;
    bool selfCheck = false;
};

// The engine's message boxes, shown as the wizard shows its own.
class PrompterMessageBox final : public MessageBox {
public:
    explicit PrompterMessageBox(Prompter& prompts) : prompts(prompts) {}
    void showError(std::string_view caption, std::string_view text) override {
        // A string_view need not end in a null character, so the size goes along with the data.
        // The box gets no owner window.
        prompts.error(nullptr, QString::fromUtf8(caption.data(), qsizetype(caption.size())),
                      QString::fromUtf8(text.data(), qsizetype(text.size())));
    }

private:
    Prompter& prompts;
};

constexpr const char* usageText =
    "usage: kelvane-wizard [--registry FILE] [--image FILE]... [--self-check] [--version]\n";

// Reads our own options; Qt's options (-platform and the like) are left to QApplication.
std::optional<WizardOptions> parseOptions(int argc, char** argv) {
    WizardOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // With |= a flag stays set once seen; plain assignment would let the next argument clear
        // it.
        options.showVersion |= argument == "--version";
        options.showUsage |= argument == "--help";
        options.selfCheck |= argument == "--self-check";
        const bool isImage = argument == "--image";
        const bool isRegistry = argument == "--registry";
        if (!isImage && !isRegistry) {
            continue;
        }
        // --image or --registry as the last argument has no file after it, which makes the whole
        // command line invalid.
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        if (isImage) {
            // Advancing i consumes the file name, so in "--image --version" the second word is
            // taken as a file and not as an option. Images add up, while a later --registry
            // replaces an earlier one.
            options.images.emplace_back(argv[++i]);
        } else {
            options.registryFile = argv[++i];
        }
    }
    return options;
}

} // namespace

int startApplication(int argc, char** argv) {
    const std::optional<WizardOptions> options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << usageText;
        return 2;
    }
    // Answered before QApplication is built, so no display is needed. The version wins when both
    // are asked for.
    if (options->showVersion || options->showUsage) {
        std::cout << (options->showVersion ? "kelvane-wizard " KELVANE_VERSION "\n" : usageText);
        return 0;
    }
    const TextLibrary library = loadTextLibrary({programFolder(), helperProgramFolder()});
    if (!library.loaded) {
        // Only the self-check tells why the program ends here.
        if (options->selfCheck) {
            std::cout << "text library: " << textLibraryFileName << " not found in "
                      << programFolder().string() << ", " << helperProgramFolder().string()
                      << " or the system's library folders\n";
            return 1;
        }
        return 0;
    }
    // Qt needs this object before any widget is built. It may take its own options out of argc and
    // argv, which is harmless as ours are already read.
    QApplication application(argc, argv);
    introduceApplication();

    RecoveryJob& job = currentRecoveryJob();
    setProductStrings(job);
    const PlatformKind platformKind = platformKindFor(std::nullopt);

    // Made absolute because the path is also handed to started programs in KELVANE_REGISTRY, where
    // a relative one would be resolved against their own working folder.
    const std::filesystem::path registryFile =
        std::filesystem::absolute(options->registryFile.value_or(defaultRegistryFile()));
    SqliteRegistry registry(registryFile);
    if (registry.refusal()) {
        std::cerr << "kelvane-wizard: " << *registry.refusal() << '\n';
        return 1;
    }
    DeviceMap deviceMap = DeviceMap::fromImagesOrEnvironment(options->images);
    // Probed here because deviceMap is moved into the disk catalog below; the result waits until
    // the first step is up.
    const std::vector<UnreadableDisk> unreadable = unreadableDisks(deviceMap);
    SettingsStore settings(registry);
    QtPrompter shownPrompts;
    // Messages are shown in the language of the steps, once the steps' context is made.
    WizardContext* textsContext = nullptr;
    // Captures textsContext by reference and so sees the value assigned further down. A message
    // shown before that, for instance while the disk catalog is made, stays in English.
    TranslatingPrompter prompts(shownPrompts, [&](const QString& english) {
        return textsContext != nullptr ? textsContext->translated(english) : english;
    });
    PrompterMessageBox engineMessages(prompts);
    // Read before the move in the next statement, after which deviceMap must not be relied on.
    const std::string disksEnvironmentValue = deviceMap.imagesEnvironmentValue();
    const std::unique_ptr<DiskCatalog> disks =
        makeEngineDiskCatalog(settings, std::move(deviceMap), registryFile, engineMessages);
    // A first run has no settings: the per-user install folder is made for the reports, and
    // the captions follow the desktop's language.
    prepareInstallFolder(installFolderOf(settings));
    InterfaceTexts texts(library.getMsg);
    texts.setLanguageFile(chooseLanguageFile(settings.readProductSetting(languageFileValue),
                                             desktopMessagesLocale()));
    // Follows setLanguageFile, since it takes the language file chosen there.
    installQtTranslations(texts.languageFile());
    DesktopShell shell;
    RealProcessEnd processEnd;
    WizardState state;
    // Filled by position, so the order must match the members of WizardContext. Those after
    // platformKind start with their defaults.
    WizardContext context{job,     state, settings,   *disks,      texts,
                          prompts, shell, processEnd, platformKind};
    // From here on, prompts translates.
    textsContext = &context;
    context.programEnvironment = {
        QStringLiteral("KELVANE_IMAGES=") + QString::fromStdString(disksEnvironmentValue),
        QStringLiteral("KELVANE_REGISTRY=") + QString::fromStdString(registryFile.string())};
    context.sharedResources = sharedResourceFolder();
    context.helperFolder = helperProgramFolder();
    WizardFlow flow(context);

    FirstStep firstStep(context);
    // Returns before the timer is set, so the unreadable disks are not told in a message box
    // during a self-check.
    if (options->selfCheck) {
        return reportStart(context, firstStep, library.loadedFrom, registryFile);
    }
    // Told once, over the first step.
    QTimer::singleShot(0, &firstStep, [&] {
        // Raised around the call even when the list is empty; tellUnreadableDisks then returns at
        // once.
        job.promptOpen = 1;
        tellUnreadableDisks(unreadable, std::cerr, prompts, context.caption());
        job.promptOpen = 0;
    });
    runModal(firstStep);
    return 0;
}

} // namespace kelvane::ui
