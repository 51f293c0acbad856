/*
 * Probes the disks of a device map and reports those that fail. unreadableDisks gives each failing
 * disk a record with its reason, in map order, and tellUnreadableDisks turns the records into
 * stderr lines and one message box. They share only that vector, so the probing can be done before
 * there is a prompter.
 */
#include "ui/UnreadableDisks.h"

#include "disk/DiskDiscovery.h"
#include "disk/DiskInfoKey.h"
#include "platform/DeviceAccess.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace kelvane::ui {

namespace {

std::string lineFor(const UnreadableDisk& disk) {
    return diskValueName(disk.diskNumber) + " (" + disk.file.string() + "): " + disk.reason;
}

} // namespace

std::vector<UnreadableDisk> unreadableDisks(const DeviceMap& map) {
    std::vector<UnreadableDisk> found;
    // Disks past discoveryDiskLimit are neither probed nor reported.
    const int count = std::min(static_cast<int>(map.disks().size()), discoveryDiskLimit);
    for (int n = 0; n < count; ++n) {
        const std::filesystem::path& file = map.disks()[static_cast<std::size_t>(n)];
        if (map.usesImages()) {
            // A folder or an empty file given as an image is told like any disk that cannot
            // be read, not by ending the program.
            if (std::optional<std::string> problem = imageProblem(file)) {
                // lineFor prints the path itself, so it is cut from the reason: for a.img, "disk
                // image a.img is empty" would become "it is empty".
                const std::string named = "disk image " + file.string() + " ";
                found.push_back({n, file,
                                 problem->starts_with(named) ? "it " + problem->substr(named.size())
                                                             : *problem});
                continue;
            }
        }
        if (std::optional<std::string> reason = diskReadProblem(file)) {
            found.push_back({n, file, std::move(*reason)});
        }
    }
    return found;
}

void tellUnreadableDisks(const std::vector<UnreadableDisk>& disks, std::ostream& err,
                         Prompter& prompts, const QString& caption) {
    if (disks.empty()) {
        return;
    }
    QString message = QStringLiteral("These disks cannot be read; they show no partitions:\n");
    bool lacksPermission = false;
    for (const UnreadableDisk& disk : disks) {
        err << "kelvane-wizard: cannot read " << lineFor(disk) << '\n';
        message += QStringLiteral("\n") + QString::fromStdString(lineFor(disk));
        // Compared as text, so the hint depends on the reason being exactly the wording of
        // diskReadProblemText(EACCES). One match is enough; the hint is given once, after the
        // loop.
        lacksPermission |= disk.reason == diskReadProblemText(EACCES);
    }
    if (lacksPermission) {
        err << "kelvane-wizard: " << permissionHint << '\n';
        std::string hint(permissionHint);
        hint[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(hint[0])));
        message += QStringLiteral("\n\n") + QString::fromStdString(hint) + QLatin1Char('.');
    }
    prompts.information(caption, message);
}

} // namespace kelvane::ui
