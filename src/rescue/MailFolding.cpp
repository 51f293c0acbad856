/*
 * Gathers the places where each mail was found under the SHA-256 of its bytes. Both add forms end
 * in the same bookkeeping: seen maps a digest to a position in mails, and headerBlocks runs
 * parallel to mails. take then sorts the finds, folds damaged copies under whole twins and empties
 * the lookup state.
 */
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
    std::optional<MailDigest> headerBlock;
    if (const std::optional<std::size_t> length = headerBlockLength(bytes)) {
        Sha256 blockHash;
        blockHash.update(bytes.substr(0, *length));
        headerBlock = blockHash.finish();
    }
    add(hash.finish(), readMailHeaders(bytes), bytes.size(), std::move(find), headerBlock);
}

void MailFolding::add(const MailDigest& digest, MailHeaders headers, std::uint64_t bytes,
                      MailFind find, const std::optional<MailDigest>& headerBlock) {
    // mails.size() is the position a new mail is about to get. For a digest seen before, the
    // stored position stays and the headers passed now are dropped.
    const auto [entry, isNew] = seen.try_emplace(digest, mails.size());
    if (isNew) {
        FoldedMail mail;
        mail.digest = digest;
        mail.headers = std::move(headers);
        mail.bytes = bytes;
        mails.push_back(std::move(mail));
        headerBlocks.push_back(headerBlock);
    }
    mails[entry->second].finds.push_back(std::move(find));
}

// Checks each find, because they stay in the order added until take sorts them.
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
    // Needs sorted finds, since whole() looks only at the first: a damaged live find and a whole
    // one from the sectors count as whole only once the latter leads.
    foldCutCopies();
    headerBlocks = {};
    seen.clear();
    return std::move(mails);
}

void MailFolding::foldCutCopies() {
    std::unordered_map<MailDigest, std::vector<std::size_t>, DigestHash> wholeByHeaderBlock;
    for (std::size_t i = 0; i < mails.size(); ++i) {
        if (mails[i].whole() && headerBlocks[i]) {
            wholeByHeaderBlock[*headerBlocks[i]].push_back(i);
        }
    }
    for (std::size_t i = 0; i < mails.size(); ++i) {
        FoldedMail& copy = mails[i];
        if (copy.whole() || !headerBlocks[i]) {
            continue;
        }
        const auto twins = wholeByHeaderBlock.find(*headerBlocks[i]);
        if (twins == wholeByHeaderBlock.end()) {
            continue;
        }
        // A copy longer than the mail is not a cut of it: it holds bytes the mail has not.
        const auto twin =
            std::find_if(twins->second.begin(), twins->second.end(),
                         [&](std::size_t whole) { return mails[whole].bytes >= copy.bytes; });
        // Positions were entered in ascending order, so the first seen twin of sufficient length
        // wins: with twins of 900 and 4000 bytes, a copy of 2000 goes to the second, one of 500 to
        // the first.
        if (twin == twins->second.end()) {
            continue;
        }
        for (MailFind& find : copy.finds) {
            find.cutCopy = true;
            mails[*twin].finds.push_back(std::move(find));
        }
        copy.finds.clear(); // every place is the twin's now
    }
    // Erased only after the loop, because twins and headerBlocks are addressed by position in
    // mails.
    std::erase_if(mails, [](const FoldedMail& mail) { return mail.finds.empty(); });
}

} // namespace kelvane
