/*
 * Compares the output folder with the source's folder by what they are on disk, not by how they
 * are written, and returns the first reason to refuse it. The checks run from the source's own
 * folder, through its attachments, to the folder directly above it. Nothing is created or changed
 * on the way.
 */
#include "repair/SourceStore.h"

#include "repair/Attachments.h"

namespace kelvane {

namespace {

std::filesystem::path containingFolder(const std::filesystem::path& file) {
    // A bare file name has an empty parent path, which names no folder on disk; "." does.
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// The same folder on disk, however each path reaches it. A path that does not exist yet is
// compared through its existing part, resolved, and the rest as written.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error)) {
        return true;
    }
    const std::filesystem::path resolvedA = std::filesystem::weakly_canonical(a, error);
    if (error) {
        return false;
    }
    const std::filesystem::path resolvedB = std::filesystem::weakly_canonical(b, error);
    return !error && resolvedA == resolvedB;
}

// `folder` is `outer` or lies somewhere below it.
bool isAtOrBelow(const std::filesystem::path& folder, const std::filesystem::path& outer) {
    std::error_code error;
    std::filesystem::path level = std::filesystem::weakly_canonical(folder, error);
    if (error) {
        return false;
    }
    while (true) {
        if (sameFolder(level, outer)) {
            return true;
        }
        // The root is its own parent, so without this test the walk up would go on for ever.
        if (!level.has_relative_path()) {
            return false;
        }
        level = level.parent_path();
    }
}

} // namespace

std::optional<std::string> outputFolderProblem(const std::filesystem::path& source,
                                               const std::filesystem::path& outputFolder) {
    const std::filesystem::path storeFolder = containingFolder(source);
    if (sameFolder(outputFolder, storeFolder)) {
        return "the output folder must not be the folder of the source file";
    }
    const std::filesystem::path attachments = storeFolder / attachmentStoreName;
    std::error_code error;
    if (std::filesystem::exists(attachments, error) && isAtOrBelow(outputFolder, attachments)) {
        return "the output folder must not be the source's Attachments folder or lie inside it";
    }
    std::error_code canonicalError;
    const std::filesystem::path resolvedStore =
        std::filesystem::weakly_canonical(storeFolder, canonicalError);
    // Just the folder directly above counts: for a source in /mail/store, /mail is refused and /
    // is not. A store at the root has no folder above it to compare.
    if (!canonicalError && resolvedStore.has_relative_path() &&
        sameFolder(resolvedStore.parent_path(), outputFolder)) {
        return "the source file's folder lies directly inside the output folder, where the "
               "saved mails' folders are made";
    }
    return std::nullopt;
}

} // namespace kelvane
