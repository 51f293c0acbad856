/*
 * Matches indexes to message files in three passes over one list of found files, handing back
 * positions in that list rather than the files themselves. The first pass queues the message files
 * under a key of volume, folder and name, the second lets each index take the front of a queue,
 * and the third appends the message files that no index took. A position leaves its queue when it
 * is taken, so no message file ends up in two pairs.
 */
#include "undelete/MailboxPairs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <map>
#include <string>
#include <tuple>

namespace kelvane {

namespace {

using PairKey = std::tuple<std::size_t, std::string, std::string>;

// The folder is compared as written and only the stem is lowered: "Mail/Inbox.imm" and
// "Mail/INBOX.imh" share a key, "mail/Inbox.imm" has another.
PairKey keyOf(const FoundFile& file) {
    std::string stem(stemOf(file.path));
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return {file.volume, std::string(folderOf(file.path)), stem};
}

} // namespace

std::string_view folderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view stemOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The last dot counts: "a.b.imh" gives "a.b", and a name whose only dot comes first gives an
    // empty stem.
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::vector<MailboxPair> pairMailboxes(const std::vector<FoundFile>& files) {
    // The message files still free, by folder and name, in the order they were found.
    // [0]: allocated ones, [1]: deleted ones.
    std::map<PairKey, std::array<std::deque<std::size_t>, 2>> freeMessageFiles;
    for (std::size_t j = 0; j < files.size(); ++j) {
        if (files[j].kind == StoreFileKind::MessageFile) {
            freeMessageFiles[keyOf(files[j])][files[j].deleted ? 1 : 0].push_back(j);
        }
    }
    std::vector<bool> paired(files.size(), false);
    std::vector<MailboxPair> pairs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].kind != StoreFileKind::MailIndex) {
            continue;
        }
        std::optional<std::size_t> match;
        const auto candidates = freeMessageFiles.find(keyOf(files[i]));
        if (candidates != freeMessageFiles.end()) {
            // Both names are references into the map, so the pop below removes the file for the
            // later indexes too.
            auto [sameState, otherState] =
                files[i].deleted ? std::tie(candidates->second[1], candidates->second[0])
                                 : std::tie(candidates->second[0], candidates->second[1]);
            std::deque<std::size_t>& from = !sameState.empty() ? sameState : otherState;
            if (!from.empty()) {
                match = from.front();
                paired[from.front()] = true;
                from.pop_front();
            }
        }
        pairs.push_back({i, match});
    }
    for (std::size_t j = 0; j < files.size(); ++j) {
        if (files[j].kind == StoreFileKind::MessageFile && !paired[j]) {
            pairs.push_back({std::nullopt, j});
        }
    }
    return pairs;
}

} // namespace kelvane
