/*
 * Gives a search its output files, from the context's folder if there is one and otherwise from a
 * folder opened on first use.
 */
#include "raw/SearchOutputs.h"

namespace kelvane {

std::filesystem::path SearchOutputs::pathOf(std::string_view name) const {
    return std::filesystem::path(context.job.savePath) / std::string(name);
}

std::optional<OutputFile> SearchOutputs::create(std::string_view name, ExistingTarget existing,
                                                std::optional<OutputFailure>& failure) {
    std::string reason;
    const OutputFolder* folder = context.outputs;
    if (folder == nullptr) {
        // A failed open leaves `opened` empty, so the next call tries again; after a success the
        // same folder serves every later name.
        if (!opened) {
            // Opened as the file's own folder, so that texts name it as the path does.
            const std::filesystem::path parent = pathOf(name).parent_path();
            // With an empty savePath the parent is empty too, and "." stands for the current
            // folder.
            opened = OutputFolder::open(parent.empty() ? "." : parent, &reason);
        }
        if (!opened) {
            failure = OutputFailure{pathOf(name), reason};
            return std::nullopt;
        }
        folder = &*opened;
    }
    std::optional<OutputFile> file = folder->createFile(name, &reason, existing);
    if (!file) {
        failure = OutputFailure{pathOf(name), reason};
    }
    return file;
}

} // namespace kelvane
