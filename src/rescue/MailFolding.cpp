#include "rescue/MailFolding.h"

#include "job/Sha256.h"

#include <algorithm>
#include <cstring>

namespace kelvane {

std::size_t MailFolding::DigestHash::operator()(const MailDigest& digest) const {
    std::size_t value = 0;
    std::memcpy(&value, digest.data(), sizeof value); // already uniform
    return value;
}

void MailFolding::add(std::string_view bytes, MailFind find) {
    Sha256 hash;
    hash.update(bytes);
    add(hash.finish(), readMailHeaders(bytes), bytes.size(), std::move(find));
}

void MailFolding::add(const MailDigest& digest, MailHeaders headers, std::uint64_t bytes,
                      MailFind find) {
    const auto [entry, isNew] = seen.try_emplace(digest, mails.size());
    if (isNew) {
        FoldedMail mail;
        mail.digest = digest;
        mail.headers = std::move(headers);
        mail.bytes = bytes;
        mails.push_back(std::move(mail));
    }
    mails[entry->second].finds.push_back(std::move(find));
}

bool MailFolding::holdsWhole(const MailDigest& digest) const {
    const auto found = seen.find(digest);
    if (found == seen.end()) {
        return false;
    }
    const std::vector<MailFind>& finds = mails[found->second].finds;
    return std::any_of(finds.begin(), finds.end(), [](const MailFind& find) { return find.whole; });
}

std::vector<FoldedMail> MailFolding::take() {
    for (FoldedMail& mail : mails) {
        std::stable_sort(mail.finds.begin(), mail.finds.end(),
                         [](const MailFind& a, const MailFind& b) {
                             if (a.whole != b.whole) {
                                 return a.whole;
                             }
                             return a.source < b.source;
                         });
    }
    seen.clear();
    return std::move(mails);
}

} // namespace kelvane
