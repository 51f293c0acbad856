#include "undelete/DatabaseStores.h"

#include "repair/Attachments.h"
#include "repair/StoreRepair.h"
#include "undelete/MailboxPairs.h"
#include "undelete/RecoveredNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace kelvane {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return withoutLetterCase(a) == withoutLetterCase(b);
}

std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> levels;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        levels.emplace_back(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return levels;
}

// The member's levels inside the store folder `folder`, when the file is one of its members.
std::optional<std::vector<std::string>> memberLevels(const FoundFile& file,
                                                     std::string_view folder) {
    const std::string path = withoutLetterCase(file.path);
    const std::string start = folder.empty() ? std::string() : withoutLetterCase(folder) + "/";
    if (!path.starts_with(start)) {
        return std::nullopt;
    }
    std::vector<std::string> levels = split(std::string_view(file.path).substr(start.size()));
    const auto isMessages = [&] { return sameName(levels[0], ownMessagesFolder); };
    bool member = false;
    switch (file.kind) {
    case StoreFileKind::MessageFile:
        member = levels.size() == 1;
        break;
    case StoreFileKind::OwnMessage:
        member = levels.size() == 4 && isMessages();
        if (member) {
            levels.back() = std::string(ownMessageFileName); // FAT may have lost its first letter
        }
        break;
    case StoreFileKind::Attachment:
        member = (levels.size() == 2 && sameName(levels[0], attachmentStoreName)) ||
                 (levels.size() == 5 && isMessages() && sameName(levels[3], attachmentStoreName));
        break;
    default:
        break;
    }
    if (!member) {
        return std::nullopt;
    }
    for (std::string& level : levels) {
        // The repair looks these folders up by their exact names.
        if (sameName(level, attachmentStoreName)) {
            level = std::string(attachmentStoreName);
        } else if (sameName(level, ownMessagesFolder)) {
            level = std::string(ownMessagesFolder);
        } else {
            level = plainLevelName(level);
        }
    }
    return levels;
}

} // namespace

std::vector<DatabaseStore> groupDatabaseStores(const std::vector<FoundFile>& files) {
    std::vector<DatabaseStore> stores;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].kind == StoreFileKind::StoreDatabase) {
            stores.push_back({i, {}});
        }
    }
    if (stores.empty()) {
        return stores;
    }
    // The stores by their folders, so that each file looks only at the folders it may belong
    // to: a crafted file system may hold many databases and many files.
    // Of the databases of one folder, the first live one and the first deleted one take members.
    std::map<std::pair<std::size_t, std::string>, std::array<std::optional<std::size_t>, 2>>
        storesByFolder;
    for (std::size_t s = 0; s < stores.size(); ++s) {
        const FoundFile& database = files[stores[s].database];
        std::optional<std::size_t>& first =
            storesByFolder[{database.volume, withoutLetterCase(folderOf(database.path))}]
                          [database.deleted ? 1 : 0];
        first = first.value_or(s);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FoundFile& file = files[i];
        std::optional<std::size_t> chosen;
        std::vector<std::string> levels;
        // A member lies at most five levels below its store's folder.
        std::string_view folder = file.path;
        for (int up = 1; up <= 5; ++up) {
            folder = folderOf(folder);
            const auto candidates = storesByFolder.find({file.volume, withoutLetterCase(folder)});
            if (candidates != storesByFolder.end()) {
                const auto& [live, deleted] = candidates->second;
                const std::optional<std::size_t> sameState = file.deleted ? deleted : live;
                const std::optional<std::size_t> s =
                    sameState ? sameState
                              : std::min(live.value_or(SIZE_MAX), deleted.value_or(SIZE_MAX));
                std::optional<std::vector<std::string>> inside = memberLevels(file, folder);
                if (inside && (!chosen || (sameState && files[stores[*chosen].database].deleted !=
                                                            file.deleted))) {
                    chosen = s;
                    levels = std::move(*inside);
                }
            }
            if (folder.empty()) {
                break;
            }
        }
        if (chosen) {
            stores[*chosen].members.push_back({i, std::move(levels)});
        }
    }
    for (DatabaseStore& store : stores) {
        const bool deleted = files[store.database].deleted;
        // The database's own state first, then the order found: the first of a path stays.
        std::stable_sort(store.members.begin(), store.members.end(),
                         [&](const StoreMember& a, const StoreMember& b) {
                             return (files[a.file].deleted == deleted) >
                                    (files[b.file].deleted == deleted);
                         });
        std::set<std::string> taken;
        std::erase_if(store.members, [&](const StoreMember& member) {
            std::string key;
            for (const std::string& level : member.levels) {
                key += withoutLetterCase(level) + "/";
            }
            return !taken.insert(key).second;
        });
    }
    return stores;
}

} // namespace kelvane
