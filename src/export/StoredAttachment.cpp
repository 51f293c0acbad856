#include "export/StoredAttachment.h"

#include "export/EncodedWords.h"
#include "repair/Attachments.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kelvane {

namespace {

// The levels of a store path written with '\' (the Windows separator); nothing, with the
// reason, when one of them could lead outside the store.
std::optional<std::vector<std::string_view>> storeLevels(std::string_view name,
                                                         std::string& reason) {
    if (name.size() >= attachmentNameLimit) {
        reason = "the name is too long";
        return std::nullopt;
    }
    std::vector<std::string_view> levels;
    std::size_t start = 0;
    while (true) {
        const std::size_t separator = name.find('\\', start);
        levels.push_back(name.substr(start, separator == std::string_view::npos
                                                ? std::string_view::npos
                                                : separator - start));
        if (separator == std::string_view::npos) {
            break;
        }
        start = separator + 1;
    }
    if (levels.size() > maxAttachmentPathLevels) {
        reason = "the name has too many folder levels";
        return std::nullopt;
    }
    for (const std::string_view level : levels) {
        if (!isPlainFileName(level)) {
            reason = "the name leads outside the attachment store";
            return std::nullopt;
        }
    }
    return levels;
}

std::string withoutTrailingDots(std::string_view name) {
    const std::size_t end = name.find_last_not_of(". ");
    return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// Opens the file at `levels`; no reader when any level is not there.
OpenedAttachment openAt(StoreFolder& store, const std::vector<std::string_view>& levels) {
    OpenedAttachment opened;
    StoreFolder* folder = &store;
    for (std::size_t level = 0; level + 1 < levels.size(); ++level) {
        opened.folders.push_back(folder->subfolder(levels[level]));
        if (!opened.folders.back()) {
            opened.failure = std::string(levels[level]) + ": no such folder";
            return opened; // missing, a link or no folder: nothing below it is read
        }
        folder = opened.folders.back().get();
    }
    opened.reader = folder->open(levels.back(), opened.failure);
    return opened;
}

// Whether the file at `levels` is there and can be opened.
StoredAttachment lookAt(StoreFolder& store, const std::vector<std::string_view>& levels) {
    StoredAttachment found;
    const OpenedAttachment opened = openAt(store, levels);
    if (opened.reader) {
        found.outcome = StoredAttachmentOutcome::Found;
        found.byteSize = opened.reader->byteSize();
    } else if (opened.folders.empty() || opened.folders.back()) {
        StoreFolder& folder = opened.folders.empty() ? store : *opened.folders.back();
        if (std::optional<std::string> why = folder.whyNotRead(levels.back())) {
            found.outcome = StoredAttachmentOutcome::NotRead;
            found.reason = *why;
        }
    }
    return found;
}

} // namespace

StoredAttachment findStoredAttachment(StoreFolder& store, std::string_view name) {
    // Each form followed by its trimmed form.
    std::vector<std::string> candidates{std::string(name), withoutTrailingDots(name)};
    if (std::optional<std::string> decoded = decodeEncodedWords(name)) {
        candidates.push_back(*decoded);
        candidates.push_back(withoutTrailingDots(*decoded));
    }
    StoredAttachment result;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const std::string& candidate = candidates[index];
        if (std::find(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(index),
                      candidate) != candidates.begin() + static_cast<std::ptrdiff_t>(index)) {
            continue;
        }
        std::string reason;
        const std::optional<std::vector<std::string_view>> levels = storeLevels(candidate, reason);
        if (!levels) {
            // A name that leads outside, as written or decoded, is refused; a trimmed form
            // that trims to nothing is merely no candidate.
            if (index % 2 == 0) {
                result.outcome = StoredAttachmentOutcome::Refused;
                result.reason = reason;
                return result;
            }
            continue;
        }
        StoredAttachment found = lookAt(store, *levels);
        if (found.outcome != StoredAttachmentOutcome::Missing) {
            found.storeName = candidate;
            return found;
        }
    }
    return result;
}

OpenedAttachment openStoredAttachment(StoreFolder& store, std::string_view storeName) {
    std::string reason;
    const std::optional<std::vector<std::string_view>> levels = storeLevels(storeName, reason);
    if (!levels) {
        OpenedAttachment refused;
        refused.failure = reason;
        return refused;
    }
    return openAt(store, *levels);
}

} // namespace kelvane
