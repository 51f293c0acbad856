// A mailbox as the mailer leaves it in its store, for images built by the tests: mails of many
// sizes (some with attachments) that the raw search and the undelete both know, and the files
// that hold them; and the contents of the files a run wrote.
#pragma once

#include "support/FragmentedImage.h"
#include "support/TempDir.h"

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::test {

inline const std::string storeFolder = "Identities/A1/Message Store";

struct Mailbox {
    std::vector<std::string> mails;
    std::vector<ImageFile> files; // index, message file and attachments, under storeFolder
};

// `count` mails of the mailbox `name`, written in a folder of that name in `scratch`.
Mailbox storeMailbox(const std::string& name, int count, const TempDir& scratch);

// The contents of the files below `folder` whose names end in `suffix`.
std::multiset<std::string> filesIn(const std::filesystem::path& folder, std::string_view suffix);

} // namespace kelvane::test
