/*
 * The effective user's account entry is fetched with getpwuid_r, and a display name is taken from
 * it.
 */
#include "platform/UserAccount.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace kelvane {

std::string accountOwnerName() {
    // sysconf gives -1 when there is no fixed limit, hence the fallback size.
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize > 0 ? bufferSize : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return {};
    }
    // The comment holds "Full Name,Room,Work phone,Home phone,Other".
    const std::string comment = found->pw_gecos != nullptr ? found->pw_gecos : "";
    // Without a comma the whole comment is taken; ",Room 5" gives an empty name and so the login
    // name.
    const std::string fullName = comment.substr(0, comment.find(','));
    return !fullName.empty() ? fullName
                             : std::string(found->pw_name != nullptr ? found->pw_name : "");
}

} // namespace kelvane
